#pragma once

#include "model/PlayerObservation.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

// The source of what Tarnwick learns at the poker tables. Each event is a
// signal carrying what happened; listeners act on the payload and never
// read the reader back. The getters keep the state the events left, for
// views and for tests.
class PlayerReader : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList liveTableIDs READ liveTableIDList NOTIFY liveTablesChanged)
    Q_PROPERTY(QString activeTableID READ activeTableIDText NOTIFY activeTableChanged)

public:
    explicit PlayerReader(QObject *parent = nullptr);

    // How many observations were published.
    int observationCount() const { return m_observationCount; }
    const std::optional<PlayerObservation> &lastObservation() const { return m_lastObservation; }
    // None until the first listing of the table pages.
    const std::optional<QStringList> &liveTableIDs() const { return m_liveTableIDs; }
    QStringList liveTableIDList() const { return m_liveTableIDs.value_or(QStringList()); }
    // None until a page had keyboard focus; empty for the lobby.
    const std::optional<QString> &activeTableID() const { return m_activeTableID; }
    QString activeTableIDText() const { return m_activeTableID.value_or(QString()); }
    const QMap<QString, QString> &tableTitles() const { return m_tableTitles; }

    // Starts reading. A reader that does not override it is a fault in the
    // program.
    Q_INVOKABLE virtual void startMonitoring();

Q_SIGNALS:
    // An opponent's profile popup was read (once per popup shown).
    void observed(const PlayerObservation &observation);
    // The open table pages: the first listing, then each change.
    void liveTablesChanged(const QStringList &tableIDs);
    // A table page went away. A table closed twice is two events.
    void tableClosed(const QString &tableID);
    // The table page with keyboard focus changed (empty: the lobby).
    void activeTableChanged(const QString &tableID);
    // Table titles by table key, after one was learnt or changed.
    void titlesChanged(const QMap<QString, QString> &titles);

protected:
    // Each records the state and emits its event.
    void publishObservation(const PlayerObservation &observation);
    void publishLiveTables(const QStringList &tableIDs);
    void publishClosedTable(const QString &tableID);
    void publishActiveTable(const QString &tableID);
    void publishTitles(const QMap<QString, QString> &titles);

private:
    int m_observationCount = 0;
    std::optional<PlayerObservation> m_lastObservation;
    std::optional<QStringList> m_liveTableIDs;
    std::optional<QString> m_activeTableID;
    QMap<QString, QString> m_tableTitles;
};
