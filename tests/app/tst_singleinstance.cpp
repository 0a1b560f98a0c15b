// One window per data folder: the local-socket hand-off, and registering
// the program as the handler of tarnwick:// links.
#include "TestSupport.h"

#include "app/SingleInstance.h"
#include "app/UrlHandlerRegistration.h"

#include <QFileInfo>
#include <QLocalServer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

class TestSingleInstance : public QObject {
    Q_OBJECT

    static QString uniqueName(const char *tag)
    {
        return QStringLiteral("tarnwick-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(QLatin1String(tag));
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
        qunsetenv(SingleInstance::nameVariable);
        QTemporaryDir dir;
        const QString a = SingleInstance::serverName(dir.filePath(QStringLiteral("a")));
        QCOMPARE(SingleInstance::serverName(dir.filePath(QStringLiteral("x/../a/"))), a);
        QVERIFY(SingleInstance::serverName(dir.filePath(QStringLiteral("b"))) != a);
        QVERIFY(a.startsWith(QStringLiteral("tarnwick-")));
        qputenv(SingleInstance::nameVariable, "chosen-by-test");
        QCOMPARE(SingleInstance::serverName(dir.filePath(QStringLiteral("a"))), QStringLiteral("chosen-by-test"));
        qunsetenv(SingleInstance::nameVariable);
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
