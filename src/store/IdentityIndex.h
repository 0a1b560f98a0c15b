#pragma once

#include "model/Player.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// Where to look when an observation is matched to a stored record: the
// records' positions in the list by player ID, by lower-cased and by compact
// name, and by the tables they were seated at. Each list is kept in
// ascending order, so the first hit is the first record in list order, as a
// scan of the whole list would find it. It also knows each record's position
// by UUID and the tables where some record is seated and active, so that
// neither a lookup by UUID nor the table sections visit every record.
class IdentityIndex {
public:
    // A table as seatings name it: game type and table ID (kept as such
    // rather than as the table key text, which would be built per seating).
    struct Table {
        GameType gameType;
        QString tableID;

        bool operator==(const Table &) const = default;
        friend size_t qHash(const Table &table, size_t seed = 0)
        {
            return qHashMulti(seed, table.gameType, table.tableID);
        }
    };

    struct Keys {
        QUuid id;
        std::optional<qint64> playerId;
        QString name; // the name the two keys below were made from
        QString lowercased;
        QString compact;
        // Sets, not lists: a record may have tens of thousands of seatings,
        // and each is looked up once when the keys are made and again when
        // they change.
        QSet<Table> tables;       // of each seating
        QSet<Table> activeTables; // those of the active seatings
    };
    // The keys of a record; the name keys are taken from `previous` when
    // the name has not changed, since making them is the costly part.
    static Keys keysOf(const Player &player, const Keys *previous = nullptr);

    bool isBuilt() const { return m_built; }
    void build(const QList<Player> &players);
    // Forgets everything; the next use builds it again.
    void clear();
    void append(const Player &player);
    // The record at this position changed.
    void update(qsizetype position, const Player &player);

    const QList<qsizetype> &withPlayerId(qint64 playerId) const;
    const QList<qsizetype> &withLowercased(const QString &key) const;
    const QList<qsizetype> &withCompact(const QString &key) const;
    const QList<qsizetype> &seatedAt(const Table &table) const;
    // The record's position, or -1.
    qsizetype positionOf(const QUuid &id) const { return m_byId.value(id, -1); }
    // Table keys where at least one record has an active seating.
    QList<Table> activeTables() const { return m_activeCount.keys(); }

private:
    void insert(qsizetype position, const Keys &keys);
    void erase(qsizetype position, const Keys &keys);

    bool m_built = false;
    QList<Keys> m_keys; // by position, as indexed
    QHash<qint64, QList<qsizetype>> m_byPlayerId;
    QHash<QString, QList<qsizetype>> m_byLowercased;
    QHash<QString, QList<qsizetype>> m_byCompact;
    QHash<Table, QList<qsizetype>> m_byTable;
    QHash<QUuid, qsizetype> m_byId;
    QHash<Table, int> m_activeCount; // records active at each table
};
