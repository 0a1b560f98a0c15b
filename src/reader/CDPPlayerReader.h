#pragma once

#include "PlayerReader.h"
#include "TargetSession.h"
#include "common/Clock.h"
#include "reader/DevTools.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Waits for a span of real time, or until the owner is destroyed.
QCoro::Task<> sleepWhileAlive(QObject *owner, std::chrono::milliseconds span);

// Where and how often the reader reads; the defaults are the poker client's.
struct ReaderOptions {
    QString host = QString::fromLatin1(defaultDevToolsHost);
    int port = defaultDevToolsPort;
    std::chrono::milliseconds tickInterval{1000};
    // How often the table page with keyboard focus is read: a popup opened
    // there reaches the editor sooner. The other pages are read each tick.
    std::chrono::milliseconds focusedInterval{250};
    std::chrono::milliseconds requestTimeout = CDPClient::defaultRequestTimeout;
    std::chrono::milliseconds listTimeout = targetListTimeout;
    Clock clock = systemClock();
    // How the loop waits for its next step; tests pass one they end by hand.
    std::function<QCoro::Task<>(QObject *owner, std::chrono::milliseconds)> sleep = sleepWhileAlive;
    // How long a step waits for readings that have not been answered yet.
    std::function<QCoro::Task<>(QObject *owner, std::chrono::milliseconds)> waitForAnswers = sleepWhileAlive;
};

struct ReadingRound;

// One reading of a page through the session's client: the scene-reading
// function is installed in the page once (kept by its handle in a DevTools
// object group) and called for each reading, asking for a full reply when
// the session holds no last snapshot. A protocol error on the call means the
// handle went with its context (a reload, a navigation): the function is
// installed again and called once more, so the reading is neither lost nor
// made twice.
QCoro::Task<EvaluationResult> readScene(std::shared_ptr<TargetSession> session);

// Reads the poker client's table pages over the DevTools protocol: once per
// tick it calls the scene-reading function in every table page, and on odd
// ticks it first lists the pages to open and close sessions. Between ticks
// the page with keyboard focus is read every focusedInterval. The function
// is installed once per page context and called by its handle; a reload or
// a navigation that loses it installs it again within the same reading. The
// pages are read side by side, so a page that does not answer never slows
// the others.
class CDPPlayerReader : public PlayerReader {
    Q_OBJECT

public:
    explicit CDPPlayerReader(QObject *parent = nullptr);
    explicit CDPPlayerReader(ReaderOptions options, QObject *parent = nullptr);
    ~CDPPlayerReader() override;

    // Starts the loop and returns at once. While a loop runs, a further call
    // does nothing: two loops must never read the same sessions.
    void startMonitoring() override;

    // One tick: the refresh on odd ticks, then one evaluation per session,
    // all sent at once. The tick waits for their answers until the next tick
    // is due; a late answer is still handled when it comes, and until then
    // later ticks skip that page instead of waiting for it.
    QCoro::Task<> tick();
    QCoro::Task<> refreshSessions();
    // One reading of each focused table page that is not still answering,
    // waiting for the answers at most one focusedInterval.
    QCoro::Task<> readFocused();

    // Sessions in the order their pages were first listed, each keyed by its
    // target id.
    const QList<std::shared_ptr<TargetSession>> &sessions() const { return m_sessions; }
    std::shared_ptr<TargetSession> session(const QString &targetID) const;
    int tickCount() const { return m_tickCount; }
    bool isMonitoring() const { return m_loopRunning; }
    std::optional<QDateTime> monitoringStartedAt() const { return m_monitoringStartedAt; }
    bool firstAttachReported() const { return m_firstAttachReported; }
    const ReaderOptions &options() const { return m_options; }

    // The parse-failure report goes out once per run; tests reset it.
    static void resetParseFailureReportForTesting();

private:
    QCoro::Task<> runLoop();
    QCoro::Task<> readSessions(QList<std::shared_ptr<TargetSession>> sessions, std::chrono::milliseconds wait,
                               bool publishesFocus);
    QCoro::Task<> readSession(std::shared_ptr<TargetSession> session, std::shared_ptr<ReadingRound> round);
    bool hasFocusedTable() const;
    void handleReading(TargetSession &session, ReadingRound &round, const EvaluationResult &result);
    void reconnect(TargetSession &session, const CDPTarget &page);
    void dropSessions();
    void updateTitle(TargetSession &session, const TableSnapshot &snapshot);
    void handlePopup(TargetSession &session, const TableSnapshot &snapshot);

    ReaderOptions m_options;
    QList<std::shared_ptr<TargetSession>> m_sessions;
    bool m_loopRunning = false;
    int m_tickCount = 0;
    std::optional<QDateTime> m_monitoringStartedAt;
    bool m_firstAttachReported = false;
    bool m_tooLargeListLogged = false;
    int m_refusedListings = 0;
};
