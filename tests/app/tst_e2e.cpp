/*
 * Runs the built program as its own process beside a Chromium instance serving the table
 * simulator, and checks what the window shows. The browser starts once per test case. init() gives
 * each test function a fresh temporary home, environment, inspect socket and program process, and
 * cleanup() stops that process and closes every room page. The helpers read the program's object
 * tree as a JSON array over a local socket, drive the simulator's popups through a CDP client, and
 * poll the program's log and tree until a state appears or a time limit passes.
 */
#include "ReaderTestSupport.h"
#include "TestSupport.h"
#include "reader/CDPClient.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>

#include <csignal>

// The real program with its window on an X server (Xvfb), reading the
// table simulator in real Chromium; the test looks at the program through
// its object-tree socket.
class TestEndToEnd : public QObject {
    Q_OBJECT

    SimulatorBrowser browser;
    // One program per test function, with a home of its own: no function
    // depends on what another did.
    std::unique_ptr<QTemporaryDir> home;
    // Recreated in init() and reset in cleanup().
    std::unique_ptr<QProcess> program;
    // Made from the test's process ID and the test function name, so no two functions or
    // concurrent runs share a socket.
    QString socketName;

    // Returns an empty array when no connection is made within a second or when the bytes are not
    // a JSON array. init() waits on exactly that to know the program is up.
    QJsonArray tree()
    {
        QLocalSocket socket;
        socket.connectToServer(socketName);
        if (!socket.waitForConnected(1000))
            return {};
        QByteArray bytes;
        // Reads until the program closes the connection or a second passes with no data.
        while (socket.state() == QLocalSocket::ConnectedState && socket.waitForReadyRead(1000))
            bytes += socket.readAll();
        // Picks up bytes that arrived together with the disconnect, which the loop would otherwise
        // leave unread.
        bytes += socket.readAll();
        return QJsonDocument::fromJson(bytes).array();
    }

    // Returns the first object with this name, or an empty object when there is none; sectionShown
    // relies on that empty object.
    QJsonObject item(const QString &objectName)
    {
        for (const QJsonValue &value : tree())
            if (value.toObject().value("objectName").toString() == objectName)
                return value.toObject();
        return {};
    }

    // Matches the program's table key form, for example NLHE Ring|601.
    static QString tableKey(int room) { return QStringLiteral("NLHE Ring|%1").arg(room); }
    static QString tableURL(int room)
    {
        return SimulatorBrowser::pageURL(QStringLiteral("room_id=%1&game_id=1&blind=Blinds%200.5%2F1").arg(room));
    }

    // The table's rows by player name.
    QHash<QString, QJsonObject> rows(int room)
    {
        QHash<QString, QJsonObject> found;
        for (const QJsonValue &value : tree()) {
            const QJsonObject object = value.toObject();
            // Row objects are named with a suffix of "|" and the table key, for example ending in
            // |NLHE Ring|601. The map is keyed by player name.
            if (object.value("objectName").toString().endsWith(QLatin1Char('|') + tableKey(room)))
                found.insert(object.value("playerName").toString(), object);
        }
        return found;
    }

    bool sectionShown(int room) { return !item(QStringLiteral("section_") + tableKey(room)).isEmpty(); }
    // Visibility rather than existence, because the empty-state item can exist while hidden.
    bool emptyStateShown() { return item(QStringLiteral("emptyState")).value("effectivelyVisible").toBool(); }
    // The program's merged stdout and stderr, as set in init().
    QByteArray programLog() { return TestSupport::readFile(home->filePath(QStringLiteral("program.log"))); }

    std::optional<CDPTarget> pageOf(int room)
    {
        for (const CDPTarget &target : browser.pages())
            if (target.url.contains(QStringLiteral("room_id=%1").arg(room)))
                return target;
        return std::nullopt;
    }

    // Opens the room's page and connects to it once the simulator runs.
    std::shared_ptr<CDPClient> openRoom(int room)
    {
        // Opens a page only when no page for the room is open yet.
        if (!pageOf(room) && !browser.openPage(tableURL(room)))
            return nullptr;
        const auto target = pageOf(room);
        if (!target)
            return nullptr;
        auto client = std::make_shared<CDPClient>(QUrl(target->webSocketDebuggerUrl));
        client->connect();
        QElapsedTimer timer;
        timer.start();
        // Polls for up to ten seconds. The client is returned even if the simulator never became
        // ready, and later calls on it then fail.
        while (!simulatorReady(client) && timer.elapsed() < 10000)
            QTest::qWait(50);
        return client;
    }

    bool run(const std::shared_ptr<CDPClient> &client, const QString &expression)
    {
        const auto result = awaitTask(client->evaluate(expression));
        // True only when the evaluation finished and reported success.
        return result && result->ok();
    }

    bool simulatorReady(const std::shared_ptr<CDPClient> &client)
    {
        const auto result = awaitTask(client->evaluate(QStringLiteral("typeof sim === 'object'")));
        // True only when the page answered and the answer was boolean true.
        return result && result->ok() && result->value() && result->value()->toBool();
    }

    static QString popup(const QString &name, int id, int hands)
    {
        // The name goes between single quotes in the script, and hands is passed as a string.
        return QStringLiteral("sim.openRingPopup({name: '%1', id: %2, vpip: '27%', pfr: '14%', hands: '%3'})")
            .arg(name)
            .arg(id)
            .arg(hands);
    }

    // Shows an opponent's popup until the program has read it (its log
    // says so), then new figures: the second reading confirms the record.
    bool readTwice(const std::shared_ptr<CDPClient> &client, int room, const QString &name, int id, int hands)
    {
        // The log line the program writes once it holds a first reading of this name.
        const QByteArray staged = "'" + name.toUtf8() + "' staged";
        if (!run(client, popup(name, id, hands)))
            return false;
        QElapsedTimer timer;
        timer.start();
        while (!programLog().contains(staged) && timer.elapsed() < 5000)
            QTest::qWait(50);
        // The second popup carries hands + 1, so its figures differ from the first reading.
        if (!programLog().contains(staged) || !run(client, popup(name, id, hands + 1)))
            return false;
        timer.restart();
        // The row appears only after the confirming second reading, so this waits up to five
        // seconds for it.
        while (!rows(room).contains(name) && timer.elapsed() < 5000)
            QTest::qWait(50);
        return rows(room).contains(name);
    }

private Q_SLOTS:
    // Skips the whole test case when Chromium or an X display is missing, before any browser is
    // started.
    void initTestCase()
    {
        if (!QFileInfo(QStringLiteral("/usr/bin/chromium")).isExecutable())
            QSKIP("Chromium is not installed (tools/setup-debian.sh installs it)");
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X server (runs under xvfb-run)");
        // Starts on the lobby page, which cleanup() leaves open.
        QVERIFY(browser.start({SimulatorBrowser::pageURL(QStringLiteral("lobby=1"))}));
    }

    void init()
    {
        home = std::make_unique<QTemporaryDir>();
        program = std::make_unique<QProcess>();
        socketName = QStringLiteral("tarnwick-e2e-%1-%2")
                         .arg(QCoreApplication::applicationPid())
                         .arg(QString::fromLatin1(QTest::currentTestFunction()));
        const QString runtime = home->filePath(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        // Restricted to the owner, as XDG_RUNTIME_DIR is expected to be.
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // All config, data and runtime paths point into the temporary home, so settings and
        // records never carry over between functions.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home->filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home->filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        // Tells the program which socket name to serve its object tree on; tree() connects to the
        // same name.
        environment.insert(QStringLiteral("TARNWICK_INSPECT_SOCKET"), socketName);
        program->setProcessEnvironment(environment);
        program->setProcessChannelMode(QProcess::MergedChannels);
        // readTwice scans this file for the staged line.
        program->setStandardOutputFile(home->filePath(QStringLiteral("program.log")));
        // The program is pointed at the test browser's debugging port and at a data directory
        // inside the home.
        program->start(QStringLiteral(TARNWICK_BINARY),
                       {QStringLiteral("--no-launch"), QStringLiteral("--port"), QString::number(browser.port()),
                        QStringLiteral("--data-dir"), home->filePath(QStringLiteral("tarnwick"))});
        QVERIFY(program->waitForStarted(5000));
        // Up to ten seconds for the socket to answer with a non-empty tree.
        QTRY_VERIFY_WITH_TIMEOUT(!tree().isEmpty(), 10000);
    }

    void cleanup()
    {
        // A test may already have ended the program; it is then left alone.
        if (program && program->state() != QProcess::NotRunning) {
            ::kill(pid_t(program->processId()), SIGTERM);
            // SIGTERM first; a hard kill only if the program is still running after five seconds.
            if (!program->waitForFinished(5000))
                program->kill();
        }
        program.reset();
        // Only the lobby stays open for the next function.
        for (const CDPTarget &page : browser.pages())
            if (page.url.contains(QStringLiteral("room_id=")))
                browser.closePage(page.id);
    }

    void cleanupTestCase() { browser.stop(); }

    // Opponent A, then B, each read twice (the second reading stores a new
    // record): the section lists both with B's editor open.
    void readsTwoOpponentsAtOneTable()
    {
        auto client = openRoom(601);
        QVERIFY(client);
        QVERIFY(readTwice(client, 601, QStringLiteral("Alice"), 7001, 100));
        QVERIFY(readTwice(client, 601, QStringLiteral("Bruno"), 7002, 200));
        QVERIFY(sectionShown(601));
        // Polled, because the editor may open a moment after the row appears.
        QTRY_VERIFY_WITH_TIMEOUT(rows(601).value(QStringLiteral("Bruno")).value("isExpanded").toBool(), 3000);
        QVERIFY(!rows(601).value(QStringLiteral("Alice")).value("isExpanded").toBool());
        QVERIFY(!emptyStateShown());
        client->disconnect();
    }

    void closingThePageEmptiesTheSidebar()
    {
        auto client = openRoom(602);
        QVERIFY(client);
        QVERIFY(readTwice(client, 602, QStringLiteral("Carla"), 7003, 300));
        client->disconnect();
        // Closing the page is what the program must notice to drop the section.
        QVERIFY(browser.closePage(pageOf(602)->id));
        // Up to six seconds for the program to see the page gone and remove the section.
        QTRY_VERIFY_WITH_TIMEOUT(!sectionShown(602), 6000);
        QTRY_VERIFY_WITH_TIMEOUT(emptyStateShown(), 3000);
    }

    // Back at the same room, A is read again: A is active, B dimmed.
    void reopeningTheRoomShowsWhoIsBack()
    {
        auto client = openRoom(603);
        QVERIFY(client);
        QVERIFY(readTwice(client, 603, QStringLiteral("Dora"), 7004, 400));
        QVERIFY(readTwice(client, 603, QStringLiteral("Emil"), 7005, 500));
        client->disconnect();
        QVERIFY(browser.closePage(pageOf(603)->id));
        QTRY_VERIFY_WITH_TIMEOUT(!sectionShown(603), 6000);

        // The same room number gives the same table key, so the old records apply again.
        client = openRoom(603);
        QVERIFY(client);
        // A single popup rather than readTwice: Dora already has a record from the first visit,
        // and this reading makes her seating active again.
        QVERIFY(run(client, popup(QStringLiteral("Dora"), 7004, 402)));
        QTRY_VERIFY_WITH_TIMEOUT(sectionShown(603), 6000);
        // Emil keeps a row, now inactive, because his table has an active row again.
        QTRY_COMPARE_WITH_TIMEOUT(rows(603).size(), 2, 3000);
        // Emil's row is the inactive one (its collapsed card is the one dimmed).
        QCOMPARE(rows(603).value(QStringLiteral("Dora")).value("isActive").toBool(), true);
        QCOMPARE(rows(603).value(QStringLiteral("Emil")).value("isActive").toBool(), false);
        QVERIFY(rows(603).value(QStringLiteral("Dora")).value("isExpanded").toBool());
        client->disconnect();
    }

    // After this, cleanup() finds the process not running and sends nothing.
    void sigtermEndsWithStatusZero()
    {
        ::kill(pid_t(program->processId()), SIGTERM);
        QVERIFY(program->waitForFinished(5000));
        QCOMPARE(program->exitStatus(), QProcess::NormalExit);
        QCOMPARE(program->exitCode(), 0);
    }
};

TARNWICK_TEST_MAIN(TestEndToEnd)
#include "tst_e2e.moc"
