// End to end: the real program, the local backend program and a keyring of
// their own (with-keyring.sh). Sign in with Apple, pressed through the
// accessibility interface, opens the backend's sign-in page in a stand-in
// browser; the link the backend then "sends" starts a second program, which
// hands it to the running window; the window signs in and shows the
// sidebar, and shows it at once after a restart. Signing out from
// the settings, pressed through the accessibility interface as a screen
// reader would, brings the sign-in screen back.
#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <optional>

class TestAuthEndToEnd : public QObject {
    Q_OBJECT

    QTemporaryDir home;
    QProcess backend;
    QProcess program;
    QUrl backendUrl;
    QString inspectSocket;

    QString path(const QString &name) const { return home.filePath(name); }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // On a display (the test runs under Xvfb) the window is real, so the
        // accessibility interface can reach its controls.
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        } else {
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        }
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
        environment.insert(QStringLiteral("TARNWICK_INSPECT_SOCKET"), inspectSocket);
        environment.insert(QStringLiteral("TARNWICK_BACKEND_URL"), backendUrl.toString());
        environment.insert(QStringLiteral("TARNWICK_BACKEND_PUBLIC_KEY"), QStringLiteral("local-key"));
        // The browser: an xdg-open that fetches the page it is given.
        environment.insert(QStringLiteral("PATH"), path(QStringLiteral("bin")) + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
        return environment;
    }

    QStringList programArguments() const
    {
        return {QStringLiteral("--no-launch"), QStringLiteral("--port"), QStringLiteral("1"),
                QStringLiteral("--data-dir"), path(QStringLiteral("tarnwick"))};
    }

    // The visible named items of the running window.
    QStringList visibleItems() const
    {
        QLocalSocket socket;
        socket.connectToServer(inspectSocket);
        if (!socket.waitForConnected(1000))
            return {};
        QByteArray bytes;
        while (socket.state() == QLocalSocket::ConnectedState && socket.waitForReadyRead(1000))
            bytes += socket.readAll();
        bytes += socket.readAll();
        QStringList names;
        for (const QJsonValue &value : QJsonDocument::fromJson(bytes).array()) {
            const QJsonObject object = value.toObject();
            if (object.value(QLatin1String("effectivelyVisible")).toBool(object.value(QLatin1String("visible")).toBool()))
                names.append(object.value(QLatin1String("objectName")).toString());
        }
        return names;
    }
    bool shows(const QString &name) const { return visibleItems().contains(name); }

    // Acts on a control of the running window through the accessibility
    // helper: its output, or nothing when it failed.
    std::optional<QString> control(const QString &name, const QString &action) const
    {
        QProcess helper;
        helper.setProcessEnvironment(environment());
        helper.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(TARNWICK_ATSPI_HELPER), QStringLiteral("Tarnwick"), name, action, QStringLiteral("15")});
        if (!helper.waitForFinished(30000) || helper.exitCode() != 0) {
            qWarning().noquote() << "accessibility helper:" << helper.readAllStandardError();
            return std::nullopt;
        }
        return QString::fromUtf8(helper.readAllStandardOutput()).trimmed();
    }

    void startProgram()
    {
        program.setProcessEnvironment(environment());
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.setStandardOutputFile(path(QStringLiteral("program.log")), QIODevice::Append);
        program.start(QStringLiteral(TARNWICK_BINARY), programArguments());
        QVERIFY(program.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(!visibleItems().isEmpty(), 15000);
    }

    void stopProgram()
    {
        if (program.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(program.processId()), SIGTERM);
        if (!program.waitForFinished(10000))
            program.kill();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("TARNWICK_TEST_PRIVATE_HOME"), "runs under with-keyring.sh");
        // Signing in presses the window's buttons as a screen reader would.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X server for the accessibility interface (CTest runs it under xvfb-run)");
        inspectSocket = QStringLiteral("tarnwick-auth-e2e-%1").arg(QCoreApplication::applicationPid());
        QVERIFY(QDir().mkpath(path(QStringLiteral("bin"))));
        const QString browser = path(QStringLiteral("bin/xdg-open"));
        TestSupport::writeFile(browser, "#!/bin/sh\nexec /usr/bin/python3 -c 'import sys, urllib.request; urllib.request.urlopen(sys.argv[1]).read()' \"$1\" "
                                        ">>\"$(dirname \"$0\")/browser.log\" 2>&1\n");
        QFile::setPermissions(browser, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The backend "sends" each link by starting the program with it, as
        // the desktop does for a clicked tarnwick:// link.
        QStringList arguments{QStringLiteral("--public-key"), QStringLiteral("local-key"), QStringLiteral("--open"),
                              QStringLiteral(TARNWICK_BINARY)};
        for (const QString &argument : programArguments())
            arguments << QStringLiteral("--open-arg") << argument;
        QProcessEnvironment backendEnvironment = environment();
        backendEnvironment.remove(QStringLiteral("TARNWICK_INSPECT_SOCKET"));
        backend.setProcessEnvironment(backendEnvironment);
        backend.setStandardErrorFile(path(QStringLiteral("backend.log")));
        backend.start(QStringLiteral(TARNWICK_BACKEND_BINARY), arguments);
        QVERIFY(backend.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(backend.canReadLine(), 10000);
        backendUrl = QUrl(QString::fromUtf8(backend.readLine()).trimmed());
        QVERIFY(backendUrl.isValid());
    }

    void cleanupTestCase()
    {
        stopProgram();
        backend.terminate();
        if (!backend.waitForFinished(5000))
            backend.kill();
    }

    void linkFromTheBackendSignsInTheRunningWindow()
    {
        startProgram();
        QTRY_VERIFY_WITH_TIMEOUT(shows(QStringLiteral("signIn")), 10000);
        QVERIFY(!shows(QStringLiteral("sidebar")));

        // A link nobody here asked for, as anyone can get one sent: refused.
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(backendUrl.toString() + QStringLiteral("/auth/v1/otp?redirect_to=tarnwick%3A%2F%2Flogin-callback")));
        request.setRawHeader("apikey", "local-key");
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        std::unique_ptr<QNetworkReply> reply(network.post(
            request, QByteArray(R"({"email":"mallory@example.com","create_user":true,"code_challenge":"E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM","code_challenge_method":"s256"})")));
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QTRY_VERIFY_WITH_TIMEOUT(shows(QStringLiteral("errorText")), 15000);
        QVERIFY(shows(QStringLiteral("signIn")));

        // Sign in with Apple: the browser goes to the backend, whose link
        // comes back to this window.
        QVERIFY(control(QStringLiteral("Sign in with Apple"), QStringLiteral("press")).has_value());
        QTRY_VERIFY_WITH_TIMEOUT(shows(QStringLiteral("sidebar")), 15000);
        QVERIFY(!shows(QStringLiteral("signIn")));
        QVERIFY(TestSupport::readFile(path(QStringLiteral("backend.log"))).contains("Sign-in link: tarnwick://login-callback?code="));
    }

    void secondStartWithoutLinkExitsAtOnce()
    {
        QProcess second;
        second.setProcessEnvironment(environment());
        second.start(QStringLiteral(TARNWICK_BINARY), programArguments());
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(program.state() == QProcess::Running);
    }

    void restartShowsTheSidebarAtOnce()
    {
        stopProgram();
        startProgram();
        // The first look already finds the sidebar: the session was known.
        QVERIFY(shows(QStringLiteral("sidebar")));
        QVERIFY(!shows(QStringLiteral("signIn")));
        // And the session restored from the keychain keeps it there.
        QTest::qWait(500);
        QVERIFY(shows(QStringLiteral("sidebar")));
        const QByteArray settings = TestSupport::readFile(path(QStringLiteral("config/Tarnwick/Tarnwick.conf")));
        QVERIFY(settings.contains("hadSession=true"));
        QVERIFY(!settings.contains("eyJ")); // no access token (a JWT) in plain settings
    }

    void signingOutFromTheSettingsShowsTheSignInScreen()
    {
        QTRY_VERIFY_WITH_TIMEOUT(shows(QStringLiteral("sidebar")), 10000);
        QVERIFY(control(QStringLiteral("settings"), QStringLiteral("press")).has_value());
        QTRY_VERIFY_WITH_TIMEOUT(shows(QStringLiteral("settingsView")), 5000);
        QVERIFY(control(QStringLiteral("sign out"), QStringLiteral("press")).has_value());
        QTRY_VERIFY_WITH_TIMEOUT(shows(QStringLiteral("signIn")), 10000);
        QVERIFY(!shows(QStringLiteral("sidebar")));
        QTRY_VERIFY_WITH_TIMEOUT(!shows(QStringLiteral("settingsView")), 5000);

        // The session is gone from the keychain too: the next start asks
        // again.
        stopProgram();
        startProgram();
        QTest::qWait(500);
        QVERIFY(shows(QStringLiteral("signIn")));
        QVERIFY(!shows(QStringLiteral("sidebar")));
        QVERIFY(TestSupport::readFile(path(QStringLiteral("config/Tarnwick/Tarnwick.conf"))).contains("hadSession=false"));
    }
};

TARNWICK_TEST_MAIN(TestAuthEndToEnd)

#include "tst_auth_e2e.moc"
