#pragma once

#include "KeyedListModel.h"
#include "PlayerRoles.h"

#include <QPointer>

class PlayerStore;

// The store's searchResults for QML, keyed by the record's UUID. Follows the
// store's change signals with inserts, removes and changes, never a reset.
// With no query the model holds every record: then a record added or
// updated is followed row by row, since comparing the whole list after
// each import would cost tens of milliseconds at 100,000 records.
class SearchResultModel : public KeyedListModel {
    Q_OBJECT

public:
    // Every role of PlayerRoles, and:
    enum Role {
        SeatingCountRole = PlayerRoles::End, // "seatingCount": number of tables the record was seen at
    };

    explicit SearchResultModel(PlayerStore *store, QObject *parent = nullptr);

    void refresh();
    const QList<Player> &players() const { return m_players; }
    // The row of the record with this UUID text, -1 when it is not listed.
    Q_INVOKABLE int indexOfPlayer(const QString &id) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    void followAdded(const QUuid &id);
    void followUpdated(const QUuid &id);
    void playersChanged();

    QPointer<PlayerStore> m_store;
    QList<Player> m_players;
    // With no query: each record's row (the store's order).
    QHash<QUuid, qsizetype> m_rowOf;
    // Since the last playersChanged: some change was followed row by row,
    // and whether one could not be, so the whole list is compared again.
    bool m_followed = false;
    bool m_refreshDue = false;
};
