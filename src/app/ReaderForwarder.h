#pragma once

#include "model/PlayerObservation.h"
#include "store/PlayerStore.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class PlayerReader;

// The one road from the reader to the store: each observation that needs no
// confirmation goes to the import, closed and live tables and titles to the
// table bookkeeping. Then it says what the store did, so that no listener
// asks the store again. The window and the headless mode both use it.
class ReaderForwarder : public QObject {
    Q_OBJECT

public:
    ReaderForwarder(PlayerReader *reader, PlayerStore *store, QObject *parent = nullptr);

Q_SIGNALS:
    // After an import: the observation and what the import did with it
    // (which record, its row key at that table, and how).
    void observationImported(const PlayerObservation &observation, const ImportResult &result);
    // After closed or live tables reached the store (the sidebar eases
    // these).
    void tablesClosed(const QStringList &tableIDs);
    void liveTablesSynced(const QStringList &tableIDs);

private:
    void forwardObservation(const PlayerObservation &observation);
    void forwardClosedTable(const QString &tableID);
    void forwardLiveTables(const QStringList &tableIDs);
    void forwardTitles(const QMap<QString, QString> &titles);

    QPointer<PlayerStore> m_store;
};
