#pragma once

#include "Player.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// Reads the players file. A fast parser handles the file as this program
// writes it; anything it does not fully understand (older record shapes,
// duplicate keys, unusual escapes, malformed text) goes to the general
// QJsonDocument path, which decides what is accepted and words every error.
// So the result is always exactly what the general path gives, only sooner.
namespace PlayerFileLoader {

struct Result {
    std::optional<QList<Player>> players; // none when the file is unreadable
    QString error;                        // why, when it is
    bool fast = false;                    // whether the fast parser read it
};

// `now` dates records that lack their dates (older files).
Result load(const QByteArray &bytes, const std::function<QDateTime()> &now);
// Reads the file at `path` (see load); a file that cannot be opened is
// unreadable too.
Result loadFile(const QString &path, const std::function<QDateTime()> &now);

// The general path alone, for comparison in tests.
Result loadGeneral(const QByteArray &bytes, const std::function<QDateTime()> &now);
// The fast parser alone: none when it leaves the file to the general path.
std::optional<QList<Player>> loadFast(const QByteArray &bytes);

} // namespace PlayerFileLoader
