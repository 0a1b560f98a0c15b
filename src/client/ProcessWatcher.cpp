/*
 * Turns periodic snapshots of the command's top processes into launch and terminate signals by
 * comparing pid sets; start() and setCommand() reset the baseline so only later changes are
 * reported, and the timer drives check().
 */
#include "ProcessWatcher.h"

ProcessWatcher::ProcessWatcher(ClientCommand command, ProcessSource processes, std::chrono::milliseconds interval,
                               QObject *parent)
    : QObject(parent)
    , m_command(std::move(command))
    , m_processes(std::move(processes))
{
    m_timer.setInterval(interval);
    connect(&m_timer, &QTimer::timeout, this, &ProcessWatcher::check);
}

void ProcessWatcher::start()
{
    if (m_timer.isActive())
        return;
    // The baseline is taken before the timer runs, so clients already running never produce
    // clientLaunched.
    m_known = currentPids();
    m_timer.start();
}

QSet<qint64> ProcessWatcher::currentPids() const
{
    QSet<qint64> pids;
    // Without a process source the set is empty, so every known pid would be reported as gone at
    // the next check.
    if (m_processes)
        for (const ProcessInfo &process : m_command.topProcesses(m_processes()))
            pids.insert(process.pid);
    return pids;
}

void ProcessWatcher::check()
{
    const QSet<qint64> now = currentPids();
    // Terminations are emitted before launches, and the new set is stored first, so a slot that
    // calls check() again sees no repeats.
    const QSet<qint64> gone = m_known - now;
    const QSet<qint64> added = now - m_known;
    m_known = now;
    for (const qint64 pid : gone)
        emit clientTerminated(pid);
    for (const qint64 pid : added)
        emit clientLaunched(pid);
}

void ProcessWatcher::setCommand(ClientCommand command, ProcessSource processes)
{
    m_command = std::move(command);
    m_processes = std::move(processes);
    m_known = currentPids();
}
