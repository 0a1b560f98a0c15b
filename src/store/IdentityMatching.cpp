/*
 * Finds which stored player record a name read from a table belongs to, and decides whether that
 * record should take the name read. positionMatching works through stages against an IdentityIndex
 * built over the same list and returns a position in `records`. renameDecision judges a record
 * that has already matched, using the StoredNameKeys that storedNameKeysOf makes from the record's
 * current name, together with the pending-record and recent-reading bookkeeping the caller keeps.
 * Only rename changes a record; the other functions just report what to do.
 */
#include "IdentityMatching.h"

#include "NameKeys.h"

#include <algorithm>
#include <cstdlib>

namespace IdentityMatching {

namespace {
// Only the game type is compared, so a seating at any table of that type counts.
bool hasSeatingOfType(const Player &player, const GameType &type)
{
    return std::any_of(player.seatings.cbegin(), player.seatings.cend(),
                       [&](const Seating &s) { return s.gameType == type; });
}
} // namespace

MatchKey matchKeyOf(const QString &name)
{
    MatchKey key;
    key.key = NameKeys::matchKey(name);
    // The length is counted on the key, not on the raw name, because the near stage compares key
    // lengths against minNearKeyLength.
    key.length = NameKeys::characterCount(key.key);
    return key;
}

qsizetype positionMatching(const QList<Player> &records, const IdentityIndex &index, const QString &name,
                           std::optional<qint64> playerId, const GameType &gameType,
                           const std::optional<QString> &tableID, const MatchKeyAt &matchKeyAt)
{
    // A player ID in the index wins outright, whatever the name or game type; when the index has
    // no record for that ID, the name stages run.
    if (playerId) {
        const QList<qsizetype> &withId = index.withPlayerId(*playerId);
        if (!withId.isEmpty())
            return withId.first();
    }

    // A record known under another player ID is another player, however
    // alike the names.
    const auto otherPlayer = [&](qsizetype i) {
        const std::optional<qint64> &stored = records.at(i).playerId;
        // When the reading or the record has no ID, this never excludes the record.
        return playerId && stored && *stored != *playerId;
    };
    // The first record (in list order) seated at this game type whose
    // lower-cased, then compact, name is the observed one.
    const auto firstOfType = [&](const QList<qsizetype> &positions) -> qsizetype {
        for (const qsizetype i : positions)
            if (hasSeatingOfType(records.at(i), gameType) && !otherPlayer(i))
                return i;
        return -1;
    };
    // The lower-cased name is tried before the compact one, so an exact lower-cased match is
    // preferred over a looser compact match.
    if (const qsizetype i = firstOfType(index.withLowercased(NameKeys::lowercased(name))); i >= 0)
        return i;
    if (const qsizetype i = firstOfType(index.withCompact(NameKeys::compact(name))); i >= 0)
        return i;

    if (!tableID)
        return -1;
    QList<qsizetype> candidates = index.seatedAt({gameType, *tableID});
    candidates.removeIf(otherPlayer);
    const auto keyAt = [&](qsizetype i) { return matchKeyAt ? matchKeyAt(i) : matchKeyOf(records.at(i).name); };
    const QString key = NameKeys::matchKey(name);

    qsizetype exact = -1;
    int exactCount = 0;
    for (const qsizetype i : std::as_const(candidates)) {
        if (keyAt(i).key == key) {
            exact = i;
            ++exactCount;
        }
    }
    // Two or more exact matches do not return here. They reach the near stage, where each counts
    // again at distance 0, so nearCount is at least 2 and the result is -1.
    if (exactCount == 1)
        return exact;

    const int keyLength = NameKeys::characterCount(key);
    // For example, a key of 3 characters returns -1 here, even when one record at the table
    // differs from it by a single character.
    if (keyLength < minNearKeyLength)
        return -1;
    qsizetype near = -1;
    int nearCount = 0;
    for (const qsizetype i : std::as_const(candidates)) {
        const MatchKey stored = keyAt(i);
        // A distance below 2 needs lengths at most one apart; skip the rest
        // without computing it.
        if (stored.length < minNearKeyLength || std::abs(stored.length - keyLength) > 1)
            continue;
        // For example, "abcd" against "abce": both are 4 long and the distance is 1, so the record
        // counts as near.
        if (NameKeys::editDistance(stored.key, key) < 2) {
            near = i;
            ++nearCount;
        }
    }
    return nearCount == 1 ? near : -1;
}

StoredNameKeys storedNameKeysOf(const QString &name)
{
    StoredNameKeys keys;
    keys.lowercased = NameKeys::lowercased(name);
    keys.matchKey = NameKeys::matchKey(name);
    keys.matchKeyLength = NameKeys::characterCount(keys.matchKey);
    return keys;
}

RenameDecision renameDecision(const Player &record, const StoredNameKeys &stored, const QString &observedName,
                              double confidence, const std::optional<PendingRecord> &pending,
                              const QList<NameReading> &recentReadings, const QDateTime &now)
{
    using Reason = RenameDecision::Reason;
    RenameDecision decision;
    // Returns reason none with `readings` unset, so the record's recent readings stay as they are.
    if (record.isManuallyNamed.value_or(false) || observedName == record.name)
        return decision;

    if (pending) {
        // For example, firstSeen 2500 ms before now, with 0.95 against an initial 0.80, adopts the
        // name; 3500 ms, or an equal confidence, does not. Either way a pending record never
        // reaches the rules below.
        if (pending->firstSeen.msecsTo(now) <= pendingAdoptWindowMs && confidence > pending->initialConfidence) {
            decision.reason = Reason::pendingAdopt;
            decision.renameTo = observedName;
        }
        return decision;
    }

    const QString observedKey = NameKeys::matchKey(observedName);
    const bool squeezedEqual = NameKeys::squeezeRuns(observedKey) == NameKeys::squeezeRuns(stored.matchKey);
    const bool similar = NameKeys::lowercased(observedName) == stored.lowercased || observedKey == stored.matchKey
        || squeezedEqual;
    // A name that is not similar returns before the readings are touched, so it never collects
    // readings toward a rename.
    if (!similar)
        return decision;
    // A reading of a name the record had before is an old reading, not a new name.
    const QStringList superseded = record.supersededNames.value_or(QStringList{});
    const bool showsOldName = std::any_of(superseded.cbegin(), superseded.cend(), [&](const QString &old) {
        return NameKeys::matchKey(old) == observedKey;
    });
    if (showsOldName)
        return decision;

    // A single sure reading is enough when it squeezes to the stored key but is longer. The recent
    // readings are then reset to an empty list.
    if (squeezedEqual && NameKeys::characterCount(observedKey) > stored.matchKeyLength
        && confidence >= renameConfidence) {
        decision.reason = Reason::longerSqueezed;
        decision.renameTo = observedName;
        decision.readings = QList<NameReading>{};
        return decision;
    }

    QList<NameReading> readings = recentReadings;
    readings.append(NameReading{observedName, confidence});
    // Keeps the 5 most recent readings, this one included. Readings of other names stay in the
    // window but add nothing to the count below.
    while (readings.size() > maxRecentReadings)
        readings.removeFirst();
    int same = 0;
    double sum = 0;
    for (const NameReading &reading : std::as_const(readings)) {
        if (reading.name == observedName) {
            ++same;
            sum += reading.confidence;
        }
    }
    // For example, "x" read at 0.95 and then at 0.90 gives a mean of 0.925, which renames.
    // Readings of 0.95 and 0.88 give 0.915, so the list is only stored.
    if (same >= 2 && sum / same >= renameConfidence) {
        decision.reason = Reason::readingsAgree;
        decision.renameTo = observedName;
        decision.readings = QList<NameReading>{};
    } else {
        decision.readings = readings;
    }
    return decision;
}

void rename(Player &record, const QString &newName)
{
    QStringList superseded = record.supersededNames.value_or(QStringList{});
    // The old name is appended without checking whether the list already holds it.
    superseded.append(record.name);
    record.supersededNames = superseded;
    record.name = newName;
}

} // namespace IdentityMatching
