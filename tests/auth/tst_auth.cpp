// The account against the local backend: every operation, the restore at
// start, the session's refresh, callbacks and the analytics it owes.
#include "AuthTestSupport.h"
#include "TestSupport.h"

#include "auth/SignInRules.h"
#include "services/Analytics.h"

#include <QCoroTask>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QUrlQuery>

using TestSupport::RecordingAnalytics;

class TestAuth : public QObject {
    Q_OBJECT

    static bool hadSessionSetting() { return QSettings().value(QLatin1String(AuthManager::hadSessionKey), false).toBool(); }

    static QStringList signalNames(const RecordingAnalytics &recording)
    {
        QStringList names;
        for (const auto &signal : recording.signals_)
            names.append(signal.name + QLatin1Char(':') + signal.parameters.value(QStringLiteral("method")));
        return names;
    }

private Q_SLOTS:
    void init()
    {
        TestSupport::clearSettings();
        Analytics::resetForTesting();
        // Both reporters consented and configured, so the test sees what they get.
        qputenv("TARNWICK_ANALYTICS_APP_ID", "app");
        qputenv("TARNWICK_CRASH_DSN", "https://key@localhost/1");
        TestSupport::setSetting(QLatin1String(Analytics::consentAnalyticsKey), true);
        TestSupport::setSetting(QLatin1String(Analytics::consentCrashKey), true);
    }

    void nonceDrawsAgainForBytesOutsideTheAlphabet()
    {
        // 64 and above are discarded; the rest index the alphabet.
        QList<quint8> bytes{64, 255, 0, 200, 63, 22, 128};
        for (int i = 0; i < 29; ++i)
            bytes.append(quint8(i + 1));
        qsizetype next = 0;
        const QString nonce = SignInRules::makeNonce([&] { return bytes.at(next++); });
        QCOMPARE(next, bytes.size());
        QCOMPARE(nonce.size(), 32);
        QVERIFY2(nonce.startsWith(QStringLiteral("0_M123")), qPrintable(nonce));
        QVERIFY(!QString::fromLatin1(SignInRules::nonceAlphabet).contains(QLatin1Char('W')));
        QCOMPARE(SignInRules::sha256Hex(nonce).size(), 64);
    }

    void codeChallengeIsTheS256OfTheVerifier()
    {
        // Worked out with another SHA-256 and base64url implementation.
        QCOMPARE(SignInRules::codeChallenge(QStringLiteral("dBjftJeZ4CVP-mJ92K9CaJuQUdqS8ZcbRG9ymLYEyVU")),
                 QStringLiteral("XWqqTJcWt6jv9fRF_m-EXg85CBS2-TECLZ7csw1IePM"));
        const QString verifier = SignInRules::makeCodeVerifier();
        QCOMPARE(verifier.size(), 64);
        QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{64}$")).match(verifier).hasMatch());
    }

    void magicLinkRequestCarriesThePkceChallenge()
    {
        AuthFixture fixture;
        auto manager = fixture.restoredManager();
        QSignalSpy authenticating(manager.get(), &AuthManager::isAuthenticatingChanged);

        QCOMPARE(errorText(QCoro::waitFor(manager->sendMagicLink(QStringLiteral(" ann@example.com")))), QString());
        QCOMPARE(authenticating.size(), 2); // true while the request was in flight, then false
        QVERIFY(!manager->isAuthenticating());

        const auto requests = fixture.backend.requestsTo(QStringLiteral("/otp"));
        QCOMPARE(requests.size(), 1);
        const LocalBackend::Request &request = requests.first();
        QCOMPARE(request.query.query(QUrl::FullyEncoded), QStringLiteral("redirect_to=tarnwick%3A%2F%2Flogin-callback"));
        QCOMPARE(request.apikey, QByteArray("public-key"));
        QCOMPARE(request.authorization, QByteArray("Bearer public-key"));
        QCOMPARE(request.contentType, QByteArray("application/json;charset=UTF-8"));
        // The address goes as typed, untrimmed.
        QCOMPARE(request.body.value(QLatin1String("email")).toString(), QStringLiteral(" ann@example.com"));
        QCOMPARE(request.body.value(QLatin1String("create_user")).toBool(), true);
        QCOMPARE(request.body.value(QLatin1String("data")).toObject(), QJsonObject());
        QVERIFY(request.body.value(QLatin1String("gotrue_meta_security")).toObject().value(QLatin1String("captcha_token")).isNull());
        QCOMPARE(request.body.value(QLatin1String("code_challenge_method")).toString(), QStringLiteral("s256"));
        const QString challenge = request.body.value(QLatin1String("code_challenge")).toString();
        const QByteArray verifier = fixture.memory.values().value(manager->client()->codeVerifierKey());
        QCOMPARE(challenge, SignInRules::codeChallenge(QString::fromUtf8(verifier)));

        QCOMPARE(fixture.links.size(), 1);
        QVERIFY(fixture.links.first().toString().startsWith(QStringLiteral("tarnwick://login-callback?code=")));
    }

    void linkSignsInOnceAndAfterARestart()
    {
        AuthFixture fixture;
        RecordingAnalytics recording;
        Analytics::startAnalytics();
        Analytics::startCrashReporting();
        {
            auto first = fixture.restoredManager();
            QCOMPARE(errorText(QCoro::waitFor(first->sendMagicLink(QStringLiteral("ann@example.com")))), QString());
        }
        // The program was restarted before the link was opened: the verifier was kept.
        auto manager = fixture.restoredManager();
        QVERIFY(!manager->session());
        QSignalSpy sessionChanged(manager.get(), &AuthManager::sessionChanged);
        QCOMPARE(errorText(QCoro::waitFor(manager->handleCallback(fixture.links.first()))), QString());

        QVERIFY(manager->session());
        QCOMPARE(manager->session()->email, QStringLiteral("ann@example.com"));
        QVERIFY(!manager->session()->userID.isNull());
        QVERIFY(manager->signedIn());
        QCOMPARE(manager->email(), QStringLiteral("ann@example.com"));
        QVERIFY(manager->hadCachedSession());
        QVERIFY(hadSessionSetting());
        QCOMPARE(sessionChanged.size(), 1);
        QVERIFY(!fixture.memory.values().contains(manager->client()->codeVerifierKey()));
        QCOMPARE(signalNames(recording), QStringList{QStringLiteral("SignIn.Succeeded:email")});

        // The same link again: its code was used.
        const auto again = QCoro::waitFor(manager->handleCallback(fixture.links.first()));
        QVERIFY(again);
        QVERIFY(again->kind() == AuthError::Kind::backend);
        QCOMPARE(signalNames(recording), QStringList{QStringLiteral("SignIn.Succeeded:email")});
    }

    void appleIdentityTokenGoesWithTheRawNonce()
    {
        AuthFixture fixture;
        RecordingAnalytics recording;
        Analytics::startAnalytics();
        auto manager = fixture.restoredManager();
        const QString nonce = SignInRules::makeNonce();
        const QString token = AuthFixture::appleIdentityToken(QStringLiteral("bo@example.com"), nonce);

        QCOMPARE(errorText(QCoro::waitFor(manager->signInWithApple(token, nonce))), QString());
        QCOMPARE(manager->email(), QStringLiteral("bo@example.com"));
        const LocalBackend::Request request = fixture.backend.requestsTo(QStringLiteral("/token")).constLast();
        QCOMPARE(request.query.queryItemValue(QStringLiteral("grant_type")), QStringLiteral("id_token"));
        QCOMPARE(request.body.value(QLatin1String("provider")).toString(), QStringLiteral("apple"));
        QCOMPARE(request.body.value(QLatin1String("nonce")).toString(), nonce);
        QVERIFY(request.body.value(QLatin1String("access_token")).isNull());
        QCOMPARE(signalNames(recording), QStringList{QStringLiteral("SignIn.Succeeded:apple")});
    }

    void appleInTheBrowserUsesPkceAndTheCallback()
    {
        AuthFixture fixture;
        auto manager = fixture.restoredManager();
        QCOMPARE(errorText(QCoro::waitFor(manager->signInWithAppleInBrowser())), QString());
        QCOMPARE(fixture.opened.size(), 1);
        const QUrl opened = fixture.opened.first();
        QCOMPARE(opened.path(), QStringLiteral("/auth/v1/authorize"));
        const QUrlQuery query(opened);
        QCOMPARE(query.queryItemValue(QStringLiteral("provider")), QStringLiteral("apple"));
        QCOMPARE(query.queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded), QStringLiteral("tarnwick://login-callback"));
        QCOMPARE(query.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("s256"));
        QVERIFY(!manager->isAuthenticating());

        // What the browser would do: the backend ends at the callback.
        QNetworkAccessManager network;
        QNetworkReply *reply = network.get(QNetworkRequest(opened));
        QTRY_COMPARE(fixture.links.size(), 1);
        reply->deleteLater();
        QCOMPARE(errorText(QCoro::waitFor(manager->handleCallback(fixture.links.first()))), QString());
        QVERIFY(manager->signedIn());

        // A browser that cannot be opened is an Apple failure.
        auto offline = fixture.makeManager(nullptr, false);
        QCOMPARE(errorText(QCoro::waitFor(offline->signInWithAppleInBrowser())),
                 QStringLiteral("Apple sign-in failed: The browser could not be opened."));
    }

    void failuresCarryTheirTextAndAreReported_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("method");

        QTest::newRow("link: rate limit") << "magicLink" << "/otp" << 429
                                          << QByteArray(R"({"code":429,"error_code":"over_email_send_rate_limit","msg":"email rate limit exceeded"})")
                                          << "Couldn't send sign-in email: email rate limit exceeded" << "magicLink";
        QTest::newRow("link: text in error_description") << "magicLink" << "/otp" << 400
                                                         << QByteArray(R"({"error":"invalid_request","error_description":"Email address is invalid"})")
                                                         << "Couldn't send sign-in email: Email address is invalid" << "magicLink";
        QTest::newRow("link: no JSON") << "magicLink" << "/otp" << 503 << QByteArray()
                                       << "Couldn't send sign-in email: The server answered with status 503." << "magicLink";
        QTest::newRow("apple: refused") << "apple" << "/token" << 400
                                        << QByteArray(R"({"code":400,"error_code":"bad_oauth_callback","msg":"Nonces mismatch"})")
                                        << "Apple sign-in failed: Nonces mismatch" << "apple";
        QTest::newRow("callback: code refused") << "callback" << "/token" << 404
                                                << QByteArray(R"({"code":404,"error_code":"flow_state_not_found","msg":"invalid flow state, no valid flow state found"})")
                                                << "invalid flow state, no valid flow state found" << "magicLinkCallback";
        QTest::newRow("sign-out: server error") << "signOut" << "/logout" << 500
                                                << QByteArray(R"({"message":"Database error"})")
                                                << "Database error" << "signOut";
    }

    void failuresCarryTheirTextAndAreReported()
    {
        QFETCH(QString, operation);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QFETCH(QString, method);

        AuthFixture fixture;
        RecordingAnalytics recording;
        Analytics::startCrashReporting();
        auto manager = fixture.restoredManager();
        if (operation == QLatin1String("signOut") || operation == QLatin1String("callback")) {
            fixture.signIn(*manager, QStringLiteral("ann@example.com"));
            QCOMPARE(errorText(QCoro::waitFor(manager->sendMagicLink(QStringLiteral("ann@example.com")))), QString());
        }
        const auto before = manager->session();
        fixture.backend.failNext(path, status, QJsonDocument::fromJson(body).object());

        std::optional<AuthError> error;
        if (operation == QLatin1String("magicLink"))
            error = QCoro::waitFor(manager->sendMagicLink(QStringLiteral("ann@example.com")));
        else if (operation == QLatin1String("apple"))
            error = QCoro::waitFor(manager->signInWithApple(QStringLiteral("token"), QStringLiteral("nonce")));
        else if (operation == QLatin1String("callback"))
            error = QCoro::waitFor(manager->handleCallback(fixture.links.last()));
        else
            error = QCoro::waitFor(manager->signOut());

        QCOMPARE(errorText(error), message);
        QVERIFY(!manager->isAuthenticating());
        QCOMPARE(manager->session(), before); // a failure changes no session
        QCOMPARE(recording.reports.size(), 1);
        QCOMPARE(recording.reports.first().tags.value(QStringLiteral("category")), QStringLiteral("auth"));
        QCOMPARE(recording.reports.first().tags.value(QStringLiteral("method")), method);
    }

    void unreachableBackendSaysSo()
    {
        AuthFixture fixture;
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        SupabaseAuthManager::Options options{fixture.clientOptions(), {}};
        options.client.projectUrl = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
        SupabaseAuthManager manager(std::move(options));
        const QString text = errorText(QCoro::waitFor(manager.sendMagicLink(QStringLiteral("ann@example.com"))));
        QVERIFY2(text.startsWith(QStringLiteral("Couldn't send sign-in email: ")) && text.size() > 30, qPrintable(text));
        QVERIFY(!manager.isAuthenticating());
    }

    void callbacks_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("message");

        QTest::newRow("PKCE code") << "pkce" << QString() << QString();
        QTest::newRow("implicit fragment") << "implicit" << QString() << QString();
        QTest::newRow("error in the fragment")
            << "plain" << "tarnwick://login-callback#error=access_denied&error_code=otp_expired&error_description=Email+link+is+invalid+or+has+expired"
            << "Email link is invalid or has expired";
        QTest::newRow("error in the query")
            << "plain" << "tarnwick://login-callback?error=server_error&error_description=Unable%20to%20exchange%20external%20code"
            << "Unable to exchange external code";
        QTest::newRow("the query wins")
            << "plain" << "tarnwick://login-callback?error_description=From+the+query#error_description=From+the+fragment"
            << "From the query";
        QTest::newRow("code without a verifier") << "plain" << "tarnwick://login-callback?code=abc"
                                                 << "This sign-in link was not requested from this computer, or it was already used.";
        QTest::newRow("not a sign-in link") << "plain" << "tarnwick://settings/account?x=1" << "Not a sign-in link: tarnwick://settings/account";
        QTest::newRow("implicit without a refresh token") << "plain" << "tarnwick://login-callback#access_token=abc&expires_in=3600"
                                                          << "The sign-in link is incomplete.";
    }

    void callbacks()
    {
        QFETCH(QString, kind);
        QFETCH(QString, url);
        QFETCH(QString, message);

        AuthFixture fixture;
        auto manager = fixture.restoredManager();
        QUrl link(url);
        if (kind == QLatin1String("pkce")) {
            QCoro::waitFor(manager->sendMagicLink(QStringLiteral("cy@example.com")));
            link = fixture.links.last();
        } else if (kind == QLatin1String("implicit")) {
            // A link requested without a challenge carries the session in its fragment.
            QNetworkAccessManager network;
            QNetworkRequest request(QUrl(fixture.backend.url().toString() + QStringLiteral("/auth/v1/otp?redirect_to=tarnwick%3A%2F%2Flogin-callback")));
            request.setRawHeader("apikey", "public-key");
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
            std::unique_ptr<QNetworkReply> reply(network.post(request, QByteArray(R"({"email":"cy@example.com","create_user":true})")));
            QTRY_COMPARE(fixture.links.size(), 1);
            link = fixture.links.last();
            QVERIFY(link.hasFragment());
        }
        RecordingAnalytics recording;
        Analytics::startCrashReporting();
        QCOMPARE(errorText(QCoro::waitFor(manager->handleCallback(link))), message);
        if (message.isEmpty()) {
            QCOMPARE(manager->email(), QStringLiteral("cy@example.com"));
            QVERIFY(recording.reports.isEmpty());
        } else {
            QVERIFY(!manager->session());
            QCOMPARE(recording.reports.size(), 1);
            QCOMPARE(recording.reports.first().tags.value(QStringLiteral("method")), QStringLiteral("magicLinkCallback"));
        }
    }

    void openedUrlErrorsBecomeTheLastError()
    {
        AuthFixture fixture;
        auto manager = fixture.restoredManager();
        QCoro::waitFor(manager->openUrlTask(QUrl(QStringLiteral("tarnwick://login-callback#error=access_denied&error_description=Email+link+is+invalid+or+has+expired"))));
        QCOMPARE(manager->lastErrorText(), QStringLiteral("Email link is invalid or has expired"));
        QVERIFY(manager->lastError()->kind() == AuthError::Kind::backend);
    }

    void cachedSessionShowsAtOnceAndSignsInOnce()
    {
        AuthFixture fixture;
        {
            auto first = fixture.restoredManager();
            fixture.signIn(*first, QStringLiteral("ann@example.com"));
        }
        QVERIFY(hadSessionSetting());
        RecordingAnalytics recording;
        Analytics::startAnalytics();
        // At creation, before anything was read: the sidebar can show.
        auto manager = fixture.makeManager();
        QVERIFY(manager->hadCachedSession());
        QCoro::waitFor(manager->restored());
        QCOMPARE(manager->email(), QStringLiteral("ann@example.com"));
        QVERIFY(manager->hadCachedSession());
        // The backend still knows the session: the check changes nothing.
        QTRY_COMPARE(fixture.backend.requestsTo(QStringLiteral("/user")).size(), 1);
        QCoreApplication::processEvents();
        QVERIFY(manager->signedIn());
        QCOMPARE(signalNames(recording), QStringList{QStringLiteral("SignIn.Succeeded:email")});

        // A refresh for the same user is no new sign-in.
        fixture.now = fixture.now.addSecs(3600 - 60);
        const QString before = manager->session()->accessToken;
        QCoro::waitFor(manager->client()->refreshIfDue());
        QVERIFY(manager->session()->accessToken != before);
        QCOMPARE(signalNames(recording), QStringList{QStringLiteral("SignIn.Succeeded:email")});
    }

    void revokedSessionFallsBackToSignIn()
    {
        AuthFixture fixture;
        {
            auto first = fixture.restoredManager();
            fixture.signIn(*first, QStringLiteral("ann@example.com"));
        }
        fixture.backend.revokeAll();
        auto manager = fixture.makeManager();
        QVERIFY(manager->hadCachedSession());
        QTRY_VERIFY(!manager->hadCachedSession());
        QVERIFY(!manager->session());
        QVERIFY(!hadSessionSetting());
        QVERIFY(!fixture.memory.values().contains(QStringLiteral("tarnwick.auth.session")));
    }

    void tokenExpiredByTheBackendsClockIsRefreshed()
    {
        AuthFixture fixture;
        {
            auto first = fixture.restoredManager();
            fixture.signIn(*first, QStringLiteral("ann@example.com"));
        }
        fixture.backendSkew = 3600; // the backend thinks the token expired
        auto manager = fixture.restoredManager();
        QVERIFY(manager->signedIn());
        QTRY_COMPARE(fixture.backend.requestsTo(QStringLiteral("/token")).size(), 2); // the link's, then a refresh
        QVERIFY(manager->signedIn());
        QVERIFY(manager->hadCachedSession());
    }

    void expiredSessionIsRefreshedAtStartOrDropped()
    {
        AuthFixture fixture;
        {
            auto first = fixture.restoredManager();
            fixture.signIn(*first, QStringLiteral("ann@example.com"));
        }
        fixture.now = fixture.now.addSecs(2 * 3600);
        {
            auto manager = fixture.restoredManager();
            QVERIFY(manager->signedIn()); // the refresh token still works
        }
        fixture.now = fixture.now.addSecs(2 * 3600);
        fixture.backend.revokeAll();
        auto manager = fixture.restoredManager();
        QVERIFY(!manager->session());
        QVERIFY(!manager->hadCachedSession());
        QVERIFY(manager->lastErrorText().isEmpty()); // a failed restore shows nothing
    }

    void offlineAtStartSignsInOnceTheBackendAnswers()
    {
        AuthFixture fixture;
        {
            auto first = fixture.restoredManager();
            fixture.signIn(*first, QStringLiteral("ann@example.com"));
        }
        fixture.now = fixture.now.addSecs(2 * 3600);
        fixture.backend.failNext(QStringLiteral("/token"), 503, {});
        auto manager = fixture.restoredManager();
        QVERIFY(!manager->session());
        QVERIFY(!manager->hadCachedSession());
        // Kept for a later try, which the refresh timer makes.
        QVERIFY(fixture.memory.values().contains(QStringLiteral("tarnwick.auth.session")));
        QCoro::waitFor(manager->client()->refreshIfDue());
        QCOMPARE(manager->email(), QStringLiteral("ann@example.com"));
        QVERIFY(manager->hadCachedSession());
    }

    void noStoredSessionMeansSignIn()
    {
        AuthFixture fixture;
        TestSupport::setSetting(QLatin1String(AuthManager::hadSessionKey), true);
        auto manager = fixture.restoredManager();
        QVERIFY(!manager->hadCachedSession());
        QVERIFY(!manager->session());
        QVERIFY(!hadSessionSetting());
    }

    void refreshesBeforeExpiry()
    {
        AuthFixture fixture;
        auto manager = fixture.restoredManager();
        fixture.signIn(*manager, QStringLiteral("ann@example.com"));
        const QString first = manager->session()->accessToken;
        const auto tokenCalls = [&] { return fixture.backend.requestsTo(QStringLiteral("/token")).size(); };
        const qsizetype calls = tokenCalls();

        // More than 90 s left: nothing to do.
        fixture.now = fixture.now.addSecs(3600 - 91);
        QCoro::waitFor(manager->client()->refreshIfDue());
        QCOMPARE(tokenCalls(), calls);
        QCOMPARE(manager->session()->accessToken, first);

        // Fewer than 90 s left: refreshed, stored, still the same user.
        fixture.now = fixture.now.addSecs(2);
        QCoro::waitFor(manager->client()->refreshIfDue());
        QCOMPARE(tokenCalls(), calls + 1);
        QVERIFY(manager->session()->accessToken != first);
        const QJsonObject stored = QJsonDocument::fromJson(fixture.memory.values().value(QStringLiteral("tarnwick.auth.session"))).object();
        QCOMPARE(stored.value(QLatin1String("access_token")).toString(), manager->session()->accessToken);

        // A failed refresh that may pass later keeps the session.
        fixture.now = fixture.now.addSecs(3600 - 30);
        fixture.backend.failNext(QStringLiteral("/token"), 503, {});
        QCoro::waitFor(manager->client()->refreshIfDue());
        QVERIFY(manager->signedIn());
        QCoro::waitFor(manager->client()->refreshIfDue());
        QCOMPARE(tokenCalls(), calls + 3);
        QVERIFY(manager->client()->currentSession()->expiresAt > fixture.now.toSecsSinceEpoch() + 90);
    }

    void refreshTimerTicks()
    {
        AuthFixture fixture;
        SupabaseAuthManager::Options options{fixture.clientOptions(), {}};
        options.client.refreshTick = std::chrono::milliseconds(10);
        SupabaseAuthManager manager(std::move(options));
        QCoro::waitFor(manager.restored());
        fixture.signIn(manager, QStringLiteral("ann@example.com"));
        const QString first = manager.session()->accessToken;
        fixture.now = fixture.now.addSecs(3600 - 10);
        QTRY_VERIFY(manager.session() && manager.session()->accessToken != first);
    }

    void signOutEndsTheSessionEverywhere()
    {
        AuthFixture fixture;
        auto manager = fixture.restoredManager();
        fixture.signIn(*manager, QStringLiteral("ann@example.com"));
        const QString token = manager->session()->accessToken;
        QSignalSpy authenticating(manager.get(), &AuthManager::isAuthenticatingChanged);

        QCOMPARE(errorText(QCoro::waitFor(manager->signOut())), QString());
        QCOMPARE(authenticating.size(), 2);
        QVERIFY(!manager->session());
        QVERIFY(!manager->hadCachedSession());
        QVERIFY(!hadSessionSetting());
        QVERIFY(!fixture.memory.values().contains(QStringLiteral("tarnwick.auth.session")));
        const LocalBackend::Request logout = fixture.backend.requestsTo(QStringLiteral("/logout")).constLast();
        QCOMPARE(logout.query.queryItemValue(QStringLiteral("scope")), QStringLiteral("global"));
        QCOMPARE(logout.authorization, QByteArray("Bearer ") + token.toUtf8());
        QCOMPARE(QCoro::waitFor(manager->client()->user(token)).error.status, 403);

        // A session the backend no longer knows still ends here.
        fixture.signIn(*manager, QStringLiteral("ann@example.com"));
        fixture.backend.revokeAll();
        QCOMPARE(errorText(QCoro::waitFor(manager->signOut())), QString());
        QVERIFY(!manager->session());
    }

    void screenFlows()
    {
        AuthFixture fixture;
        RecordingAnalytics recording;
        Analytics::startAnalytics();
        auto manager = fixture.restoredManager();
        QSignalSpy sent(manager.get(), &AuthManager::magicLinkSent);

        // An invalid address does nothing at all.
        QCoro::waitFor(manager->submitMagicLinkTask(QStringLiteral("ann@example")));
        QVERIFY(fixture.backend.requestsTo(QStringLiteral("/otp")).isEmpty());

        fixture.backend.failNext(QStringLiteral("/otp"), 429, QJsonObject{{QStringLiteral("msg"), QStringLiteral("email rate limit exceeded")}});
        QCoro::waitFor(manager->submitMagicLinkTask(QStringLiteral("ann@example.com")));
        QCOMPARE(manager->lastErrorText(), QStringLiteral("Couldn't send sign-in email: email rate limit exceeded"));
        QCOMPARE(sent.size(), 0);

        QCoro::waitFor(manager->submitMagicLinkTask(QStringLiteral("ann@example.com")));
        QCOMPARE(manager->lastErrorText(), QString());
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().first().toString(), QStringLiteral("ann@example.com"));

        QCoro::waitFor(manager->startAppleSignInTask());
        QCOMPARE(manager->currentNonce().size(), 32);
        QCOMPARE(fixture.opened.size(), 1);
        QCOMPARE(signalNames(recording), (QStringList{QStringLiteral("SignIn.Started:magicLink"), QStringLiteral("SignIn.Started:magicLink"),
                                                     QStringLiteral("MagicLink.Sent:"), QStringLiteral("SignIn.Started:apple")}));

        // A native credential without a token.
        QCoro::waitFor(manager->completeAppleSignIn(QString()));
        QCOMPARE(manager->lastErrorText(), QStringLiteral("Apple sign-in failed: Missing identity token"));
        const QString token = AuthFixture::appleIdentityToken(QStringLiteral("bo@example.com"), manager->currentNonce());
        QCoro::waitFor(manager->completeAppleSignIn(token));
        QCOMPARE(manager->lastErrorText(), QString());
        QCOMPARE(manager->email(), QStringLiteral("bo@example.com"));
    }
};

TARNWICK_TEST_MAIN(TestAuth)

#include "tst_auth.moc"
