/*
 * Tracks the poker client's state from three sources: ProcessWatcher's launch and terminate
 * notifications, a poll loop that probes the debugging port every pollInterval, and the restart
 * and start-up steps. setState is the only writer of m_state and emits stateChanged only on a real
 * change; any state but offline also clears the launch error. A launch notification moves to
 * attaching, which pauses the poll loop's probing while handleLaunch probes up to launchProbes
 * times. Each coroutine checks a QPointer after every await and stops once the monitor is gone.
 */
#include "CWGMonitor.h"

#include "common/Log.h"
#include "common/OwnedWait.h"

#include <QPointer>

CWGMonitor::CWGMonitor(ClientLauncher *launcher, QObject *parent)
    : QObject(parent)
    , m_launcher(launcher)
    , m_watcher(new ProcessWatcher(launcher->command(), launcher->processSource(), launcher->timings().watchInterval, this))
{
    connect(m_watcher, &ProcessWatcher::clientLaunched, this, [this] { handleLaunch(); });
    // Termination goes straight to offline without a probe; the next poll sets ready again if a
    // port still answers.
    connect(m_watcher, &ProcessWatcher::clientTerminated, this, [this] { setState(State::offline); });
}

QString CWGMonitor::stateName(State state)
{
    switch (state) {
    case State::offline: return QStringLiteral("offline");
    case State::attaching: return QStringLiteral("attaching");
    case State::ready: return QStringLiteral("ready");
    case State::noFlag: return QStringLiteral("noFlag");
    }
    // Reached only for a value outside the enumeration.
    return {};
}

void CWGMonitor::setState(State state)
{
    // A repeated state causes no log line and no stateChanged.
    if (state == m_state)
        return;
    m_state = state;
    qCDebug(lcClient) << "client state" << stateName(state);
    // A client seen running clears an earlier failure to start one.
    if (state != State::offline)
        setLaunchError({});
    emit stateChanged(state);
}

void CWGMonitor::setCommand(const ClientCommand &command)
{
    m_launcher->setCommand(command);
    m_watcher->setCommand(command, m_launcher->processSource());
}

void CWGMonitor::setLaunchError(const QString &reason)
{
    if (reason == m_launchError)
        return;
    m_launchError = reason;
    // Only a real reason is logged; clearing it is silent but still signalled.
    if (!reason.isEmpty())
        qCWarning(lcClient).noquote() << "The poker client cannot start:" << reason
                                      << "(set the client command: clientCommand in the settings, or TARNWICK_CLIENT_COMMAND)";
    emit launchErrorChanged();
}

QCoro::Task<bool> CWGMonitor::probe()
{
    // Counts probes from every caller (poll loop, launch handling, start-up), as probeCount
    // reports.
    ++m_probes;
    const bool open = co_await m_launcher->isDebugPortOpen();
    co_return open;
}

void CWGMonitor::start()
{
    if (m_started)
        return;
    m_started = true;
    m_watcher->start();
    // Not awaited: the loop runs until its first wait and then keeps going on its own.
    pollLoop();
}

QCoro::Task<> CWGMonitor::pollLoop()
{
    QPointer<CWGMonitor> self(this);
    ++m_pollLoops;
    const auto interval = m_launcher->timings().pollInterval;
    // The loop ends only when the monitor is destroyed.
    while (self) {
        // While attaching, whoever started the client is probing already.
        if (m_state != State::attaching) {
            const bool open = co_await probe();
            if (!self)
                co_return;
            const bool running = m_launcher->isClientRunning();
            // A port that answers is a readable client, whoever started it
            // (a simulator started by hand is not one of our processes).
            setState(open ? State::ready : running ? State::noFlag : State::offline);
        }
        co_await OwnedWait::sleepFor(this, interval);
    }
}

QCoro::Task<> CWGMonitor::handleLaunch()
{
    QPointer<CWGMonitor> self(this);
    setState(State::attaching);
    const ClientTimings timings = m_launcher->timings();
    // With launchProbes of 3: probe, pause, probe, pause, probe, pause, then noFlag. A pause
    // follows even the last failed probe.
    for (int attempt = 0; attempt < timings.launchProbes; ++attempt) {
        const bool open = co_await probe();
        if (!self)
            co_return;
        if (open) {
            setState(State::ready);
            co_return;
        }
        co_await OwnedWait::sleepFor(this, timings.launchProbePause);
        if (!self)
            co_return;
    }
    setState(State::noFlag);
}

void CWGMonitor::restart()
{
    restartTask();
}

QCoro::Task<> CWGMonitor::restartTask()
{
    QPointer<CWGMonitor> self(this);
    // Entering attaching first keeps the poll loop from probing while the client is quit and
    // started again.
    setState(State::attaching);
    co_await m_launcher->terminateAndWait();
    if (!self)
        co_return;
    // launchWithReason reports started without launching when a client is already running.
    const LaunchOutcome outcome = co_await m_launcher->launchWithReason();
    if (!self)
        co_return;
    if (!outcome.started) {
        setState(State::offline);
        setLaunchError(outcome.reason);
        co_return;
    }
    setLaunchError({});
    const bool open = co_await m_launcher->waitForDebugPort(m_launcher->timings().portWaitSeconds);
    if (self)
        setState(open ? State::ready : State::noFlag);
}

QCoro::Task<bool> CWGMonitor::ensureClientRunning()
{
    QPointer<CWGMonitor> self(this);
    // Results are kept in locals: g++ 12 mishandles co_await inside
    // co_return and conditions.
    const bool openAtOnce = co_await probe();
    if (!self)
        co_return false;
    if (openAtOnce) {
        setState(State::ready);
        co_return true;
    }
    // A client that runs without an answering port is not started again; false is returned and the
    // state is left to the poll loop.
    if (m_launcher->isClientRunning())
        co_return false;
    const LaunchOutcome outcome = co_await m_launcher->launchWithReason();
    if (!self)
        co_return false;
    if (!outcome.started) {
        setState(State::offline);
        setLaunchError(outcome.reason);
        co_return false;
    }
    setLaunchError({});
    const bool open = co_await m_launcher->waitForDebugPort(m_launcher->timings().portWaitSeconds);
    if (!self)
        co_return false;
    // Emitted only when this call started the client, after the port wait whether or not the port
    // opened; the state is left to the watcher and the poll loop.
    emit launched();
    co_return open;
}
