// One window per data folder: the local-socket hand-off, and registering
// the program as the handler of tarnwick:// links.
#include "TestSupport.h"

#include "app/SingleInstance.h"
#include "app/UrlHandlerRegistration.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <unistd.h>

class TestSingleInstance : public QObject {
    Q_OBJECT

    static QString uniqueName(const char *tag)
    {
        return SingleInstance::socketDirectory() + QStringLiteral("/tarnwick-test-%1").arg(QLatin1String(tag));
    }

    // Runs a small Python program as the user "nobody": another local user.
    static void startAsNobody(QProcess &process, const QString &script, const QStringList &arguments)
    {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral("/usr/bin/setpriv"),
                      QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                                  QStringLiteral("/usr/bin/python3"), QStringLiteral("-c"), script}
                          + arguments);
    }

    // A folder another user can enter and write to, for their socket.
    static void openToEveryone(const QString &path)
    {
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                        | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                        | QFileDevice::WriteOther | QFileDevice::ExeOther);
    }

    // Hands off from another thread, as a second process would, while this
    // thread's event loop serves the instance.
    static SingleInstance::HandOff handOffWhileServing(const QString &name, const QList<QUrl> &urls)
    {
        SingleInstance::HandOff result = SingleInstance::HandOff::noInstance;
        std::atomic<bool> done = false;
        std::thread client([&] {
            result = SingleInstance::handOff(name, urls);
            done = true;
        });
        // The hand-off gives up after its own time-out, so this ends.
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        client.join();
        return result;
    }

private Q_SLOTS:
    void serverNameFollowsTheDataFolder()
    {
        QTemporaryDir dir;
        const QString a = SingleInstance::serverName(dir.filePath(QStringLiteral("a")));
        QCOMPARE(SingleInstance::serverName(dir.filePath(QStringLiteral("x/../a/"))), a);
        QVERIFY(SingleInstance::serverName(dir.filePath(QStringLiteral("b"))) != a);
        QVERIFY(QFileInfo(a).fileName().startsWith(QStringLiteral("tarnwick-")));
    }

    // The socket sits in a folder only the user may enter: $XDG_RUNTIME_DIR
    // when it is such a folder, else a private folder of the user's under
    // the temporary folder; never in the open temporary folder itself.
    void socketLivesInAPrivateFolder()
    {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray temporary = qgetenv("TMPDIR");
        const auto restore = qScopeGuard([&] {
            qputenv("XDG_RUNTIME_DIR", runtime);
            qputenv("TMPDIR", temporary);
        });
        QTemporaryDir root;
        qputenv("TMPDIR", QFile::encodeName(root.path()));
        const QString fallback = root.filePath(QStringLiteral("tarnwick-%1").arg(::geteuid()));

        // This test's own runtime folder, 0700.
        QVERIFY(SingleInstance::serverName(root.filePath(QStringLiteral("data"))).startsWith(QString::fromLocal8Bit(runtime) + QLatin1Char('/')));

        // A runtime folder others may enter is not used; the private
        // fallback is made, 0700.
        const QString open = root.filePath(QStringLiteral("open"));
        QVERIFY(QDir().mkpath(open));
        openToEveryone(open);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(open));
        QVERIFY(SingleInstance::serverName(root.filePath(QStringLiteral("data"))).startsWith(fallback + QLatin1Char('/')));
        QCOMPARE(QFileInfo(fallback).permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther
                                                       | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup),
                 QFileDevice::Permissions());
        qunsetenv("XDG_RUNTIME_DIR");
        QVERIFY(SingleInstance::serverName(root.filePath(QStringLiteral("data"))).startsWith(fallback + QLatin1Char('/')));

        // A fallback folder someone made open is not used: no socket at all.
        openToEveryone(fallback);
        QCOMPARE(SingleInstance::serverName(root.filePath(QStringLiteral("data"))), QString());

        // Nor one another user made first, private to them.
        if (::geteuid() == 0) {
            QFile::setPermissions(fallback, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            QCOMPARE(::chown(QFile::encodeName(fallback).constData(), 65534, 65534), 0);
            QCOMPARE(SingleInstance::serverName(root.filePath(QStringLiteral("data"))), QString());
        }
    }

    // Another user who listens on the name first gets nothing: no link is
    // sent to their socket, and the start opens its own window.
    void linksGoOnlyToTheSameUser()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to run a listener as another user; the same-user check runs in every hand-over test");
        QTemporaryDir dir;
        openToEveryone(dir.path());
        const QString name = dir.filePath(QStringLiteral("squatted"));
        QProcess squatter;
        // Listens, answers "ok" as the window would, and prints what it got.
        startAsNobody(squatter, QStringLiteral(
                                    "import socket, sys\n"
                                    "s = socket.socket(socket.AF_UNIX)\n"
                                    "s.bind(sys.argv[1]); s.listen(4)\n"
                                    "print('listening', flush=True)\n"
                                    "while True:\n"
                                    "    c, _ = s.accept(); c.settimeout(1)\n"
                                    "    try: data = c.recv(65536)\n"
                                    "    except Exception: data = b''\n"
                                    "    if data: print('got', data, flush=True)\n"
                                    "    try: c.sendall(b'ok\\n')\n"
                                    "    except Exception: pass\n"
                                    "    c.close()\n"),
                      {name});
        const auto stop = qScopeGuard([&] {
            squatter.kill();
            squatter.waitForFinished(5000);
        });
        QVERIFY(squatter.waitForStarted(5000));
        QByteArray output;
        QTRY_VERIFY_WITH_TIMEOUT((output += squatter.readAllStandardOutput()).contains("listening"), 10000);
        QCOMPARE(QFileInfo(name).ownerId(), uint(65534));

        const QUrl link(QStringLiteral("tarnwick://login-callback?code=secret"));
        QCOMPARE(SingleInstance::handOff(name, {link}), SingleInstance::HandOff::foreignOwner);
        QCOMPARE(SingleInstance::handOff(name, {}), SingleInstance::HandOff::foreignOwner);
        squatter.kill();
        squatter.waitForFinished(5000);
        output += squatter.readAllStandardOutput();
        QVERIFY2(!output.contains("got"), output.constData());
    }

    // The window takes nothing from another user who reaches its socket.
    void windowTakesLinksOnlyFromTheSameUser()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to connect as another user");
        QTemporaryDir dir;
        openToEveryone(dir.path());
        const QString name = dir.filePath(QStringLiteral("window"));
        SingleInstance instance(name);
        QVERIFY(instance.listen());
        openToEveryone(name); // as if its folder and socket were open to all
        QSignalSpy urls(&instance, &SingleInstance::urlReceived);
        QProcess intruder;
        startAsNobody(intruder, QStringLiteral(
                                    "import socket, sys\n"
                                    "c = socket.socket(socket.AF_UNIX); c.settimeout(5)\n"
                                    "c.connect(sys.argv[1])\n"
                                    "c.sendall(b'open tarnwick://login-callback?code=forged\\n\\n')\n"
                                    "try: print('answer', c.recv(16), flush=True)\n"
                                    "except Exception as e: print('error', e, flush=True)\n"),
                      {name});
        QVERIFY(intruder.waitForStarted(5000));
        QTRY_COMPARE_WITH_TIMEOUT(intruder.state(), QProcess::NotRunning, 10000);
        const QByteArray output = intruder.readAllStandardOutput();
        QVERIFY2(!output.contains("ok"), output.constData());
        QVERIFY2(output.startsWith("answer") || output.startsWith("error"), output.constData());
        QCOMPARE(urls.size(), 0);
    }

    // Connections that say nothing are closed after a while, and only a few
    // are held at once.
    void idleConnectionsAreClosedAndFew()
    {
        const QString name = uniqueName("idle");
        SingleInstance instance(name, SingleInstance::Limits{std::chrono::milliseconds(300), 3});
        QVERIFY(instance.listen());
        std::vector<std::unique_ptr<QLocalSocket>> sockets;
        for (int i = 0; i < 6; ++i) {
            sockets.push_back(std::make_unique<QLocalSocket>());
            sockets.back()->connectToServer(name);
            QVERIFY(sockets.back()->waitForConnected(1000));
        }
        const auto connected = [&] {
            return std::count_if(sockets.begin(), sockets.end(),
                                 [](const auto &socket) { return socket->state() == QLocalSocket::ConnectedState; });
        };
        QTRY_COMPARE(connected(), 3);
        QTRY_COMPARE(connected(), 0);
        // And the window still takes links.
        QSignalSpy urls(&instance, &SingleInstance::urlReceived);
        QCOMPARE(handOffWhileServing(name, {QUrl(QStringLiteral("tarnwick://login-callback?code=1"))}), SingleInstance::HandOff::handedOff);
        QTRY_COMPARE(urls.size(), 1);
    }

    // A link longer than one message may be is said to be too long.
    void tooLongLinkIsSaidToBe()
    {
        const QString name = uniqueName("long");
        SingleInstance instance(name);
        QVERIFY(instance.listen());
        const QUrl link(QStringLiteral("tarnwick://login-callback?code=") + QString(70 * 1024, QLatin1Char('a')));
        QCOMPARE(handOffWhileServing(name, {link}), SingleInstance::HandOff::tooLong);
    }

    // Only tarnwick:// links are passed on; others are refused and logged.
    void onlyTarnwickLinksArePassedOn()
    {
        const QString name = uniqueName("schemes");
        SingleInstance instance(name);
        QVERIFY(instance.listen());
        QSignalSpy urls(&instance, &SingleInstance::urlReceived);
        TestSupport::LogCapture log;
        QLocalSocket socket;
        socket.connectToServer(name);
        QVERIFY(socket.waitForConnected(1000));
        socket.write("open https://example.com/login-callback?code=1\nopen file:///etc/passwd\n"
                     "open tarnwick://login-callback?code=2\n\n");
        QTRY_COMPARE(urls.size(), 1);
        QCOMPARE(urls.first().first().toUrl(), QUrl(QStringLiteral("tarnwick://login-callback?code=2")));
        QCOMPARE(log.lines.filter(QStringLiteral("Refused a handed-over link")).size(), 2);
        QVERIFY(log.lines.filter(QStringLiteral("Refused a handed-over link")).first().contains(QStringLiteral("\"https\"")));
    }

    void handsLinksToTheRunningInstance()
    {
        const QString name = uniqueName("links");
        QCOMPARE(SingleInstance::handOff(name, {}), SingleInstance::HandOff::noInstance);

        SingleInstance instance(name);
        QVERIFY(instance.listen());
        QSignalSpy urls(&instance, &SingleInstance::urlReceived);
        QSignalSpy activations(&instance, &SingleInstance::activationRequested);

        const QUrl link(QStringLiteral("tarnwick://login-callback?code=abc%20def&x=%E2%9C%93"));
        QCOMPARE(handOffWhileServing(name, {link}), SingleInstance::HandOff::handedOff);
        QTRY_COMPARE(urls.size(), 1);
        QCOMPARE(urls.first().first().toUrl(), link);
        QCOMPARE(activations.size(), 0);

        // Without a link the running window comes to the front.
        QCOMPARE(handOffWhileServing(name, {}), SingleInstance::HandOff::handedOff);
        QTRY_COMPARE(activations.size(), 1);
        QCOMPARE(urls.size(), 1);

        // A second instance on the same name does not listen.
        SingleInstance second(name);
        QVERIFY(!second.listen());
    }

    void socketLeftBehindIsReplaced()
    {
        const QString name = uniqueName("stale");
        // A crashed instance leaves its socket file: nobody answers on it.
        {
            QLocalServer crashed;
            crashed.setSocketOptions(QLocalServer::UserAccessOption);
            QVERIFY(crashed.listen(name));
            const QString path = crashed.fullServerName();
            crashed.close();
            // close() removes the file; put one back as a crash would leave it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QCOMPARE(SingleInstance::handOff(name, {}), SingleInstance::HandOff::noInstance);
        SingleInstance instance(name);
        QVERIFY(instance.listen());
    }

    void registersTheSchemeForTheUser()
    {
        QTemporaryDir home;
        QTemporaryDir bin;
        const QString program = bin.filePath(QStringLiteral("my tarnwick"));
        TestSupport::writeFile(program, "#!/bin/sh\n");
        QFile(program).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        UrlHandlerRegistration::Options options;
        options.applicationsDirectory = home.filePath(QStringLiteral("applications"));
        options.iconsDirectory = home.filePath(QStringLiteral("icons"));
        options.program = program;
        options.icon = "<svg/>";
        options.updateDesktopDatabase.clear();
        options.xdgMime.clear();
        QString message;
        QCOMPARE(UrlHandlerRegistration::registerHandler(options, &message), UrlHandlerRegistration::Outcome::registered);
        const QString entryPath = options.applicationsDirectory + QStringLiteral("/tarnwick.desktop");
        const QByteArray entry = TestSupport::readFile(entryPath);
        QVERIFY(entry.contains("MimeType=x-scheme-handler/tarnwick;\n"));
        QVERIFY(entry.contains("Exec=\"" + program.toUtf8() + "\" %u\n"));
        QCOMPARE(UrlHandlerRegistration::registeredProgram(entry), program);
        QCOMPARE(TestSupport::readFile(options.iconsDirectory + QStringLiteral("/hicolor/scalable/apps/tarnwick.svg")), QByteArray("<svg/>"));

        // Registered, and its program still there: left alone.
        QCOMPARE(UrlHandlerRegistration::registerHandler(options, &message), UrlHandlerRegistration::Outcome::alreadyRegistered);

        // The registered program is gone: registered again, for this one.
        options.program = bin.filePath(QStringLiteral("tarnwick-2"));
        QVERIFY(QFile::remove(program));
        QCOMPARE(UrlHandlerRegistration::registerHandler(options, &message), UrlHandlerRegistration::Outcome::registered);
        QCOMPARE(UrlHandlerRegistration::registeredProgram(TestSupport::readFile(entryPath)), options.program);
        QCOMPARE(UrlHandlerRegistration::registeredDataDirectory(TestSupport::readFile(entryPath)), QString());
    }

    // Links registered for another data folder open that folder: the entry
    // starts the program with --data-dir, and registering for a different
    // folder replaces it even while its program is there.
    void registersForAnotherDataFolder()
    {
        QTemporaryDir home;
        QTemporaryDir bin;
        const QString program = bin.filePath(QStringLiteral("tarnwick"));
        TestSupport::writeFile(program, "#!/bin/sh\n");
        QFile(program).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        UrlHandlerRegistration::Options options;
        options.applicationsDirectory = home.filePath(QStringLiteral("applications"));
        options.program = program;
        options.updateDesktopDatabase.clear();
        options.xdgMime.clear();
        QString message;
        QCOMPARE(UrlHandlerRegistration::registerHandler(options, &message), UrlHandlerRegistration::Outcome::registered);

        const QString entryPath = options.applicationsDirectory + QStringLiteral("/tarnwick.desktop");
        options.dataDirectory = QStringLiteral("/home/ann/poker reads");
        QCOMPARE(UrlHandlerRegistration::registerHandler(options, &message), UrlHandlerRegistration::Outcome::registered);
        const QByteArray entry = TestSupport::readFile(entryPath);
        QVERIFY2(entry.contains("Exec=\"" + program.toUtf8() + "\" --data-dir \"/home/ann/poker reads\" %u\n"), entry.constData());
        QCOMPARE(UrlHandlerRegistration::registeredProgram(entry), program);
        QCOMPARE(UrlHandlerRegistration::registeredDataDirectory(entry), options.dataDirectory);
        QVERIFY(message.contains(QLatin1String("--data-dir /home/ann/poker reads")));

        QCOMPARE(UrlHandlerRegistration::registerHandler(options, &message), UrlHandlerRegistration::Outcome::alreadyRegistered);
        options.dataDirectory.clear();
        QCOMPARE(UrlHandlerRegistration::registerHandler(options, &message), UrlHandlerRegistration::Outcome::registered);
        QCOMPARE(UrlHandlerRegistration::registeredDataDirectory(TestSupport::readFile(entryPath)), QString());
    }

    void execQuotingRoundTrips_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("plain") << "/usr/bin/tarnwick";
        QTest::newRow("space") << "/home/ann/My Apps/tarnwick";
        QTest::newRow("quote, dollar, backquote, backslash") << "/tmp/a\"b$c`d\\e/tarnwick";
    }

    void execQuotingRoundTrips()
    {
        QFETCH(QString, program);
        QCOMPARE(UrlHandlerRegistration::registeredProgram(UrlHandlerRegistration::desktopEntry(program)), program);
        // The same quoting holds for the data folder.
        const QByteArray entry = UrlHandlerRegistration::desktopEntry(QStringLiteral("/usr/bin/tarnwick"), program);
        QCOMPARE(UrlHandlerRegistration::registeredDataDirectory(entry), program);
        QCOMPARE(UrlHandlerRegistration::registeredProgram(entry), QStringLiteral("/usr/bin/tarnwick"));
    }
};

TARNWICK_TEST_MAIN(TestSingleInstance)

#include "tst_singleinstance.moc"
