/*
 * Records each event's state on the reader, then emits the matching signal, so a slot that reads
 * the getters already sees the new state.
 */
#include "PlayerReader.h"

PlayerReader::PlayerReader(QObject *parent) : QObject(parent) {}

void PlayerReader::startMonitoring()
{
    qFatal("PlayerReader.startMonitoring() must be overridden");
}

void PlayerReader::publishObservation(const PlayerObservation &observation)
{
    m_lastObservation = observation;
    ++m_observationCount;
    Q_EMIT observed(observation);
}

void PlayerReader::publishLiveTables(const QStringList &tableIDs)
{
    m_liveTableIDs = tableIDs;
    Q_EMIT liveTablesChanged(tableIDs);
}

void PlayerReader::publishClosedTable(const QString &tableID)
{
    // A closed table leaves no state behind: it is only emitted.
    Q_EMIT tableClosed(tableID);
}

void PlayerReader::publishActiveTable(const QString &tableID)
{
    m_activeTableID = tableID;
    Q_EMIT activeTableChanged(tableID);
}

void PlayerReader::publishTitles(const QMap<QString, QString> &titles)
{
    m_tableTitles = titles;
    Q_EMIT titlesChanged(titles);
}
