#include "ClientLauncher.h"

#include "common/Log.h"
#include "common/OwnedWait.h"

#include <QDeadlineTimer>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>

namespace {
// Whether the process runs; a zombie no one has reaped yet has ended.
bool isProcessAlive(qint64 pid)
{
    if (pid <= 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        return close < 0 || close + 2 >= line.size() || line.at(close + 2) != 'Z';
    }
    if (QFileInfo::exists(QStringLiteral("/proc/self")))
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}
} // namespace

ClientLauncher::ClientLauncher(ClientCommand command, quint16 port, ProcessSource processes, ClientTimings timings,
                               QObject *parent)
    : QObject(parent)
    , m_command(std::move(command))
    , m_port(port)
    , m_processes(processes ? std::move(processes) : ProcessTable().source(m_command.executableName))
    , m_ownsProcessTable(!processes)
    , m_timings(timings)
{
}

ClientLauncher::~ClientLauncher()
{
    // A deleted reply wakes the probe waiting for it, which then returns
    // false without touching the launcher again.
    qDeleteAll(m_network.findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly));
}

void ClientLauncher::setCommand(ClientCommand command)
{
    const bool systemTable = m_ownsProcessTable;
    m_command = std::move(command);
    if (systemTable)
        m_processes = ProcessTable().source(m_command.executableName);
}

QUrl ClientLauncher::probeUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:") + QString::number(m_port) + QStringLiteral("/json/version"));
}

QList<ProcessInfo> ClientLauncher::runningClients() const
{
    return m_processes ? m_command.topProcesses(m_processes()) : QList<ProcessInfo>{};
}

QCoro::Task<bool> ClientLauncher::isDebugPortOpen()
{
    const QUrl url = probeUrl();
    if (!url.isValid())
        co_return false;
    QNetworkRequest request(url);
    request.setTransferTimeout(int(m_timings.probeTimeout.count()));
    QPointer<ClientLauncher> self(this);
    QPointer<QNetworkReply> reply = m_network.get(request);
    // The reply belongs to the launcher's network manager: a launcher
    // destroyed meanwhile deletes it, which ends this wait.
    if (reply->isRunning()) {
        OwnedWait::SignalOrGone finished(reply.data(), &QNetworkReply::finished, reply.data());
        co_await finished;
    }
    if (!self || !reply)
        co_return false;
    reply->deleteLater();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    co_return reply->error() == QNetworkReply::NoError && status.isValid() && status.toInt() == 200;
}

QCoro::Task<bool> ClientLauncher::launch()
{
    const LaunchOutcome outcome = co_await launchWithReason();
    co_return outcome.started;
}

QCoro::Task<LaunchOutcome> ClientLauncher::launchWithReason()
{
    if (isClientRunning())
        co_return LaunchOutcome{true, {}};
    if (!m_command.isValid()) {
        const QString reason = m_command.unavailableReason.isEmpty() ? QStringLiteral("no client command is configured")
                                                                     : m_command.unavailableReason;
        Log::line(QStringLiteral("Cannot start the poker client: ") + reason);
        co_return LaunchOutcome{false, reason};
    }
    const QString program = m_command.program;
    const QString found = program.contains(QLatin1Char('/')) ? (QFileInfo(program).isFile() ? program : QString())
                                                             : QStandardPaths::findExecutable(program);
    if (found.isEmpty())
        co_return LaunchOutcome{false, QStringLiteral("“%1” was not found").arg(program)};
    if (!QFileInfo(found).isExecutable())
        co_return LaunchOutcome{false, QStringLiteral("“%1” is not executable").arg(program)};
    QProcess process;
    process.setProgram(m_command.program);
    process.setArguments(QStringList(m_command.arguments)
                         << QString::fromLatin1(launchArgumentPrefix) + QString::number(m_port));
    // The client's output must never mix with ours (headless mode's stdout
    // carries JSON lines).
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    const bool started = process.startDetached(&pid);
    qCDebug(lcClient) << "launch" << m_command.program << (started ? "started" : "failed") << pid;
    if (!started)
        co_return LaunchOutcome{false, QStringLiteral("“%1” cannot be started: %2").arg(program, process.errorString())};

    // A command that ends at once (a wrong argument, a script that fails)
    // leaves nothing to wait for. A launcher that hands over to another
    // process and exits is fine: then the client runs or the port answers.
    QPointer<ClientLauncher> self(this);
    co_await OwnedWait::sleepFor(this, m_timings.launchGrace);
    if (!self)
        co_return LaunchOutcome{true, {}};
    const bool alive = isProcessAlive(pid);
    if (alive || isClientRunning())
        co_return LaunchOutcome{true, {}};
    const bool open = co_await isDebugPortOpen();
    if (open || !self)
        co_return LaunchOutcome{true, {}};
    co_return LaunchOutcome{false, QStringLiteral("“%1” exited at once").arg(program)};
}

// The tasks below outlive no launcher: each checks, after every wait, that
// the launcher is still there before it uses it again.

QCoro::Task<bool> ClientLauncher::waitForDebugPort(int seconds)
{
    QPointer<ClientLauncher> self(this);
    const QDeadlineTimer deadline{std::chrono::seconds(seconds)};
    while (self && !deadline.hasExpired()) {
        const bool open = co_await self->isDebugPortOpen();
        if (open)
            co_return true;
        if (!self)
            break;
        co_await OwnedWait::sleepFor(self, self->m_timings.portWaitStep);
    }
    co_return false;
}

QCoro::Task<> ClientLauncher::terminateAndWait()
{
    QPointer<ClientLauncher> self(this);
    for (const ProcessInfo &process : runningClients())
        ::kill(pid_t(process.pid), SIGTERM);
    const int pauses = m_timings.quitPauses;
    const auto pause = m_timings.quitPause;
    for (int i = 0; i < pauses; ++i) {
        if (!self || !self->isClientRunning())
            co_return;
        co_await OwnedWait::sleepFor(self, pause);
    }
}

QCoro::Task<bool> ClientLauncher::ensureClientRunning()
{
    QPointer<ClientLauncher> self(this);
    // Results are kept in locals: g++ 12 mishandles co_await inside
    // co_return and conditions.
    if (isClientRunning()) {
        const bool open = co_await isDebugPortOpen();
        co_return open;
    }
    const bool launched = co_await launch();
    if (!launched || !self)
        co_return false;
    const bool open = co_await self->waitForDebugPort(self->m_timings.portWaitSeconds);
    co_return open;
}
