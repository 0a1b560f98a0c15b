// Sign-in links as they reach the open window: a second start of the real
// program hands each link over the single-instance socket, as the desktop
// does for a clicked tarnwick:// link, and the window's account signs in
// against the local backend, or refuses. Only a link for a sign-in this
// window started signs in, and no link replaces a session.
#include "AuthTestSupport.h"
#include "TestSupport.h"

#include "app/SingleInstance.h"
#include "auth/SignInRules.h"

#include <QCoroTask>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrlQuery>

class TestSignInLinks : public QObject {
    Q_OBJECT

    // The open window's part: its socket and its account.
    struct Window {
        AuthFixture fixture;
        QTemporaryDir data;
        SingleInstance instance{SingleInstance::serverName(data.path())};
        std::unique_ptr<SupabaseAuthManager> manager = fixture.restoredManager();
        Window()
        {
            QVERIFY(instance.listen());
            QObject::connect(&instance, &SingleInstance::urlReceived, manager.get(), &AuthManager::openUrl);
        }

        // Starts the real program with the link on the same data folder; its exit code.
        int click(const QUrl &link)
        {
            QProcess second;
            second.setProcessChannelMode(QProcess::ForwardedChannels);
            second.start(QStringLiteral(TARNWICK_BINARY), {QStringLiteral("--data-dir"), data.path(), link.toString(QUrl::FullyEncoded)});
            // This event loop serves the socket meanwhile.
            if (!QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 20000))
                return -1;
            return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
        }

        // A link for a sign-in someone else started: the backend's link for
        // their own code challenge.
        QUrl linkRequestedElsewhere(const QString &email)
        {
            QNetworkAccessManager network;
            QNetworkRequest request(QUrl(fixture.backend.url().toString()
                                         + QStringLiteral("/auth/v1/otp?redirect_to=tarnwick%3A%2F%2Flogin-callback")));
            request.setRawHeader("apikey", "public-key");
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
            const QJsonObject body{{QStringLiteral("email"), email},
                                   {QStringLiteral("create_user"), true},
                                   {QStringLiteral("code_challenge"), SignInRules::codeChallenge(SignInRules::makeCodeVerifier())},
                                   {QStringLiteral("code_challenge_method"), QStringLiteral("s256")}};
            const qsizetype before = fixture.links.size();
            std::unique_ptr<QNetworkReply> reply(network.post(request, QJsonDocument(body).toJson()));
            if (!QTest::qWaitFor([&] { return fixture.links.size() > before; }, 10000))
                return {};
            return fixture.links.last();
        }
    };

    static QString implicitRefused()
    {
        return QStringLiteral("This sign-in link carries a session instead of a code, and Tarnwick does not accept those. "
                              "Ask for a new link from the sign-in screen.");
    }

private Q_SLOTS:
    void init() { TestSupport::clearSettings(); }

    // Links anyone can make: with the tokens of their own account, for
    // another place in the program, or with the code of a sign-in they
    // started themselves. None signs the window in.
    void forgedLinksSignNoOneIn_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<bool>("signInPending");
        QTest::addColumn<QString>("message");
        QTest::newRow("tokens in the fragment") << "tarnwick://login-callback#access_token=%1&token_type=bearer&expires_in=3600&refresh_token=%2&type=magiclink"
                                                << false << implicitRefused();
        QTest::newRow("tokens in the query") << "tarnwick://login-callback?access_token=%1&refresh_token=%2&expires_in=3600"
                                             << false << implicitRefused();
        QTest::newRow("tokens at another host") << "tarnwick://attacker.example/callback#access_token=%1&refresh_token=%2&expires_in=3600"
                                                << false << "Not a sign-in link: tarnwick://attacker.example/callback";
        QTest::newRow("tokens at another path") << "tarnwick://login-callback/other?access_token=%1&refresh_token=%2&expires_in=3600"
                                                << false << "Not a sign-in link: tarnwick://login-callback/other";
        QTest::newRow("a code and tokens") << "tarnwick://login-callback?code=%3#access_token=%1&refresh_token=%2&expires_in=3600"
                                           << true << implicitRefused();
        QTest::newRow("another's code") << "code" << false
                                        << "This sign-in link was not requested from this computer, or it was already used.";
        QTest::newRow("another's code while a sign-in is pending")
            << "code" << true << "code challenge does not match previously saved code verifier";
    }

    void forgedLinksSignNoOneIn()
    {
        QFETCH(QString, shape);
        QFETCH(bool, signInPending);
        QFETCH(QString, message);
        Window window;
        if (signInPending)
            QCOMPARE(errorText(QCoro::waitFor(window.manager->sendMagicLink(QStringLiteral("ann@example.com")))), QString());
        const QString pendingCode = signInPending ? QUrlQuery(window.fixture.links.last()).queryItemValue(QStringLiteral("code")) : QString();
        const BackendSession mallory = window.fixture.otherAccountSession(QStringLiteral("mallory@example.com"));
        const QUrl link = shape == QLatin1String("code")
                              ? window.linkRequestedElsewhere(QStringLiteral("mallory@example.com"))
                              : QUrl(QString(shape)
                                         .replace(QLatin1String("%1"), mallory.accessToken)
                                         .replace(QLatin1String("%2"), mallory.refreshToken)
                                         .replace(QLatin1String("%3"), pendingCode));
        QVERIFY(link.isValid());

        QCOMPARE(window.click(link), 0); // handed over
        QTRY_COMPARE(window.manager->lastErrorText(), message);
        QVERIFY(!window.manager->signedIn());
        QVERIFY(!window.manager->hadCachedSession());
        QVERIFY(!window.fixture.memory.values().contains(QStringLiteral("tarnwick.auth.session")));
    }

    // The link of a sign-in this window asked for signs in; a later link,
    // even one this window asked for, leaves the session as it is.
    void requestedLinkSignsInAndNothingReplacesTheSession()
    {
        Window window;
        QCOMPARE(errorText(QCoro::waitFor(window.manager->sendMagicLink(QStringLiteral("ann@example.com")))), QString());
        QCOMPARE(window.click(window.fixture.links.last()), 0);
        QTRY_COMPARE(window.manager->email(), QStringLiteral("ann@example.com"));
        QCOMPARE(window.manager->lastErrorText(), QString());
        const QString session = window.manager->session()->accessToken;

        QCOMPARE(errorText(QCoro::waitFor(window.manager->sendMagicLink(QStringLiteral("bob@example.com")))), QString());
        QCOMPARE(window.click(window.fixture.links.last()), 0);
        QTRY_COMPARE(window.manager->lastErrorText(),
                     QStringLiteral("You are already signed in. Sign out in the settings first to use another sign-in link."));
        QCOMPARE(window.manager->email(), QStringLiteral("ann@example.com"));
        QCOMPARE(window.manager->session()->accessToken, session);

        // Someone else's tokens do not replace it either.
        const BackendSession mallory = window.fixture.otherAccountSession(QStringLiteral("mallory@example.com"));
        window.manager->setLastError(std::nullopt);
        QCOMPARE(window.click(QUrl(QStringLiteral("tarnwick://login-callback#access_token=%1&refresh_token=%2&expires_in=3600")
                                       .arg(mallory.accessToken, mallory.refreshToken))),
                 0);
        QTRY_COMPARE(window.manager->lastErrorText(), implicitRefused());
        QCOMPARE(window.manager->email(), QStringLiteral("ann@example.com"));
    }

    // The program takes only its own links on its command line: nothing
    // else is handed over.
    void otherSchemesAreNotHandedOver()
    {
        Window window;
        QSignalSpy received(&window.instance, &SingleInstance::urlReceived);
        for (const char *link : {"https://example.com/login-callback?code=abc", "file:///etc/passwd"})
            QCOMPARE(window.click(QUrl(QString::fromLatin1(link))), 1);
        QCOMPARE(received.size(), 0);
    }
};

TARNWICK_TEST_MAIN(TestSignInLinks)

#include "tst_signin_links.moc"
