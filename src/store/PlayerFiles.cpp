/*
 * Turns the store's files into the data it keeps in memory. Three small files (table card order,
 * table titles, settings) each go through readExisting, which separates a missing file from an
 * unreadable one. For the players file, loadPlayers runs in a fixed order: the file loader, then
 * repairDuplicateIds, then duplicateMerges applied in place, and then, unless the use is
 * read-only, encoding of each record and an index build over the final list. Each step depends on
 * the one before: the merges remove records by id, and the index positions must match the merged
 * list.
 */
#include "PlayerFiles.h"

#include "model/PlayerFileLoader.h"
#include "model/PlayerJson.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QHash>

#include <algorithm>
#include <optional>

namespace PlayerFiles {

namespace {
// Reads a whole file and parses it as JSON. Returns the error text, empty on
// success.
QString readJson(const QString &path, QJsonDocument &document)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    const QByteArray bytes = file.readAll();
    // An error can show up only after readAll, so it is checked even though open succeeded.
    if (file.error() != QFileDevice::NoError)
        return file.errorString();
    QJsonParseError parseError;
    document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return QStringLiteral("%1 at offset %2").arg(parseError.errorString()).arg(parseError.offset);
    return {};
}

// The file's JSON; none when the file does not exist or cannot be read (then
// read.error says why).
template <typename T>
std::optional<QJsonDocument> readExisting(const QString &path, Read<T> &read)
{
    // A missing file leaves both value and error empty and damaged false. To the caller, that is
    // how it differs from a failure.
    if (!QFileInfo::exists(path))
        return std::nullopt;
    QJsonDocument document;
    read.error = readJson(path, document);
    if (!read.error.isEmpty()) {
        // Set only for I/O or JSON syntax errors. A later content error leaves damaged false.
        read.damaged = true;
        return std::nullopt;
    }
    return document;
}
} // namespace

Read<QStringList> readTableCardOrder(const QString &path)
{
    Read<QStringList> read;
    const std::optional<QJsonDocument> document = readExisting(path, read);
    if (!document)
        return read;
    PlayerJson::Reader reader;
    // An array document is passed as an array and anything else as its object, so the reader sees
    // the root as the file holds it.
    const QJsonValue root = document->isArray() ? QJsonValue(document->array()) : QJsonValue(document->object());
    read.value = reader.stringList(root, PlayerJson::rootPath("tableCardOrder"));
    // The JSON parsed but did not hold a string list, so the reader's error is reported and
    // damaged stays false.
    if (!read.value)
        read.error = reader.error;
    return read;
}

Read<TableTitles> readTableTitles(const QString &path)
{
    Read<TableTitles> read;
    const std::optional<QJsonDocument> document = readExisting(path, read);
    if (!document)
        return read;
    if (!document->isObject()) {
        read.error = QStringLiteral("tableTitles: expected an object of strings");
        return read;
    }
    TableTitles titles;
    const QJsonObject object = document->object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        // The first value that is not a string rejects the whole file, and the titles gathered so
        // far are discarded.
        if (!it.value().isString()) {
            read.error = QStringLiteral("tableTitles.%1: expected a string").arg(it.key());
            return read;
        }
        // Keys with angle brackets came from markup that older versions
        // failed to strip; they can never match a table again.
        if (it.key().contains(QLatin1Char('<')) || it.key().contains(QLatin1Char('>'))) {
            // The key is skipped but the read still succeeds. `dropped` tells the caller that the
            // saved file should lose these keys.
            titles.dropped = true;
            continue;
        }
        titles.titles.insert(it.key(), it.value().toString());
    }
    read.value = std::move(titles);
    return read;
}

Read<SettingsSnapshot> readSettings(const QString &path)
{
    Read<SettingsSnapshot> read;
    const std::optional<QJsonDocument> document = readExisting(path, read);
    if (!document)
        return read;
    PlayerJson::Reader reader;
    const QJsonValue root = document->isObject() ? QJsonValue(document->object()) : QJsonValue(document->array());
    read.value = SettingsSnapshot::fromJson(root, reader);
    if (!read.value)
        read.error = reader.error;
    return read;
}

Merges duplicateMerges(const QList<Player> &players)
{
    // QHash iteration order is unspecified, so groupOrder records each player ID in order of first
    // appearance, and the merges come out in list order.
    QHash<qint64, QList<qsizetype>> groups;
    QList<qint64> groupOrder;
    for (qsizetype i = 0; i < players.size(); ++i) {
        const auto &pid = players.at(i).playerId;
        // Records without a player ID are never grouped or merged.
        if (!pid)
            continue;
        auto &group = groups[*pid];
        if (group.isEmpty())
            groupOrder.append(*pid);
        group.append(i);
    }

    Merges merges;
    for (const qint64 pid : std::as_const(groupOrder)) {
        const QList<qsizetype> &indexes = groups.value(pid);
        if (indexes.size() < 2)
            continue;
        // The record with the earliest createdAt becomes the canonical one. The comparison is
        // strict, so on a tie the one earliest in the list stays canonical.
        qsizetype canonicalIndex = indexes.first();
        for (const qsizetype i : indexes)
            if (players.at(i).createdAt < players.at(canonicalIndex).createdAt)
                canonicalIndex = i;

        Player merged = players.at(canonicalIndex);
        for (const qsizetype i : indexes) {
            if (i == canonicalIndex)
                continue;
            const Player &dup = players.at(i);
            for (const Seating &seating : dup.seatings) {
                // Seatings are matched on game type together with table ID. A newer duplicate
                // seating overwrites isActive and updatedAt. An older or equally old seating can
                // still switch an inactive seating to active, but never the reverse.
                auto it = std::find_if(merged.seatings.begin(), merged.seatings.end(), [&](const Seating &s) {
                    return s.gameType == seating.gameType && s.tableID == seating.tableID;
                });
                if (it == merged.seatings.end()) {
                    merged.seatings.append(seating);
                } else if (seating.updatedAt > it->updatedAt) {
                    it->isActive = seating.isActive;
                    it->updatedAt = seating.updatedAt;
                } else if (seating.isActive) {
                    it->isActive = true;
                }
            }
            // Stats and the color indicator are kept from the canonical record when it has them.
            // Otherwise the first duplicate, in list order, that has a value supplies it.
            if (!merged.stats)
                merged.stats = dup.stats;
            const QString dupNote = dup.note.trimmed();
            const QString ownNote = merged.note.trimmed();
            // Notes are compared trimmed, so the same text with different whitespace is not added
            // twice. For example, "a" and "b" become "a", a blank line, then "b".
            if (!dupNote.isEmpty() && dupNote != ownNote) {
                if (ownNote.isEmpty())
                    merged.note = dup.note;
                else
                    merged.note = merged.note + QStringLiteral("\n\n") + dup.note;
            }
            for (const PlayerTag tag : dup.tags)
                if (!merged.tags.contains(tag))
                    merged.tags.append(tag);
            if (dup.phraseTags) {
                QStringList tags = merged.phraseTags.value_or(QStringList{});
                for (const QString &tag : *dup.phraseTags)
                    if (!tags.contains(tag))
                        tags.append(tag);
                merged.phraseTags = tags;
            }
            if (!merged.colorIndicator)
                merged.colorIndicator = dup.colorIndicator;
            // Only the first manually named duplicate can replace the name. After that,
            // merged.isManuallyNamed is true and later duplicates skip this step.
            if (dup.isManuallyNamed.value_or(false) && !merged.isManuallyNamed.value_or(false)) {
                merged.isManuallyNamed = true;
                merged.name = dup.name;
            }
            if (dup.supersededNames && !dup.supersededNames->isEmpty()) {
                QStringList names = merged.supersededNames.value_or(QStringList{});
                for (const QString &name : *dup.supersededNames)
                    if (!names.contains(name))
                        names.append(name);
                merged.supersededNames = names;
            }
            // Records are removed by id. A duplicate that shares the canonical record's id would
            // take the canonical record with it, which is why loadPlayers repairs the ids before
            // merging.
            merges.removed.insert(dup.id);
        }
        // The position is the canonical record's index in the list as it was before anything is
        // removed.
        merges.merged.append({canonicalIndex, std::move(merged)});
    }
    return merges;
}

QString mergeLogLine(qsizetype count)
{
    return QStringLiteral("Merge [playerId]: collapsed %1 duplicate row(s) into canonical profiles").arg(count);
}

QStringList repairDuplicateIds(QList<Player> &players)
{
    // Everything works by id (the merge, the bookkeeping, the views): a
    // record whose id is already taken gets a new one.
    QStringList lines;
    QSet<QUuid> ids;
    ids.reserve(players.size());
    for (Player &player : players) {
        // The first record with an id keeps it. Each later one gets a fresh UUID, which is added
        // to the set as well.
        if (!ids.contains(player.id)) {
            ids.insert(player.id);
            continue;
        }
        const QUuid fresh = QUuid::createUuid();
        lines.append(QStringLiteral("Load: '%1' shares id %2 with an earlier record; given id %3")
                         .arg(player.name, PlayerJson::uuidText(player.id), PlayerJson::uuidText(fresh)));
        player.id = fresh;
        ids.insert(fresh);
    }
    return lines;
}

LoadedPlayers loadPlayers(const QString &path, const Clock &now, Use use)
{
    LoadedPlayers result;
    if (!QFileInfo::exists(path))
        return result;
    PlayerFileLoader::Result loaded = PlayerFileLoader::loadFile(path, now);
    // When the loader fails, only the error is returned, with no players and no log lines.
    if (!loaded.players) {
        result.error = loaded.error;
        return result;
    }
    result.players = std::move(*loaded.players);
    result.logLines = repairDuplicateIds(result.players);

    Merges merges = duplicateMerges(result.players);
    if (!merges.removed.isEmpty()) {
        // Merged records are written at their old positions before removeIf runs, because removing
        // first would shift those positions.
        for (Merge &merge : merges.merged)
            result.players[merge.position] = std::move(merge.merged);
        result.players.removeIf([&](const Player &player) { return merges.removed.contains(player.id); });
        result.merged = true;
        result.logLines.append(mergeLogLine(merges.removed.size()));
    }

    // A read-only load returns with `encoded` empty and the index not built.
    if (use == Use::readOnly)
        return result;
    for (const Player &player : std::as_const(result.players))
        result.encoded.append(PlayerJson::compactPlayer(player));
    // The index is built last, so its positions refer to the list after merging.
    result.index.build(result.players);
    return result;
}

} // namespace PlayerFiles
