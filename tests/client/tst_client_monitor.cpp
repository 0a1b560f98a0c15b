// The monitor's rules with a process table and a DevTools endpoint the test
// controls: a fake process list and a local HTTP server.
#include "TestSupport.h"

#include "client/CWGMonitor.h"

#include <QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QHttpServer>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>

namespace {
// Builds a ProcessInfo from its pid, its parent's pid, the executable path (read as Latin-1) and
// the argument list, in that order, so the data rows below stay one line per process.
ProcessInfo process(qint64 pid, qint64 parent, const char *exe, QStringList args)
{
    return ProcessInfo{pid, parent, QString::fromLatin1(exe), args};
}

// The profile argument that tells the test's client apart from any other browser: clientCommand,
// clientRuns and the data rows all use this exact string, so a row without it stands for the
// user's own browser.
const QString marker = QStringLiteral("--user-data-dir=/tmp/tarnwick-client");

ClientCommand clientCommand()
{
    // Parses the program path followed by the marker as one command line; the second argument
    // gives the executable name that a process must have to count as the client.
    return ClientCommand::fromCommandLine(QStringLiteral("/usr/bin/chromium ") + marker, QStringLiteral("chromium"));
}

// A port nothing listens on.
quint16 closedPort()
{
    // Binding to port 0 lets the system choose a free port; the probe server closes when it goes
    // out of scope on return, so the number it reports has no listener behind it.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

ClientTimings fastTimings()
{
    // Every wait is cut to milliseconds so that the tests' 1–3 s timeouts are far above them;
    // tests that need one wait to be very long or very short override just that field.
    ClientTimings t;
    t.probeTimeout = std::chrono::milliseconds(200);
    t.portWaitStep = std::chrono::milliseconds(20);
    t.portWaitSeconds = 1;
    t.quitPause = std::chrono::milliseconds(10);
    t.pollInterval = std::chrono::milliseconds(150);
    t.launchProbes = 5;
    t.launchProbePause = std::chrono::milliseconds(20);
    t.watchInterval = std::chrono::milliseconds(50);
    return t;
}
} // namespace

// Drives ProcessTable, ClientCommand, ProcessWatcher, ClientLauncher and CWGMonitor against a
// process list the test rewrites at will (m_processes) and a DevTools endpoint it opens and closes
// (m_devtools).
class TestClientMonitor : public QObject {
    Q_OBJECT

    QList<ProcessInfo> m_processes;
    ProcessSource source()
    {
        // The lambda captures this and reads m_processes on each call, so a test changes what the
        // code under test sees by reassigning the list between checks; it must not be called after
        // the fixture is gone.
        return [this] { return m_processes; };
    }
    // One top-level client process, pid 4242 with parent 1, carrying the marker; 4242 is the pid
    // the termination signal is checked against.
    void clientRuns() { m_processes = {process(4242, 1, "/usr/lib/chromium/chromium", {QStringLiteral("chromium"), marker})}; }
    void clientQuits() { m_processes.clear(); }

    // An endpoint that answers the probe with 200.
    std::unique_ptr<QHttpServer> m_devtools;
    quint16 openPort()
    {
        // Replaces any earlier server, and destroying that server closes its port; only
        // /json/version is routed, answering with a small JSON body.
        m_devtools = std::make_unique<QHttpServer>();
        m_devtools->route(QStringLiteral("/json/version"), [] { return QStringLiteral("{\"Browser\":\"sim\"}"); });
        // Port 0 lets the system choose; the port actually bound is returned for the launcher to
        // probe.
        return m_devtools->listen(QHostAddress::LocalHost, 0);
    }

private Q_SLOTS:
    void init()
    {
        // Each test starts with no client process and no endpoint, so the first poll of any
        // monitor sees an offline client unless the test sets one up.
        m_processes.clear();
        m_devtools.reset();
    }

    // Each row gives a process list and the pids expected from topProcesses, in order.
    void recognisesOnlyTheClientsTopProcess_data()
    {
        QTest::addColumn<QList<ProcessInfo>>("processes");
        QTest::addColumn<QList<qint64>>("top");
        const QStringList withMarker{QStringLiteral("chromium"), marker};
        const QStringList withoutMarker{QStringLiteral("chromium"), QStringLiteral("--user-data-dir=/home/u/.config/chromium")};

        QTest::newRow("the client") << QList<ProcessInfo>{process(10, 1, "/usr/lib/chromium/chromium", withMarker)} << QList<qint64>{10};
        QTest::newRow("the user's own browser")
            << QList<ProcessInfo>{process(10, 1, "/usr/lib/chromium/chromium", withoutMarker)} << QList<qint64>{};
        QTest::newRow("another program with the marker")
            << QList<ProcessInfo>{process(10, 1, "/usr/bin/python3", withMarker)} << QList<qint64>{};
        // Pid 10's parent is bash (pid 7), which is not a client process even though it carries
        // the marker, so 10 counts as a top process; 11 and 12 have client parents and are
        // dropped, and bash is dropped for its executable.
        QTest::newRow("helpers of the client are not top processes")
            << QList<ProcessInfo>{process(10, 7, "/usr/lib/chromium/chromium", withMarker),
                                  process(11, 10, "/usr/lib/chromium/chromium", withMarker),
                                  process(12, 11, "/usr/lib/chromium/chromium", withMarker),
                                  process(7, 1, "/bin/bash", withMarker)}
            << QList<qint64>{10};
        // Two top processes are both kept, in the order of the list: 10, then 20.
        QTest::newRow("two instances") << QList<ProcessInfo>{process(10, 1, "/usr/lib/chromium/chromium", withMarker),
                                                             process(20, 1, "/usr/lib/chromium/chromium", withMarker)}
                                       << QList<qint64>{10, 20};
    }

    void recognisesOnlyTheClientsTopProcess()
    {
        QFETCH(QList<ProcessInfo>, processes);
        QFETCH(QList<qint64>, top);
        QList<qint64> pids;
        // Only pids are compared, so the check covers which processes are picked and their order.
        for (const ProcessInfo &p : clientCommand().topProcesses(processes))
            pids.append(p.pid);
        QCOMPARE(pids, top);
    }

    void readsTheProcessTable()
    {
        // A temporary directory laid out like /proc stands in for the process table.
        QTemporaryDir proc;
        // Makes one entry: a directory named after the pid, an exe symbolic link to the given
        // path, and stat and cmdline files with the given bytes.
        auto makeProcess = [&](const char *pid, const char *exe, const QByteArray &stat, const QByteArray &cmdline) {
            const QString dir = proc.filePath(QString::fromLatin1(pid));
            QDir().mkpath(dir);
            QFile::link(QString::fromLatin1(exe), dir + QStringLiteral("/exe"));
            TestSupport::writeFile(dir + QStringLiteral("/stat"), stat);
            TestSupport::writeFile(dir + QStringLiteral("/cmdline"), cmdline);
        };
        // The command name in stat holds spaces and nested parentheses, yet the expected parent is
        // 17, so the reader must not stop at the first ')'. The cmdline length is passed
        // explicitly because the literal holds NULs: 8 + 1 + 10 + 1 = 20 bytes, and "--flag=a b"
        // must stay one argument despite its space.
        makeProcess("321", "/usr/lib/chromium/chromium", "321 (chrom (x) ium) S 17 321 0", QByteArray("chromium\0--flag=a b\0", 20));
        // A directory whose name is not a number.
        makeProcess("kthreadd", "/nope", "2 (kthreadd) S 0", QByteArray());
        QDir().mkpath(proc.filePath(QStringLiteral("5"))); // no exe link: a kernel thread
        makeProcess("400", "/usr/bin/bash", "400 (bash) S 1", QByteArray("bash\0", 5));
        // Only 321 and 400 are counted, so both the non-numeric directory and the one without an
        // exe link are skipped.
        QCOMPARE(ProcessTable(proc.path()).snapshot().size(), 2);
        // With an executable name given, only processes whose executable has that name are
        // returned: bash is left out.
        const QList<ProcessInfo> table = ProcessTable(proc.path()).snapshot(QStringLiteral("chromium"));
        QCOMPARE(table.size(), 1);
        QCOMPARE(table.first(), process(321, 17, "/usr/lib/chromium/chromium", {QStringLiteral("chromium"), QStringLiteral("--flag=a b")}));
        // The real table has this very process in it.
        bool foundSelf = false;
        // A default ProcessTable reads the real system table, which must include the test process
        // itself.
        for (const ProcessInfo &p : ProcessTable().snapshot())
            foundSelf |= p.pid == QCoreApplication::applicationPid();
        QVERIFY(foundSelf);
    }

    void configuredFromTheEnvironment()
    {
        // The quoted path holds a space, so it must come through as one program rather than being
        // split at the space.
        qputenv(ClientCommand::commandVariable, "\"/opt/my client/run\" --user-data-dir=/tmp/p --x");
        const ClientCommand command = ClientCommand::configured();
        // Unset at once so that no later test picks the command up from the environment.
        qunsetenv(ClientCommand::commandVariable);
        QCOMPARE(command.program, QStringLiteral("/opt/my client/run"));
        QCOMPARE(command.arguments, (QStringList{QStringLiteral("--user-data-dir=/tmp/p"), QStringLiteral("--x")}));
        // The executable name is the file name of the program, and the marker is the
        // --user-data-dir argument taken from the arguments.
        QCOMPARE(command.executableName, QStringLiteral("run"));
        QCOMPARE(command.marker, QStringLiteral("--user-data-dir=/tmp/p"));

    }

    // Without a configured command the client is the simulator installed
    // beside the program (share/tarnwick/simulator, seen from bin/), never
    // one in the checkout the program was built from; without it, there is
    // no command and the launcher says why.
    void defaultClientIsTheSimulatorBesideTheProgram()
    {
        QTemporaryDir prefix;
        const QString bin = prefix.filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(bin));

        // With an empty prefix there is no simulator to fall back to, so the command is invalid
        // and its reason must name the path that was looked for.
        const ClientCommand none = ClientCommand::configured(bin);
        QVERIFY(!none.isValid());
        const QString expected = prefix.filePath(QStringLiteral("share/tarnwick/simulator/start-simulator.sh"));
        // The simulator is expected one level above bin/, under share/tarnwick/simulator.
        QCOMPARE(ClientCommand::simulatorPath(bin), expected);
        QVERIFY2(none.unavailableReason.contains(expected), qPrintable(none.unavailableReason));
        {
            // LogCapture collects the log lines for this scope, which the check below counts:
            // exactly one line is written.
            TestSupport::LogCapture log;
            ClientLauncher launcher(none, closedPort(), source(), fastTimings());
            // A launch with an invalid command returns false without starting anything.
            QVERIFY(!QCoro::waitFor(launcher.launch()));
            QCOMPARE(log.lines.size(), 1);
            QVERIFY2(log.lines.first().startsWith(QLatin1String("Cannot start the poker client: no client command is configured")),
                     qPrintable(log.lines.first()));
        }

        QVERIFY(QDir().mkpath(QFileInfo(expected).absolutePath()));
        TestSupport::writeFile(expected, "#!/bin/sh\n");
        // The script must be executable by its owner before configured() accepts it.
        QVERIFY(QFile(expected).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const ClientCommand simulator = ClientCommand::configured(bin);
        QVERIFY(simulator.isValid());
        QCOMPARE(simulator.program, expected);
        // With the simulator as the client, the executable name to look for is chromium rather
        // than the script's name, and the marker is a --user-data-dir argument.
        QCOMPARE(simulator.executableName, QStringLiteral("chromium"));
        QVERIFY(simulator.marker.startsWith(QLatin1String("--user-data-dir=")));
        QVERIFY(simulator.unavailableReason.isEmpty());
    }

    void watcherReportsLaunchesAndTerminations()
    {
        // The interval is long enough that the timer never fires during the test; check() is
        // called directly to control each step.
        ProcessWatcher watcher(clientCommand(), source(), std::chrono::milliseconds(1000));
        QSignalSpy launched(&watcher, &ProcessWatcher::clientLaunched);
        QSignalSpy terminated(&watcher, &ProcessWatcher::clientTerminated);
        clientRuns();
        watcher.start(); // what runs at the start is the baseline
        // A client already running when the watcher starts is part of the baseline, not a launch.
        watcher.check();
        QCOMPARE(launched.size(), 0);
        clientQuits();
        watcher.check();
        QCOMPARE(terminated.size(), 1);
        // The signal carries the pid of the process that went away: 4242 from clientRuns.
        QCOMPARE(terminated.first().first().toLongLong(), 4242);
        m_processes = {process(99, 1, "/usr/lib/chromium/chromium", {QStringLiteral("chromium")})}; // not ours
        watcher.check();
        QCOMPARE(launched.size(), 0);
        // A client with the marker appearing after it was gone is a new launch: exactly one
        // signal.
        clientRuns();
        watcher.check();
        QCOMPARE(launched.size(), 1);
    }

    void startTwiceKeepsOneLoopAndOneWatcher()
    {
        ClientLauncher launcher(clientCommand(), closedPort(), source(), fastTimings());
        CWGMonitor monitor(&launcher);
        // A second start must not add a second poll loop or a second watcher child.
        monitor.start();
        monitor.start();
        QCOMPARE(monitor.pollLoopCount(), 1);
        QVERIFY(monitor.watcher()->isRunning());
        QCOMPARE(monitor.findChildren<ProcessWatcher *>().size(), 1);
    }

    void pollClassifiesTheClient()
    {
        // Client running with nothing listening on its port: the poll classifies it as noFlag.
        ClientLauncher launcher(clientCommand(), closedPort(), source(), fastTimings());
        CWGMonitor monitor(&launcher);
        clientRuns();
        monitor.start();
        QTRY_COMPARE_WITH_TIMEOUT(monitor.state(), CWGMonitor::State::noFlag, 1000);

        // m_processes still holds the running client from above; with an answering port, the same
        // situation is ready.
        ClientLauncher open(clientCommand(), openPort(), source(), fastTimings());
        CWGMonitor readyMonitor(&open);
        readyMonitor.start();
        QTRY_COMPARE_WITH_TIMEOUT(readyMonitor.state(), CWGMonitor::State::ready, 1000);
    }

    void launchNotificationAttachesThenSettles()
    {
        // The port opens with the client (an answering port alone is a
        // ready client).
        const quint16 port = openPort();
        // Destroying the server closes the port but keeps its number, so the client can be made to
        // open that exact port later.
        m_devtools.reset();
        ClientTimings timings = fastTimings();
        // With an hour between polls, only the first poll runs; every later change must come from
        // the watcher's launch and termination notifications.
        timings.pollInterval = std::chrono::hours(1); // only notifications move the state here
        ClientLauncher launcher(clientCommand(), port, source(), timings);
        CWGMonitor monitor(&launcher);
        QSignalSpy changes(&monitor, &CWGMonitor::stateChanged);
        monitor.start();
        QTest::qWait(300); // let the first poll (client not running) finish
        QCOMPARE(monitor.state(), CWGMonitor::State::offline);
        m_devtools = std::make_unique<QHttpServer>();
        m_devtools->route(QStringLiteral("/json/version"), [] { return QStringLiteral("{\"Browser\":\"sim\"}"); });
        // Listening on the same port number must succeed for the launcher's probes to reach it.
        QCOMPARE(m_devtools->listen(QHostAddress::LocalHost, port), port);
        clientRuns();
        QTRY_COMPARE_WITH_TIMEOUT(monitor.state(), CWGMonitor::State::ready, 2000);
        // The first recorded change must be attaching, so the first poll (client not running) left
        // no stateChanged before the launch was handled.
        QCOMPARE(changes.first().first().value<CWGMonitor::State>(), CWGMonitor::State::attaching);

        // Without the port, the probes run out and the client has no flag.
        clientQuits();
        // The poll is an hour away, so offline here comes from the termination notification.
        QTRY_COMPARE_WITH_TIMEOUT(monitor.state(), CWGMonitor::State::offline, 1000);
        m_devtools.reset();
        changes.clear();
        clientRuns();
        // Nothing answers now, so the five launch probes run out and the client settles as noFlag,
        // passing through attaching first.
        QTRY_COMPARE_WITH_TIMEOUT(monitor.state(), CWGMonitor::State::noFlag, 3000);
        QCOMPARE(changes.first().first().value<CWGMonitor::State>(), CWGMonitor::State::attaching);
    }

    void attachingIsLeftAloneByThePoll()
    {
        ClientTimings timings = fastTimings();
        // With 1000 probes the launch handling is still probing when the wait below ends.
        timings.launchProbes = 1000; // the launch handling keeps probing a silent port
        ClientLauncher launcher(clientCommand(), closedPort(), source(), timings);
        CWGMonitor monitor(&launcher);
        monitor.start();
        clientRuns();
        QTRY_COMPARE_WITH_TIMEOUT(monitor.state(), CWGMonitor::State::attaching, 1000);
        // Several poll intervals pass: the poll must neither probe nor reclassify.
        QTest::qWait(3 * int(timings.pollInterval.count()));
        QCOMPARE(monitor.state(), CWGMonitor::State::attaching);
    }

    void terminationGivesOfflineBeforeThePoll()
    {
        ClientTimings timings = fastTimings();
        // Polls are an hour apart, so after the first one only the termination notification can
        // make the state offline.
        timings.pollInterval = std::chrono::hours(1);
        ClientLauncher launcher(clientCommand(), openPort(), source(), timings);
        CWGMonitor monitor(&launcher);
        clientRuns();
        monitor.start();
        QTRY_COMPARE_WITH_TIMEOUT(monitor.state(), CWGMonitor::State::ready, 1000);
        clientQuits();
        QTRY_COMPARE_WITH_TIMEOUT(monitor.state(), CWGMonitor::State::offline, 1000);
    }

    void restartWithACommandThatDoesNotExistEndsOffline()
    {
        // The program path does not exist, so restart cannot start it.
        ClientLauncher launcher(ClientCommand::fromCommandLine(QStringLiteral("/nonexistent/tarnwick-client ") + marker),
                                closedPort(), source(), fastTimings());
        CWGMonitor monitor(&launcher);
        QSignalSpy changes(&monitor, &CWGMonitor::stateChanged);
        monitor.restart();
        QTRY_COMPARE_WITH_TIMEOUT(monitor.state(), CWGMonitor::State::offline, 2000);
        // Restart first shows attaching, then falls to offline when the start fails.
        QCOMPARE(changes.first().first().value<CWGMonitor::State>(), CWGMonitor::State::attaching);
    }

    // A port that answers is a readable client whoever started it: the
    // poll says ready with no client process of ours, and the start-up
    // step starts nothing (its command could not even start).
    void answeringPortIsReadyWhoeverStartedIt()
    {
        // The port answers before anything is launched, and the command could not start anyway.
        const quint16 port = openPort();
        ClientLauncher launcher(ClientCommand::fromCommandLine(QStringLiteral("/nonexistent/tarnwick-client ") + marker),
                                port, source(), fastTimings());
        CWGMonitor monitor(&launcher);
        QSignalSpy launched(&monitor, &CWGMonitor::launched);
        // ensureClientRunning succeeds without launching: no error and no launched signal.
        QVERIFY(QCoro::waitFor(monitor.ensureClientRunning()));
        QCOMPARE(monitor.state(), CWGMonitor::State::ready);
        QCOMPARE(monitor.launchError(), QString());
        QCOMPARE(launched.size(), 0);

        // m_processes is empty (from init), so this monitor sees an answering port and no client
        // process, and still reports ready.
        ClientLauncher polled(clientCommand(), port, source(), fastTimings());
        CWGMonitor pollMonitor(&polled);
        pollMonitor.start();
        QTRY_COMPARE_WITH_TIMEOUT(pollMonitor.state(), CWGMonitor::State::ready, 1000);
        // The port closes and no client of ours runs: offline.
        m_devtools.reset();
        QTRY_COMPARE_WITH_TIMEOUT(pollMonitor.state(), CWGMonitor::State::offline, 2000);
    }

    // A command that cannot start says why, at warning level, and the
    // state is offline; a later start that works clears the reason.
    void commandThatCannotStartSaysWhy_data()
    {
        // Each row gives the program and the exact reason expected from the launcher.
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("reason");
        // The reasons use typographic quotes around the program name; the expected text must match
        // them character for character.
        QTest::newRow("missing") << QStringLiteral("/nonexistent/tarnwick-client") << QStringLiteral("“/nonexistent/tarnwick-client” was not found");
        QTest::newRow("not on the path") << QStringLiteral("tarnwick-no-such-client") << QStringLiteral("“tarnwick-no-such-client” was not found");
        // "@plain" is a placeholder; the test body replaces it with a real file that has no
        // execute permission.
        QTest::newRow("not executable") << QStringLiteral("@plain") << QStringLiteral("“@plain” is not executable");
        QTest::newRow("exits at once") << QStringLiteral("/bin/false") << QStringLiteral("“/bin/false” exited at once");
    }

    void commandThatCannotStartSaysWhy()
    {
        QFETCH(QString, program);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        // The file is written in this test's temporary directory without setting permissions, and
        // the placeholder is replaced in both the program and the expected reason.
        if (program == QStringLiteral("@plain")) {
            const QString plain = dir.filePath(QStringLiteral("client"));
            TestSupport::writeFile(plain, "#!/bin/sh\n");
            reason.replace(program, plain);
            program = plain;
        }
        // The executable name is given explicitly as chromium, so clientRuns later counts as this
        // launcher's client.
        ClientLauncher launcher(ClientCommand::fromCommandLine(program + QLatin1Char(' ') + marker, QStringLiteral("chromium")),
                                closedPort(), source(), fastTimings());
        CWGMonitor monitor(&launcher);
        QSignalSpy launched(&monitor, &CWGMonitor::launched);
        // The reason is escaped because it holds a file path, which may contain characters that
        // have a meaning in a regular expression.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^The poker client cannot start: ")
                                                              + QRegularExpression::escape(reason)));
        // Even /bin/false, which does start and then exits, must end false, offline and without a
        // launched signal.
        QVERIFY(!QCoro::waitFor(monitor.ensureClientRunning()));
        QCOMPARE(monitor.state(), CWGMonitor::State::offline);
        QCOMPARE(monitor.launchError(), reason);
        QCOMPARE(launched.size(), 0);

        // The same through a restart; a client seen later clears it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^The poker client cannot start: ")));
        QCoro::waitFor(monitor.restartTask());
        QCOMPARE(monitor.launchError(), reason);
        clientRuns();
        monitor.start();
        // A running client seen by the poll clears the earlier launch error.
        QTRY_COMPARE_WITH_TIMEOUT(monitor.state(), CWGMonitor::State::noFlag, 1000);
        QCOMPARE(monitor.launchError(), QString());
    }

    // A client started at start-up is reported once its wait for the port
    // is over, so that the window can come back to the front.
    void startedClientIsReported()
    {
        // A client that runs a while, whatever its arguments.
        QTemporaryDir dir;
        const QString client = dir.filePath(QStringLiteral("client"));
        // The script ignores its arguments and never opens a port; it only stays alive for 3 s,
        // longer than the port wait.
        TestSupport::writeFile(client, "#!/bin/sh\nsleep 3\n");
        QVERIFY(QFile::setPermissions(client, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        ClientLauncher launcher(ClientCommand::fromCommandLine(client + QLatin1Char(' ') + marker), closedPort(),
                                source(), fastTimings());
        CWGMonitor monitor(&launcher);
        QSignalSpy launched(&monitor, &CWGMonitor::launched);
        // The call fails because the port never answers, yet the client did start, so launched
        // fires once and no launch error is set.
        QVERIFY(!QCoro::waitFor(monitor.ensureClientRunning())); // it never opens a port
        QCOMPARE(launched.size(), 1);
        QCOMPARE(monitor.launchError(), QString());
    }

    // A probe waiting for an endpoint that never answers, and a wait for the
    // port between probes, both end when their launcher is destroyed, and
    // report a closed port: nothing stays suspended on a launcher that is gone.
    void waitsEndWhenTheLauncherGoesAway()
    {
        // The server accepts connections but never answers, so both the probe and the port wait
        // stay suspended.
        QTcpServer silent;
        silent.listen(QHostAddress::LocalHost, 0);
        ClientTimings timings = fastTimings();
        // Hour-long timeouts make destroying the launcher the only thing that can end the two
        // waits.
        timings.probeTimeout = std::chrono::hours(1);
        timings.portWaitStep = std::chrono::hours(1);
        // Allocated on the heap so the test can destroy it while both waits are pending.
        auto *launcher = new ClientLauncher(clientCommand(), silent.serverPort(), source(), timings);
        // The object the two callbacks belong to; it outlives the launcher.
        QObject context;
        std::optional<bool> probed;
        std::optional<bool> waited;
        QCoro::connect(launcher->isDebugPortOpen(), &context, [&](bool open) { probed = open; });
        QCoro::connect(launcher->waitForDebugPort(3600), &context, [&](bool open) { waited = open; });
        // The server holds one socket child per accepted connection, so two children means both
        // waits have reached the server.
        QTRY_COMPARE(silent.findChildren<QTcpSocket *>().size(), 2);
        QVERIFY(!probed && !waited);
        delete launcher;
        // The checks follow the delete with no event loop run in between, so both results must
        // already be delivered, and both are false.
        QCOMPARE(probed, std::optional<bool>(false));
        QCOMPARE(waited, std::optional<bool>(false));
    }
};

TARNWICK_TEST_MAIN(TestClientMonitor)
#include "tst_client_monitor.moc"
