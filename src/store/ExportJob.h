#pragma once

#include "SettingsSnapshot.h"
#include "model/Player.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QUuid>
#include <QString>

#include <functional>

// The export: everything it writes is taken on the main thread as one
// immutable snapshot, so encoding and writing can run on another thread.
namespace ExportJob {

struct Snapshot {
    QList<Player> players; // in list order
    QSet<QUuid> waiting;   // records not confirmed yet: never exported
    SettingsSnapshot settings;
    QDateTime exportedAt;
    QString appVersion;
};

int playerCount(const Snapshot &snapshot);

// Called now and then while encoding: records encoded so far, and in all.
using Progress = std::function<void(int done, int total)>;

// Indented JSON with every object's keys in ascending order and ISO 8601
// dates in UTC.
QByteArray encode(const Snapshot &snapshot, const Progress &progress = {});

// Writes the export to a path. A regular file (or a new one) is replaced
// atomically; a FIFO or a character device is written in place, since
// renaming a file over it would replace the node; a directory is refused;
// "-" writes to standard output. Returns the error text, empty on success.
QString write(const QString &path, const QByteArray &bytes);

// The path that means standard output.
inline QString standardOutput() { return QStringLiteral("-"); }

} // namespace ExportJob
