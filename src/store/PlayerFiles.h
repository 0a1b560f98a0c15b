#pragma once

#include "EncodedRecords.h"
#include "IdentityIndex.h"
#include "SettingsSnapshot.h"
#include "common/Clock.h"
#include "model/Player.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

// The store's files turned into what it keeps in memory. Each read touches
// nothing but the file it reads, so it may run on any thread; above all the
// players file, whose load grows with the database.
namespace PlayerFiles {

// One of the small files: its content, or why it could not be read. An
// absent file gives neither.
template <typename T>
struct Read {
    std::optional<T> value;
    QString error;
    // The error is that the bytes could not be read or parsed as JSON, not
    // that the JSON did not hold what the file should.
    bool damaged = false;
};

// table-card-order.json: table keys, in the user's order.
Read<QStringList> readTableCardOrder(const QString &path);

struct TableTitles {
    QMap<QString, QString> titles;
    // Keys that can never match a table were left out: the file is due a save.
    bool dropped = false;
};
// table-titles.json: the title of each table key.
Read<TableTitles> readTableTitles(const QString &path);

// settings.json: the catalogs.
Read<SettingsSnapshot> readSettings(const QString &path);

// One record a merge of duplicates replaces, at its position in the list.
struct Merge {
    qsizetype position = 0;
    Player merged;
};

// What merging records that share a player ID does to a list: each group's
// oldest record takes in the others, which are removed.
struct Merges {
    QList<Merge> merged;
    QSet<QUuid> removed;
};

// The merges for records that share a player ID. Changes nothing.
Merges duplicateMerges(const QList<Player> &players);
// The log line of a merge that removed `count` records.
QString mergeLogLine(qsizetype count);

// Gives every record whose id an earlier record already holds a new id.
// Returns one log line per record changed.
QStringList repairDuplicateIds(QList<Player> &players);

// Everything a players file loads into.
struct LoadedPlayers {
    QList<Player> players;
    // Each record as the file writes it, in list order; empty when the
    // step was asked not to encode.
    EncodedRecords encoded;
    // Built over `players`; not built when the step was asked not to.
    IdentityIndex index;
    // Why the file could not be read; empty when it was (or was absent).
    QString error;
    // Records sharing a player ID were merged: the file is due a save.
    bool merged = false;
    // What happened, for the log, in order (the merge's line last).
    QStringList logLines;
};

enum class Use {
    readWrite, // encodes every record and builds the index
    readOnly,  // a store that never writes nor matches: the records alone
};

// Reads and parses the file at `path` (absent: no records), gives repeated
// ids new ones, merges records that share a player ID, then encodes the
// records and builds their index. `now` dates records that lack dates.
LoadedPlayers loadPlayers(const QString &path, const Clock &now, Use use = Use::readWrite);

} // namespace PlayerFiles
