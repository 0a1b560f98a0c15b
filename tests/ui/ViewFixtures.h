#pragma once

#include "TestSupport.h"
#include "store/PlayerStore.h"
#include "store/SearchResultModel.h"
#include "store/TableRowModel.h"
#include "store/TableSectionModel.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

// A real store in a temporary folder, with the models the views show, for
// the view tests. Records are added through the store's own operations
// (a confirmed import, then an edit); time is a fixed clock that moves one
// second per change.
class ViewStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(PlayerStore *store READ store NOTIFY opened)
    Q_PROPERTY(TableSectionModel *sections READ sections NOTIFY opened)
    Q_PROPERTY(SearchResultModel *searchResults READ searchResults NOTIFY opened)
    // Records stored by someone other than this fixture (the editors).
    Q_PROPERTY(int storeCount READ storeCount NOTIFY storeCountChanged)

public:
    explicit ViewStore(QObject *parent = nullptr);
    ~ViewStore() override;

    PlayerStore *store() const { return m_store.get(); }
    TableSectionModel *sections() const { return m_sections.get(); }
    SearchResultModel *searchResults() const { return m_search.get(); }
    int storeCount() const { return m_storeCount; }

    // A new, empty store. Catalogs: the defaults, with the flags red, green
    // and blue.
    Q_INVOKABLE void reset();
    // Adds a record from {name, note, flag, villainTypes, phraseTags,
    // legacyTags, vpip/pfr/hands, seatings: [{variant, mode, tableID,
    // isActive}]} (one active NLHE Ring seating at a table of its own when
    // none is given); returns {playerID, rowIds: [one per seating],
    // tableKeys: [...]}.
    Q_INVOKABLE QVariantMap addPlayer(const QVariantMap &values);
    // The stored record: name, note, flag, villainTypes (effective),
    // storedVillainTypes, phraseTags, legacyTags, vpip, pfr, hands,
    // hasStats, seatingCount.
    Q_INVOKABLE QVariantMap record(const QString &playerID) const;
    // A new opponent read once at an NLHE ring table, waiting in memory for
    // a confirmation; returns {playerID, rowIds, tableKeys} as addPlayer.
    Q_INVOKABLE QVariantMap addWaitingPlayer(const QString &name, const QString &tableID);
    // A second reading of the same opponent there (it confirms the record).
    Q_INVOKABLE void readAgain(const QString &name, const QString &tableID);
    Q_INVOKABLE TableRowModel *rowsOf(const QString &tableKey) const;
    Q_INVOKABLE void resetCount();
    // A reading of the record at an NLHE Ring table, through the import.
    Q_INVOKABLE void importStats(const QString &playerID, double vpip, double pfr, int hands, const QString &tableID);
    Q_INVOKABLE void closeTables(const QStringList &tableIDs);
    Q_INVOKABLE void clearInactive(const QString &variant, const QString &mode);
    Q_INVOKABLE void moveTableCard(const QString &draggedKey, const QString &targetKey);

Q_SIGNALS:
    void opened();
    void storeCountChanged();

private:
    std::optional<Player> find(const QString &playerID) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<PlayerStore> m_store;
    std::unique_ptr<TableSectionModel> m_sections;
    std::unique_ptr<SearchResultModel> m_search;
    QDateTime m_time;
    int m_storeCount = 0;
    bool m_changing = false;
    int m_nextTable = 1;
    qint64 m_nextPokerID = 1000;
};

// What the views sent to analytics, and the settings they wrote.
class ViewRecorder : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    // [{name, parameters}]
    Q_INVOKABLE QVariantList events() const;
    Q_INVOKABLE QStringList eventNames() const;
    Q_INVOKABLE void reset();
    Q_INVOKABLE QVariant setting(const QString &key) const;
    Q_INVOKABLE void setSetting(const QString &key, const QVariant &value);
    Q_INVOKABLE bool hasSetting(const QString &key) const;
    // No stored keys at all (the analytics client stays started).
    Q_INVOKABLE void clearSettings() { TestSupport::clearSettings(); }

private:
    TestSupport::RecordingAnalytics m_analytics;
};
