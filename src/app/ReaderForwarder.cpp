/*
 * Connects a PlayerReader's signals to a PlayerStore and re-emits what each store call did. The
 * store is held by QPointer, so once it is gone each forward returns without effect or signal.
 * Titles are applied with no follow-up signal.
 */
#include "ReaderForwarder.h"

#include "common/Log.h"
#include "reader/PlayerReader.h"

ReaderForwarder::ReaderForwarder(PlayerReader *reader, PlayerStore *store, QObject *parent)
    : QObject(parent), m_store(store)
{
    connect(reader, &PlayerReader::observed, this, &ReaderForwarder::forwardObservation);
    connect(reader, &PlayerReader::tableClosed, this, &ReaderForwarder::forwardClosedTable);
    connect(reader, &PlayerReader::liveTablesChanged, this, &ReaderForwarder::forwardLiveTables);
    connect(reader, &PlayerReader::titlesChanged, this, &ReaderForwarder::forwardTitles);
}

void ReaderForwarder::forwardObservation(const PlayerObservation &observation)
{
    // Observations needing confirmation are dropped here and never reach the import.
    if (!m_store || observation.needsConfirmation)
        return;
    const ImportResult result = m_store->importObservation(observation);
    qCDebug(lcApp) << "observation at" << observation.tableID << "imported as" << int(result.outcome) << result.rowKey;
    Q_EMIT observationImported(observation, result);
}

void ReaderForwarder::forwardClosedTable(const QString &tableID)
{
    if (!m_store || tableID.isEmpty())
        return;
    // The store takes a list, so a single closed table is wrapped as one entry. An empty id was
    // already ignored.
    const QStringList closed{tableID};
    m_store->markTablesClosed(closed);
    Q_EMIT tablesClosed(closed);
}

void ReaderForwarder::forwardLiveTables(const QStringList &tableIDs)
{
    if (!m_store)
        return;
    m_store->syncLiveTables(tableIDs);
    Q_EMIT liveTablesSynced(tableIDs);
}

void ReaderForwarder::forwardTitles(const QMap<QString, QString> &titles)
{
    if (m_store)
        m_store->updateTableTitles(titles);
}
