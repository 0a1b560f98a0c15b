#pragma once

#include "SettingsSnapshot.h"
#include "model/Player.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QUuid>
#include <QString>

#include <chrono>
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

// Receives the encoded export a piece at a time; returns false to stop.
using Sink = std::function<bool(QByteArrayView piece)>;

// Indented JSON with every object's keys in ascending order and ISO 8601
// dates in UTC, handed to the sink in pieces of about a megabyte. False when
// the sink stopped it.
bool encode(const Snapshot &snapshot, const Sink &sink, const Progress &progress = {});
// The same, whole.
QByteArray encode(const Snapshot &snapshot, const Progress &progress = {});

// How long an export into a FIFO waits for a program to read from it.
inline constexpr std::chrono::milliseconds defaultReaderWait{10'000};

// Writes the export to a path as it is encoded. A regular file (or a new
// one) is replaced atomically, or left as it was when the write fails; a
// FIFO or a character device is written in place, since renaming a file over
// it would replace the node (a FIFO once a program reads from it, within
// readerWait); a directory and a loop of symbolic links are refused; "-"
// writes to standard output. Returns the error text, empty on success.
QString write(const QString &path, const Snapshot &snapshot, const Progress &progress = {},
              std::chrono::milliseconds readerWait = defaultReaderWait);
// The same for text already encoded.
QString write(const QString &path, const QByteArray &bytes, std::chrono::milliseconds readerWait = defaultReaderWait);
// The same for text that produce() hands to the sink it is given; produce
// returns an error text of its own, empty when it has none.
QString write(const QString &path, const std::function<QString(const Sink &)> &produce,
              std::chrono::milliseconds readerWait = defaultReaderWait);

// The path that means standard output.
inline QString standardOutput() { return QStringLiteral("-"); }

} // namespace ExportJob
