/*
 * Files each indexed record's position under its player ID, lower-cased name, compact name and
 * seated tables, keeps a UUID-to-position map and a count of active records per table. build()
 * clears everything and appends every record in list order; append() files the next position, and
 * update() compares a record's new keys with those stored for its position and touches only the
 * entries that differ. insert() and erase() add or remove one position in every hash. m_keys must
 * stay in step with the hashes, because update() reads the old keys from it to know which entries
 * to drop.
 */
#include "IdentityIndex.h"

#include "NameKeys.h"

#include <algorithm>

namespace {
// Returned by lookup() for a missing key, so callers always get a reference that outlives the
// call.
const QList<qsizetype> none;

template<typename Key>
void add(QHash<Key, QList<qsizetype>> &hash, const Key &key, qsizetype position)
{
    QList<qsizetype> &list = hash[key];
    // Keeps each list ascending: during build every position is past the last, so it is appended;
    // otherwise it goes in at its lower bound, e.g. {2, 7} with 5 becomes {2, 5, 7}.
    if (list.isEmpty() || list.last() < position)
        list.append(position);
    else
        list.insert(std::lower_bound(list.begin(), list.end(), position), position);
}

template<typename Key>
void drop(QHash<Key, QList<qsizetype>> &hash, const Key &key, qsizetype position)
{
    const auto it = hash.find(key);
    if (it == hash.end())
        return;
    // Removes the first occurrence only; a position that is not listed leaves the list unchanged.
    it->removeOne(position);
    // remove(key), not erase(it): erase looks for the next entry, which in a
    // hash emptied by a large change means walking many empty buckets.
    if (it->isEmpty())
        hash.remove(key);
}

template<typename Key>
const QList<qsizetype> &lookup(const QHash<Key, QList<qsizetype>> &hash, const Key &key)
{
    const auto it = hash.constFind(key);
    return it == hash.cend() ? none : *it;
}
} // namespace

IdentityIndex::Keys IdentityIndex::keysOf(const Player &player, const Keys *previous)
{
    Keys keys{player.id, player.playerId, player.name, {}, {}, {}, {}};
    // Reused only when the name text is identical, since making these two keys is the costly step.
    if (previous && previous->name == player.name) {
        keys.lowercased = previous->lowercased;
        keys.compact = previous->compact;
    } else {
        keys.lowercased = NameKeys::lowercased(player.name);
        keys.compact = NameKeys::compact(player.name);
    }
    // Seatings at the same game type and table ID collapse into one set entry, so a table is filed
    // once per record.
    for (const Seating &s : player.seatings) {
        const Table key{s.gameType, s.tableID};
        keys.tables.insert(key);
        if (s.isActive)
            keys.activeTables.insert(key);
    }
    return keys;
}

void IdentityIndex::build(const QList<Player> &players)
{
    clear();
    m_keys.reserve(players.size());
    m_byLowercased.reserve(players.size());
    m_byCompact.reserve(players.size());
    m_byId.reserve(players.size());
    m_byPlayerId.reserve(players.size());
    m_byTable.reserve(players.size());
    for (const Player &player : players)
        append(player);
    // Set only after every record is appended, so a build that is cleared part way reports not
    // built.
    m_built = true;
}

void IdentityIndex::clear()
{
    m_built = false;
    m_keys.clear();
    m_byPlayerId.clear();
    m_byLowercased.clear();
    m_byCompact.clear();
    m_byTable.clear();
    m_byId.clear();
    m_activeCount.clear();
}

void IdentityIndex::append(const Player &player)
{
    m_keys.append(keysOf(player));
    insert(m_keys.size() - 1, m_keys.last());
}

void IdentityIndex::update(qsizetype position, const Player &player)
{
    const Keys &old = m_keys.at(position);
    Keys keys = keysOf(player, &old);
    // A different UUID means another record now sits here: every old entry is dropped and every
    // new one filed, rather than comparing key by key.
    if (keys.id != old.id) {
        erase(position, old);
        insert(position, keys);
        m_keys[position] = std::move(keys);
        return;
    }
    // Most changes leave the name and the player ID alone (new statistics,
    // a seating made inactive): only the entries that differ are touched.
    if (keys.playerId != old.playerId) {
        if (old.playerId)
            drop(m_byPlayerId, *old.playerId, position);
        if (keys.playerId)
            add(m_byPlayerId, *keys.playerId, position);
    }
    if (keys.lowercased != old.lowercased) {
        drop(m_byLowercased, old.lowercased, position);
        add(m_byLowercased, keys.lowercased, position);
    }
    if (keys.compact != old.compact) {
        drop(m_byCompact, old.compact, position);
        add(m_byCompact, keys.compact, position);
    }
    for (const Table &table : old.tables)
        if (!keys.tables.contains(table))
            drop(m_byTable, table, position);
    for (const Table &table : keys.tables)
        if (!old.tables.contains(table))
            add(m_byTable, table, position);
    for (const Table &table : old.activeTables)
        if (!keys.activeTables.contains(table)) {
            const auto it = m_activeCount.find(table);
            // The count falls by one per record leaving the table; at zero the entry goes, so
            // activeTables() lists only tables with an active record.
            if (it != m_activeCount.end() && --it.value() <= 0)
                m_activeCount.remove(table);
        }
    for (const Table &table : keys.activeTables)
        if (!old.activeTables.contains(table))
            ++m_activeCount[table];
    m_keys[position] = std::move(keys);
}

void IdentityIndex::insert(qsizetype position, const Keys &keys)
{
    if (keys.playerId)
        add(m_byPlayerId, *keys.playerId, position);
    add(m_byLowercased, keys.lowercased, position);
    add(m_byCompact, keys.compact, position);
    for (const Table &table : keys.tables)
        add(m_byTable, table, position);
    m_byId.insert(keys.id, position);
    for (const Table &table : keys.activeTables)
        ++m_activeCount[table];
}

void IdentityIndex::erase(qsizetype position, const Keys &keys)
{
    if (keys.playerId)
        drop(m_byPlayerId, *keys.playerId, position);
    drop(m_byLowercased, keys.lowercased, position);
    drop(m_byCompact, keys.compact, position);
    for (const Table &table : keys.tables)
        drop(m_byTable, table, position);
    // Removed only while the UUID still maps to this position; insert() overwrites, so with a
    // repeated UUID the later position holds the entry.
    if (m_byId.value(keys.id, -1) == position)
        m_byId.remove(keys.id);
    for (const Table &table : keys.activeTables) {
        const auto it = m_activeCount.find(table);
        if (it != m_activeCount.end() && --it.value() <= 0)
            m_activeCount.remove(table);
    }
}

// The reference points into the hash (or to none), so it should be read before the next change to
// the index moves or removes that entry.
const QList<qsizetype> &IdentityIndex::withPlayerId(qint64 playerId) const { return lookup(m_byPlayerId, playerId); }
const QList<qsizetype> &IdentityIndex::withLowercased(const QString &key) const { return lookup(m_byLowercased, key); }
const QList<qsizetype> &IdentityIndex::withCompact(const QString &key) const { return lookup(m_byCompact, key); }
const QList<qsizetype> &IdentityIndex::seatedAt(const Table &table) const { return lookup(m_byTable, table); }
