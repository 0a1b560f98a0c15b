/*
 * Mirrors the store's search results as a list model. With an empty query, added and updated
 * records are followed row by row using m_rowOf. Anything that cannot be followed that way sets
 * m_refreshDue. At the next playersChanged, the model either skips the comparison, because every
 * change was followed, or calls refresh, which compares the whole result list through refreshRows.
 * Removals always wait for that refresh.
 */
#include "SearchResultModel.h"

#include "PlayerStore.h"

SearchResultModel::SearchResultModel(PlayerStore *store, QObject *parent)
    : KeyedListModel(parent)
    , m_store(store)
{
    connect(store, &PlayerStore::playerAdded, this, &SearchResultModel::followAdded);
    connect(store, &PlayerStore::playerUpdated, this, &SearchResultModel::followUpdated);
    // Removals are never followed row by row, so the next playersChanged compares the whole list.
    connect(store, &PlayerStore::playersRemoved, this, [this] { m_refreshDue = true; });
    connect(store, &PlayerStore::playersChanged, this, &SearchResultModel::playersChanged);
    connect(store, &PlayerStore::searchQueryChanged, this, &SearchResultModel::refresh);
    refresh();
}

void SearchResultModel::refresh()
{
    // A full comparison covers everything, so both flags start over.
    m_followed = false;
    m_refreshDue = false;
    if (!m_store)
        return;
    const auto key = [](const Player &p) { return p.id; };
    // Rows are matched by UUID. A kept row is replaced, and dataChanged emitted, only when its
    // record differs.
    refreshRows(m_players, m_store->searchResults(), key, key, [](const Player &p) { return p; },
                [this](int i, const Player &p) {
                    if (m_players.at(i) == p)
                        return;
                    m_players[i] = p;
                    emit dataChanged(index(i), index(i));
                });
    m_rowOf.clear();
    // m_rowOf is filled only without a query, the only case that is followed row by row. With a
    // query, indexOfPlayer scans the rows.
    if (m_store->searchQuery().isEmpty()) {
        m_rowOf.reserve(m_players.size());
        for (qsizetype i = 0; i < m_players.size(); ++i)
            m_rowOf.insert(m_players.at(i).id, i);
    }
}

void SearchResultModel::followAdded(const QUuid &id)
{
    // A query may or may not take the new record: compared at playersChanged.
    if (!m_store || !m_store->searchQuery().isEmpty() || m_refreshDue)
        return;
    // The store adds at the end.
    const QList<Player> &players = m_store->players();
    // Followed only when the new record is the store's last and the model held exactly the records
    // before it. For example, with 10 rows and 11 records, it becomes row 10. Anything else waits
    // for a refresh.
    if (players.isEmpty() || players.last().id != id || m_players.size() != players.size() - 1) {
        m_refreshDue = true;
        return;
    }
    const qsizetype row = m_players.size();
    beginInsertRows({}, int(row), int(row));
    m_players.append(players.last());
    m_rowOf.insert(id, row);
    endInsertRows();
    m_followed = true;
}

void SearchResultModel::followUpdated(const QUuid &id)
{
    if (!m_store || !m_store->searchQuery().isEmpty() || m_refreshDue)
        return;
    const QList<Player> &players = m_store->players();
    const qsizetype row = m_rowOf.value(id, -1);
    // The row is trusted only if both lists have the same length and the store still has this ID
    // at that row. Otherwise positions have shifted.
    if (row < 0 || m_players.size() != players.size() || players.at(row).id != id) {
        m_refreshDue = true;
        return;
    }
    if (!(m_players.at(row) == players.at(row))) {
        m_players[row] = players.at(row);
        emit dataChanged(index(int(row)), index(int(row)));
    }
    m_followed = true;
}

void SearchResultModel::playersChanged()
{
    // The comparison is skipped only when a change was followed and none failed. A playersChanged
    // with no change followed always refreshes.
    if (m_followed && !m_refreshDue) {
        m_followed = false;
        return;
    }
    refresh();
}

int SearchResultModel::indexOfPlayer(const QString &id) const
{
    const QUuid uuid(id);
    // An empty m_rowOf means a query is set, or nothing is listed, so the rows are scanned.
    if (!m_rowOf.isEmpty())
        return int(m_rowOf.value(uuid, -1));
    for (qsizetype i = 0; i < m_players.size(); ++i)
        if (m_players.at(i).id == uuid)
            return int(i);
    return -1;
}

int SearchResultModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_players.size());
}

QVariant SearchResultModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Player &player = m_players.at(index.row());
    if (role == SeatingCountRole)
        return int(player.seatings.size());
    // Read from the store on each call rather than kept in m_players.
    if (role == PlayerRoles::IsWaitingRole)
        return m_store && m_store->pendingByID().contains(player.id);
    return PlayerRoles::data(player, role);
}

QHash<int, QByteArray> SearchResultModel::roleNames() const
{
    QHash<int, QByteArray> names = PlayerRoles::roleNames();
    names.insert(SeatingCountRole, "seatingCount");
    return names;
}
