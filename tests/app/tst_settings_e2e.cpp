/*
 * Runs the built program as a separate process under an X server and a session bus. It reads the
 * program's state through a local socket that the program serves when TARNWICK_INSPECT_SOCKET is
 * set. It presses, toggles and reads controls by running an accessibility helper script.
 * initTestCase builds one environment, with private config, data and runtime directories under a
 * temporary home, and marks the first-run sheets as seen. Every test then calls start() and stop()
 * on the same QProcess. The home and the settings file outlive each test function, so a test
 * starts with whatever settings the earlier tests left.
 */
#include "TestSupport.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

#include <csignal>
#include <optional>

// The real program under Xvfb, driven through the accessibility interface
// as a screen reader would: the settings panel's "keep on top" switch puts
// the window above the others, and the next start keeps it there.
class TestSettingsEndToEnd : public QObject {
    Q_OBJECT

    QTemporaryDir home;
    // One program at a time: start() reuses this process object, so a test must stop() one run
    // before it starts the next.
    QProcess program;
    // Name of the local socket on which the program serves its object tree. It reaches the program
    // through TARNWICK_INSPECT_SOCKET.
    QString socketName;
    // Filled once by initTestCase and given both to the program and to every helper process, so
    // both see the same display, bus and XDG directories.
    QProcessEnvironment environment;

    // Takes a fresh snapshot of the program's objects as a JSON array, over a new connection on
    // each call. The array is empty when the program does not accept within a second, or when what
    // it sends does not parse as JSON.
    QJsonArray tree()
    {
        QLocalSocket socket;
        socket.connectToServer(socketName);
        if (!socket.waitForConnected(1000))
            return {};
        QByteArray bytes;
        // Reads until the program closes the connection or a second passes with no data. The
        // readAll after the loop picks up bytes that arrived together with the close.
        while (socket.state() == QLocalSocket::ConnectedState && socket.waitForReadyRead(1000))
            bytes += socket.readAll();
        bytes += socket.readAll();
        return QJsonDocument::fromJson(bytes).array();
    }

    // Returns the first entry whose objectName matches, or an empty object when none does. start()
    // takes the empty object to mean the program is not ready yet.
    QJsonObject item(const QString &objectName)
    {
        for (const QJsonValue &value : tree())
            if (value.toObject().value("objectName").toString() == objectName)
                return value.toObject();
        return {};
    }

    // Also false when the main window is missing from the tree, since a missing value converts to
    // false.
    bool staysOnTop() { return item(QStringLiteral("main")).value("staysOnTop").toBool(); }

    QRect frame()
    {
        const QJsonArray f = item(QStringLiteral("main")).value("frame").toArray();
        // The frame arrives as [x, y, width, height]. Any other shape gives a null QRect, which
        // then fails every comparison with a real frame.
        return f.size() == 4 ? QRect(f[0].toInt(), f[1].toInt(), f[2].toInt(), f[3].toInt()) : QRect();
    }

    // The program's settings file.
    QString settingsFile() const
    {
        // The same path the program reads under the XDG_CONFIG_HOME set in initTestCase, so a
        // QSettings opened on it here sees and changes the program's own settings.
        return environment.value(QStringLiteral("XDG_CONFIG_HOME")) + QStringLiteral("/Tarnwick/Tarnwick.conf");
    }

    // Runs the accessibility helper (with the system Python, which has
    // Debian's pyatspi): its output, or nothing when it failed.
    std::optional<QString> control(const QString &name, const QString &action)
    {
        QProcess helper;
        helper.setProcessEnvironment(environment);
        // The arguments are the helper script, the application name to find, the control's
        // accessible name, the action, and a last argument passed as it stands. The actions used
        // here are press, toggle, state, text and set=value.
        helper.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(TARNWICK_ATSPI_HELPER), QStringLiteral("Tarnwick"), name,
                                                  action, QStringLiteral("15")});
        // A helper that has not finished after 30 seconds, or that exits nonzero, counts as
        // failed. Its stderr goes to the test's output so the cause shows in the log.
        if (!helper.waitForFinished(30000) || helper.exitCode() != 0) {
            qWarning().noquote() << "accessibility helper:" << helper.readAllStandardError();
            return std::nullopt;
        }
        return QString::fromUtf8(helper.readAllStandardOutput()).trimmed();
    }

    bool start()
    {
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::MergedChannels);
        // Output and errors are merged and appended to one log under the temporary home, so the
        // runs of every test end up in one file.
        program.setStandardOutputFile(home.filePath(QStringLiteral("program.log")), QIODevice::Append);
        program.start(QStringLiteral(TARNWICK_BINARY),
                      {QStringLiteral("--no-launch"), QStringLiteral("--port"), QStringLiteral("1"),
                       QStringLiteral("--data-dir"), home.filePath(QStringLiteral("tarnwick"))});
        if (!program.waitForStarted(5000))
            return false;
        // The program counts as up once the inspect socket lists the window named main. This is
        // polled for up to 15 seconds.
        return QTest::qWaitFor([this] { return !item(QStringLiteral("main")).isEmpty(); }, 15000);
    }

    bool stop()
    {
        ::kill(pid_t(program.processId()), SIGTERM);
        return program.waitForFinished(10000) && program.exitCode() == 0;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X server (runs under xvfb-run)");
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("needs a session bus for the accessibility interface (runs under dbus-run-session)");

        // Putting the test process's ID in the name keeps this socket apart from the socket of
        // another run of this test.
        socketName = QStringLiteral("tarnwick-settings-e2e-%1").arg(QCoreApplication::applicationPid());
        const QString runtime = home.filePath(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        // The runtime directory is made owner-only (read, write and search for the owner alone),
        // the mode the XDG base-directory rules ask of it.
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QString config = home.filePath(QStringLiteral("config"));
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        // Config and data go under the temporary home, so the program neither reads nor changes
        // the user's real settings or player data.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("TARNWICK_INSPECT_SOCKET"), socketName);

        // Past the first-run sheets.
        QSettings settings(settingsFile(), QSettings::IniFormat);
        // Written before the first start, at the path and under the keys the program reads, so no
        // test has to get past the welcome and consent sheets.
        settings.setValue(QStringLiteral("tarnwick.welcome.shown"), true);
        settings.setValue(QStringLiteral("tarnwick.consent.shown"), true);
        // Writes to disk now, before any program is started.
        settings.sync();
    }

    // Each test starts the program and stops it; a failed one leaves it
    // running.
    void cleanup()
    {
        // Ends a program that a failed check left running, first with SIGTERM and then, after 5
        // seconds, with a kill. Without this, the next test's start() would find the process
        // object busy.
        if (program.state() != QProcess::NotRunning) {
            ::kill(pid_t(program.processId()), SIGTERM);
            if (!program.waitForFinished(5000))
                program.kill();
        }
    }

    void cleanupTestCase()
    {
        if (program.state() != QProcess::NotRunning) {
            ::kill(pid_t(program.processId()), SIGTERM);
            if (!program.waitForFinished(5000))
                program.kill();
        }
    }

    void keepOnTopFromSettingsPersists()
    {
        QVERIFY(start());
        // The window starts not on top; this holds as long as no earlier run in this home left the
        // switch on.
        QVERIFY(!staysOnTop());
        // Opening the settings panel is what puts the switch into the accessibility tree.
        QVERIFY(control(QStringLiteral("settings"), QStringLiteral("press")).has_value());
        QCOMPARE(control(QStringLiteral("keep on top"), QStringLiteral("state")).value_or(QString()), QStringLiteral("unchecked"));
        QVERIFY(control(QStringLiteral("keep on top"), QStringLiteral("toggle")).has_value());
        // The switch reaches the window's state asynchronously, so the check polls for up to 5
        // seconds.
        QTRY_VERIFY_WITH_TIMEOUT(staysOnTop(), 5000);
        QCOMPARE(control(QStringLiteral("keep on top"), QStringLiteral("state")).value_or(QString()), QStringLiteral("checked"));
        QVERIFY(stop());

        // A second start in the same home: the setting written by the first run must put the
        // window on top before anything is pressed.
        QVERIFY(start());
        QVERIFY(staysOnTop());
        QVERIFY(control(QStringLiteral("settings"), QStringLiteral("press")).has_value());
        QCOMPARE(control(QStringLiteral("keep on top"), QStringLiteral("state")).value_or(QString()), QStringLiteral("checked"));
        // And off again, through the switch's press.
        QVERIFY(control(QStringLiteral("keep on top"), QStringLiteral("toggle")).has_value());
        // The switch is left off, so later tests in this class start with the window not on top.
        QTRY_VERIFY_WITH_TIMEOUT(!staysOnTop(), 5000);
        QVERIFY(stop());
    }

    // The export asks through the platform's save dialog, with the file's
    // name filled in; the line under the button tells what was written.
    void exportThroughTheSaveDialog()
    {
        QVERIFY(start());
        QVERIFY(control(QStringLiteral("settings"), QStringLiteral("press")).has_value());
        QVERIFY(control(QStringLiteral("export data"), QStringLiteral("press")).has_value());
        // This only checks that a control with the dialog's title exists, meaning the save dialog
        // is up.
        QVERIFY(control(QStringLiteral("Export Tarnwick Data"), QStringLiteral("state")).has_value());
        // The name expected is tarnwick- followed by today's local date as yyyy-MM-dd and .json,
        // for example tarnwick-2025-03-14.json.
        const QString name = QStringLiteral("tarnwick-%1.json").arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
        QCOMPARE(control(QStringLiteral("File name:"), QStringLiteral("text")).value_or(QString()), name);

        // Cancelled: nothing written, the hint stays.
        QVERIFY(control(QStringLiteral("Cancel"), QStringLiteral("press")).has_value());
        const QString hint = QStringLiteral("writes a JSON snapshot of all players, notes, phrase tags, and flags");
        // The text shown under the export button.
        QTRY_COMPARE_WITH_TIMEOUT(item(QStringLiteral("exportMessage")).value("text").toString(), hint, 5000);

        const QString path = home.filePath(QStringLiteral("backup.json"));
        QVERIFY(control(QStringLiteral("export data"), QStringLiteral("press")).has_value());
        // set= replaces the dialog's name field with a full path inside the temporary home.
        QVERIFY(control(QStringLiteral("File name:"), QStringLiteral("set=") + path).has_value());
        QVERIFY(control(QStringLiteral("Save"), QStringLiteral("press")).has_value());
        // The message counts the players and names the file, followed by the directory it was
        // written to, spelt out in full.
        QTRY_COMPARE_WITH_TIMEOUT(item(QStringLiteral("exportMessage")).value("text").toString(),
                                  QStringLiteral("exported 0 players → backup.json in ") + home.path(), 5000);
        QVERIFY(QFile::exists(path));
        QVERIFY(stop());
    }

    // The window's frame is written when the program ends, and a frame
    // left off the screen comes back inside it (Xvfb's 1280 x 800).
    void windowFrameIsRemembered()
    {
        QVERIFY(start());
        const QRect first = frame();
        QCOMPARE(first.size(), QSize(360, 700));
        QVERIFY(stop());
        // stop() must have written the frame, and the written frame must equal the one the window
        // reported while it ran.
        QCOMPARE(QSettings(settingsFile(), QSettings::IniFormat).value(QStringLiteral("windowFrame")).toRect(), first);

        QSettings settings(settingsFile(), QSettings::IniFormat);
        // A frame 300 wide at x = 1100 would end at 1400, past the right edge of the 1280 px
        // screen.
        settings.setValue(QStringLiteral("windowFrame"), QRect(1100, 40, 300, 600));
        settings.sync();
        QVERIFY(start());
        // The frame moves left by 120 to x = 980, so its right edge meets the screen's (980 + 300
        // = 1280). Its y and size are kept.
        QCOMPARE(frame(), QRect(980, 40, 300, 600));
        QVERIFY(stop());
    }
};

TARNWICK_TEST_MAIN(TestSettingsEndToEnd)
#include "tst_settings_e2e.moc"
