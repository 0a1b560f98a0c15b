// Importing observations, matching them to stored records, and storing edits.
#include "IdentityMatching.h"
#include "NameKeys.h"
#include "PlayerStore.h"
#include "common/Log.h"
#include "model/PlayerJson.h"

#include <algorithm>

namespace {
// A new name is refused only when both numbers are low: confidence 0.80 with gap 0.03 is refused,
// but confidence 0.80 with gap 0.06 is stored as a waiting record.
constexpr double rejectConfidence = 0.85;
constexpr float rejectGap = 0.05f;

QString quoted(const QString &text) { return QLatin1Char('\'') + text + QLatin1Char('\''); }
} // namespace

// The cache entry for a record is reused only while its stored name equals the record's name, so a
// renamed record gets fresh keys on its next lookup without any explicit invalidation.
const PlayerStore::CachedNameKeys &PlayerStore::nameKeys(const Player &player) const
{
    auto it = m_nameKeys.find(player.id);
    if (it != m_nameKeys.end() && it->name == player.name)
        return *it;
    CachedNameKeys keys;
    keys.name = player.name;
    keys.lowercased = NameKeys::lowercased(player.name);
    keys.compact = NameKeys::compact(player.name);
    keys.matchKey = NameKeys::matchKey(player.name);
    // Stored so that matching can read the key's character count without recounting it for every
    // candidate.
    keys.matchKeyLength = NameKeys::characterCount(keys.matchKey);
    // Diacritics are removed before lowercasing, the same folding that the plain name query tests
    // against.
    keys.folded = NameKeys::withoutDiacritics(player.name).toLower();
    return *m_nameKeys.insert(player.id, std::move(keys));
}

// The index is built lazily from the current records, so records added while it is unbuilt are
// covered by that first build.
const IdentityIndex &PlayerStore::identityIndex() const
{
    // Built on first use when not built at load.
    if (!m_identityIndex.isBuilt())
        m_identityIndex.build(m_players);
    return m_identityIndex;
}

// A negative result means no record has this ID; callers test for it with i < 0.
qsizetype PlayerStore::indexOfPlayer(const QUuid &id) const
{
    return identityIndex().positionOf(id);
}

qsizetype PlayerStore::indexMatching(const QString &name, std::optional<qint64> playerId, const GameType &gameType,
                                     const std::optional<QString> &tableID) const
{
    // The callback gives the matcher each candidate's cached match key and length, so keys are not
    // recomputed for every comparison.
    return IdentityMatching::positionMatching(m_players, identityIndex(), name, playerId, gameType, tableID,
                                              [this](qsizetype i) {
                                                  const CachedNameKeys &keys = nameKeys(m_players.at(i));
                                                  return IdentityMatching::MatchKey{keys.matchKey, keys.matchKeyLength};
                                              });
}

// Returns a copy of the record, so changing it does not touch the store until it is passed to
// updatePlayer.
std::optional<Player> PlayerStore::playerMatching(const QString &name, std::optional<qint64> playerId,
                                                  const GameType &gameType, const std::optional<QString> &tableID) const
{
    ensureLoaded();
    const qsizetype i = indexMatching(name, playerId, gameType, tableID);
    if (i < 0)
        return std::nullopt;
    return m_players.at(i);
}

ImportResult PlayerStore::importObservation(const PlayerObservation &observation, bool userConfirmed)
{
    ensureLoaded();
    using Outcome = ImportResult::Outcome;
    // The table key becomes part of the row key in every result this import returns.
    const QString observedTable = tableKey(observation.gameType, observation.tableID);
    const auto result = [&](const QUuid &id, Outcome outcome) {
        return ImportResult{id, rowKey(id, observedTable), outcome};
    };
    using NameKeys::formatNumber;

    if (!observation.tableTitle.isEmpty()) {
        const QString key = tableKey(observation.gameType, observation.tableID);
        const auto it = m_tableTitles.constFind(key);
        // A title equal to the table ID is only the reader's fallback: it
        // never replaces a real one.
        const bool fallback = observation.tableTitle == observation.tableID;
        // A title is stored when none is known yet, even a fallback, or when it differs and is not
        // a fallback. For example, a stored title and a reading equal to the table ID leaves the
        // stored title in place.
        if (it == m_tableTitles.cend() || (it.value() != observation.tableTitle && !fallback)) {
            m_tableTitles.insert(key, observation.tableTitle);
            emit tableTitlesChanged();
            saveTableTitles();
        }
    }

    const qsizetype index = indexMatching(observation.name, observation.playerId, observation.gameType,
                                          observation.tableID);
    const bool ring = observation.gameType.mode == GameMode::ring;

    // No stored record matches, so the observation either is refused or becomes a new record.
    if (index < 0) {
        if (observation.confidence < rejectConfidence && observation.ambiguityGap < rejectGap) {
            Log::line(QStringLiteral("Import [rejected]: ") + quoted(observation.name) + QStringLiteral(" — conf=")
                      + formatNumber(observation.confidence) + QStringLiteral(", gap=")
                      + formatNumber(observation.ambiguityGap) + QStringLiteral(", h=")
                      + QString::number(observation.nameHeightPx) + QStringLiteral("px"));
            return ImportResult{};
        }
        Player player;
        player.id = QUuid::createUuid();
        player.name = observation.name;
        player.playerId = observation.playerId;
        // Stats are taken only from ring games, here and when an existing record is updated.
        if (ring)
            player.stats = observation.stats;
        player.createdAt = now();
        player.updatedAt = now();
        player.seatings.append(Seating{observation.gameType, observation.tableID, true, now()});

        if (userConfirmed) {
            Log::line(QStringLiteral("Import [new/user-confirmed]: ") + quoted(observation.name)
                      + QStringLiteral(" persists immediately"));
            m_players.append(player);
            // m_encoded runs parallel to m_players, so it gets an entry for each appended record
            // to keep positions aligned.
            m_encoded.append(PlayerJson::compactPlayer(player));
            // The indexes are extended only when already built; otherwise their first build
            // includes this record.
            if (m_identityIndex.isBuilt())
                m_identityIndex.append(player);
            if (m_nameSearch.isBuilt())
                m_nameSearch.append(searchKeys(player));
            emit playerAdded(player.id);
            emit playersChanged();
            savePlayers();
            return result(player.id, Outcome::Confirmed);
        }
        const QString key = NameKeys::matchKey(observation.name);
        Log::line(QStringLiteral("Import [pending]: ") + quoted(observation.name) + QStringLiteral(" staged (conf=")
                  + formatNumber(observation.confidence) + QStringLiteral(", key=") + key + QLatin1Char(')'));
        m_players.append(player);
        // A waiting record is neither encoded nor saved. It can be found both by its ID and by its
        // match key, and updatePlayer or forgetRecords later clears both entries.
        m_encoded.append(QByteArray()); // not written while it waits
        if (m_identityIndex.isBuilt())
            m_identityIndex.append(player);
        if (m_nameSearch.isBuilt())
            m_nameSearch.append(searchKeys(player));
        // The initial confidence kept here is later given to the rename decision and the
        // pending-adopt log line.
        m_pendingByID.insert(player.id, PendingRecord{now(), key, observation.confidence});
        m_pendingByKey.insert(key, player.id);
        emit playerAdded(player.id);
        emit playersChanged();
        return result(player.id, Outcome::CreatedWaiting);
    }

    // Changes go into a copy that is stored by updatePlayer, which keeps the indexes, pending
    // state and encoding in step.
    Player copy = m_players.at(index);

    // A seating for the same game type and table is marked active again rather than added twice.
    auto seating = std::find_if(copy.seatings.begin(), copy.seatings.end(), [&](const Seating &s) {
        return s.gameType == observation.gameType && s.tableID == observation.tableID;
    });
    if (seating != copy.seatings.end()) {
        seating->isActive = true;
        seating->updatedAt = now();
    } else {
        copy.seatings.append(Seating{observation.gameType, observation.tableID, true, now()});
    }

    bool adoptedPlayerId = false;
    // A known player ID is never overwritten; one is adopted only if the record has none.
    if (!copy.playerId && observation.playerId) {
        copy.playerId = observation.playerId;
        adoptedPlayerId = true;
    }

    if (ring && observation.stats)
        copy.stats = observation.stats;

    // Pending state is read before updatePlayer erases it. The pending iterator is still
    // dereferenced for the log line further on, so nothing may touch m_pendingByID before that.
    const auto pending = m_pendingByID.constFind(copy.id);
    const bool wasPending = pending != m_pendingByID.cend();
    // The keys are those of the stored name, taken before any rename is applied.
    const CachedNameKeys &stored = nameKeys(copy);
    const IdentityMatching::RenameDecision decision = IdentityMatching::renameDecision(
        copy, {stored.lowercased, stored.matchKey, stored.matchKeyLength}, observation.name, observation.confidence,
        wasPending ? std::optional<PendingRecord>(pending.value()) : std::nullopt, m_recentReadings.value(copy.id),
        now());
    if (decision.renameTo) {
        const QString oldName = copy.name;
        IdentityMatching::rename(copy, *decision.renameTo);
        if (decision.reason == IdentityMatching::RenameDecision::Reason::pendingAdopt)
            Log::line(QStringLiteral("Import [pending-adopt]: ") + quoted(copy.name)
                      + QStringLiteral(" supersedes earlier ") + quoted(oldName) + QStringLiteral(" (conf ")
                      + formatNumber(pending->initialConfidence) + QStringLiteral(" → ")
                      + formatNumber(observation.confidence) + QLatin1Char(')'));
    }
    // An empty readings list drops the record's entry, while a missing list leaves it as it was.
    if (decision.readings) {
        if (decision.readings->isEmpty())
            m_recentReadings.remove(copy.id);
        else
            m_recentReadings.insert(copy.id, *decision.readings);
    }

    Log::line(QStringLiteral("Import [")
              + (wasPending ? QStringLiteral("fuzzy-match/pending→confirmed") : QStringLiteral("fuzzy-match"))
              + QStringLiteral("]: ") + quoted(observation.name) + QStringLiteral(" → ") + quoted(copy.name)
              + QStringLiteral(" (conf=") + formatNumber(observation.confidence) + QLatin1Char(')'));

    // Besides storing the copy, this confirms a waiting record and saves.
    updatePlayer(copy);

    QUuid id = copy.id;
    // Only records holding the ID just adopted can merge; the index says
    // whether there are two without a scan of every record.
    if (adoptedPlayerId && identityIndex().withPlayerId(*copy.playerId).size() > 1) {
        mergeDuplicatePlayers();
        // The record may have been merged into an older one with the same ID.
        if (indexOfPlayer(id) < 0) {
            const QList<qsizetype> &withId = identityIndex().withPlayerId(*copy.playerId);
            if (!withId.isEmpty())
                id = m_players.at(withId.first()).id;
        }
    }
    // A waiting record that matches again reports Confirmed rather than Updated.
    return result(id, wasPending ? Outcome::Confirmed : Outcome::Updated);
}

void PlayerStore::updatePlayer(const Player &player)
{
    ensureLoaded();
    const qsizetype index = indexOfPlayer(player.id);
    // Updates for unknown IDs are ignored silently.
    if (index < 0)
        return;
    Player stored = player;
    stored.updatedAt = now();
    const bool renamed = stored.name != m_players.at(index).name;
    m_players[index] = stored;
    if (m_identityIndex.isBuilt())
        m_identityIndex.update(index, stored);
    // Search keys depend only on the name, so the search index is touched only on a rename.
    if (renamed && m_nameSearch.isBuilt())
        m_nameSearch.replace(index, searchKeys(stored));

    const auto pending = m_pendingByID.constFind(player.id);
    // Any update confirms a waiting record. Its key entry is erased only if it still points at
    // this ID, because a later waiting record may have taken the same key.
    if (pending != m_pendingByID.cend()) {
        const QString key = pending->matchKey;
        m_pendingByID.erase(pending);
        const auto byKey = m_pendingByKey.constFind(key);
        if (byKey != m_pendingByKey.cend() && byKey.value() == player.id)
            m_pendingByKey.erase(byKey);
    }
    // This re-encodes the slot, including one left empty while the record waited, so the record is
    // written from now on.
    encodeRecord(index);

    emit playerUpdated(player.id);
    emit playersChanged();
    savePlayers();
}

// Only the side tables are cleared here; the records themselves are not removed from m_players.
void PlayerStore::forgetRecords(const QSet<QUuid> &ids)
{
    for (const QUuid &id : ids) {
        const auto pending = m_pendingByID.constFind(id);
        if (pending != m_pendingByID.cend()) {
            const auto byKey = m_pendingByKey.constFind(pending->matchKey);
            if (byKey != m_pendingByKey.cend() && byKey.value() == id)
                m_pendingByKey.erase(byKey);
            m_pendingByID.erase(pending);
        }
        // This also drops any other key entry that still points at the ID, beyond the one recorded
        // in its pending entry.
        m_pendingByKey.removeIf([&](const auto &entry) { return entry.value() == id; });
        m_recentReadings.remove(id);
        m_nameKeys.remove(id);
    }
}
