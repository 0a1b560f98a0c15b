// The account against the local backend: every operation, the restore at
// start, the session's refresh, callbacks and the analytics it owes.
#include "AuthTestSupport.h"
#include "FaultServer.h"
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

// Tests run against two backends: the fixture's LocalBackend, which keeps real sessions and codes,
// and FaultServer, which answers every request in one way the test scripts. init clears settings
// and resets analytics before every test, so each one starts with no had-session flag and no
// started reporters.
class TestAuth : public QObject {
    Q_OBJECT

    static bool hadSessionSetting() { return QSettings().value(QLatin1String(AuthManager::hadSessionKey), false).toBool(); }

    // A session as the backend sends it, for a user "ann@example.com".
    static QJsonObject sessionJson(const QString &accessToken, const QString &refreshToken, qint64 expiresAt)
    {
        // expires_in is always 3600 while expires_at is passed in, so a test can store a session
        // that is fresh, nearly due or already expired; the user id is a fixed value.
        return QJsonObject{{QStringLiteral("access_token"), accessToken},
                           {QStringLiteral("token_type"), QStringLiteral("bearer")},
                           {QStringLiteral("expires_in"), 3600},
                           {QStringLiteral("expires_at"), expiresAt},
                           {QStringLiteral("refresh_token"), refreshToken},
                           {QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), QStringLiteral("6c0c3bde-4a4f-4b8c-9d4e-1d2b3c4d5e6f")},
                                                                {QStringLiteral("email"), QStringLiteral("ann@example.com")}}}};
    }

    // A manager whose stored session has `life` seconds left, against a
    // server that answers as the test sets it up, with short limits.
    static std::unique_ptr<SupabaseAuthManager> managerAgainst(AuthFixture &fixture, const FaultServer &server, qint64 life)
    {
        // The session is written into the fixture's memory store under the key the client reads,
        // and the had-session setting is set, before the manager exists, so the restore finds a
        // cached session. Example: life 30 stores expires_at = now + 30; life -10 stores one that
        // ended ten seconds ago.
        const QJsonObject stored = sessionJson(QStringLiteral("stored-access"), QStringLiteral("stored-refresh"),
                                               fixture.now.toSecsSinceEpoch() + life);
        QCoro::waitFor(fixture.memory.write(QStringLiteral("tarnwick.auth.session"), QJsonDocument(stored).toJson()));
        TestSupport::setSetting(QLatin1String(AuthManager::hadSessionKey), true);
        // The second member is the browser opener, left empty: these tests never open a browser.
        SupabaseAuthManager::Options options{fixture.clientOptions(), {}};
        options.client.projectUrl = QUrl(server.base());
        // A 300 ms overall deadline and a 64 KB answer cap, so the drip and huge answers fail
        // quickly; the expected messages in callsAreBoundedAndSaySo quote these two numbers.
        options.client.limits = {std::chrono::milliseconds(300), 64 * 1024};
        auto manager = std::make_unique<SupabaseAuthManager>(std::move(options));
        // Awaiting the restore means any refresh the stored expiry makes due has already been sent
        // when this returns, which is why callers count request lines straight away.
        QCoro::waitFor(manager->restored());
        return manager;
    }

    static QStringList signalNames(const RecordingAnalytics &recording)
    {
        QStringList names;
        // Each recorded signal becomes "name:method", with nothing after the colon when the signal
        // has no method parameter, as in "MagicLink.Sent:".
        for (const auto &signal : recording.signals_)
            names.append(signal.name + QLatin1Char(':') + signal.parameters.value(QStringLiteral("method")));
        return names;
    }

private Q_SLOTS:
    void init()
    {
        TestSupport::clearSettings();
        // Undoes any reporters started by the previous test, so a test only records what it starts
        // itself.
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
        // Draws: of the 7 scripted bytes, 0, 63 and 22 are kept; then 1 to 29 are all kept. That
        // is 3 + 29 = 32 characters from 36 draws, so next == bytes.size() shows the generator
        // stops as soon as it has 32 and asks for no more.
        for (int i = 0; i < 29; ++i)
            bytes.append(quint8(i + 1));
        qsizetype next = 0;
        const QString nonce = SignInRules::makeNonce([&] { return bytes.at(next++); });
        QCOMPARE(next, bytes.size());
        QCOMPARE(nonce.size(), 32);
        // The kept indices 0, 63, 22, 1, 2, 3 give the first six characters, so this prefix pins
        // those alphabet positions.
        QVERIFY2(nonce.startsWith(QStringLiteral("0_M123")), qPrintable(nonce));
        QVERIFY(!QString::fromLatin1(SignInRules::nonceAlphabet).contains(QLatin1Char('W')));
        // SHA-256 gives 32 bytes, two hex digits each.
        QCOMPARE(SignInRules::sha256Hex(nonce).size(), 64);
    }

    void codeChallengeIsTheS256OfTheVerifier()
    {
        // Worked out with another SHA-256 and base64url implementation.
        QCOMPARE(SignInRules::codeChallenge(QStringLiteral("dBjftJeZ4CVP-mJ92K9CaJuQUdqS8ZcbRG9ymLYEyVU")),
                 QStringLiteral("XWqqTJcWt6jv9fRF_m-EXg85CBS2-TECLZ7csw1IePM"));
        // The verifier is random on every call, so only its form is checked: exactly 64
        // characters, all from the base64url alphabet.
        const QString verifier = SignInRules::makeCodeVerifier();
        QCOMPARE(verifier.size(), 64);
        QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{64}$")).match(verifier).hasMatch());
    }

    void magicLinkRequestCarriesThePkceChallenge()
    {
        AuthFixture fixture;
        auto manager = fixture.restoredManager();
        // The spy is made before the send so it catches both the rise and the fall of the flag.
        QSignalSpy authenticating(manager.get(), &AuthManager::isAuthenticatingChanged);

        // The leading space is deliberate; the body check below shows it reaches the backend
        // unchanged.
        QCOMPARE(errorText(QCoro::waitFor(manager->sendMagicLink(QStringLiteral(" ann@example.com")))), QString());
        QCOMPARE(authenticating.size(), 2); // true while the request was in flight, then false
        QVERIFY(!manager->isAuthenticating());

        // Exactly one /otp request: the send made no retry and no second call.
        const auto requests = fixture.backend.requestsTo(QStringLiteral("/otp"));
        QCOMPARE(requests.size(), 1);
        const LocalBackend::Request &request = requests.first();
        // The redirect goes as a percent-encoded query item, so the backend's link comes back to
        // the program's own scheme.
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
        // The verifier is read from the store under the client's own key, so this ties what was
        // sent to what was kept for the callback.
        const QByteArray verifier = fixture.memory.values().value(manager->client()->codeVerifierKey());
        QCOMPARE(challenge, SignInRules::codeChallenge(QString::fromUtf8(verifier)));

        // The local backend stands in for the email by emitting linkIssued, which the fixture
        // collects.
        QCOMPARE(fixture.links.size(), 1);
        QVERIFY(fixture.links.first().toString().startsWith(QStringLiteral("tarnwick://login-callback?code=")));
    }

    void linkSignsInOnceAndAfterARestart()
    {
        AuthFixture fixture;
        // Made before the reporters start, so it records everything they send during this test.
        RecordingAnalytics recording;
        Analytics::startAnalytics();
        Analytics::startCrashReporting();
        {
            // Scoped so the first manager is destroyed before the second is made; only the shared
            // memory store carries the verifier across.
            auto first = fixture.restoredManager();
            QCOMPARE(errorText(QCoro::waitFor(first->sendMagicLink(QStringLiteral("ann@example.com")))), QString());
        }
        // The program was restarted before the link was opened: the verifier was kept.
        auto manager = fixture.restoredManager();
        QVERIFY(!manager->session());
        QSignalSpy sessionChanged(manager.get(), &AuthManager::sessionChanged);
        // The link's code is exchanged together with the stored verifier; afterwards the verifier
        // is gone from the store, as checked below, so the link cannot complete a second sign-in.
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
        // A reused code is a backend error, not a local one: the exchange was sent and refused.
        QVERIFY(again);
        QVERIFY(again->kind() == AuthError::Kind::backend);
        // Still a single success signal: the failed second use adds nothing.
        QCOMPARE(signalNames(recording), QStringList{QStringLiteral("SignIn.Succeeded:email")});
    }

    void appleIdentityTokenGoesWithTheRawNonce()
    {
        AuthFixture fixture;
        RecordingAnalytics recording;
        Analytics::startAnalytics();
        auto manager = fixture.restoredManager();
        const QString nonce = SignInRules::makeNonce();
        // The token carries the SHA-256 hex of the nonce, while the request must carry the raw
        // nonce, as the body check below shows.
        const QString token = AuthFixture::appleIdentityToken(QStringLiteral("bo@example.com"), nonce);

        QCOMPARE(errorText(QCoro::waitFor(manager->signInWithApple(token, nonce))), QString());
        QCOMPARE(manager->email(), QStringLiteral("bo@example.com"));
        // constLast picks the newest /token request, which is the Apple exchange.
        const LocalBackend::Request request = fixture.backend.requestsTo(QStringLiteral("/token")).constLast();
        QCOMPARE(request.query.queryItemValue(QStringLiteral("grant_type")), QStringLiteral("id_token"));
        QCOMPARE(request.body.value(QLatin1String("provider")).toString(), QStringLiteral("apple"));
        QCOMPARE(request.body.value(QLatin1String("nonce")).toString(), nonce);
        // The identity token does not travel in an access_token field.
        QVERIFY(request.body.value(QLatin1String("access_token")).isNull());
        QCOMPARE(signalNames(recording), QStringList{QStringLiteral("SignIn.Succeeded:apple")});
    }

    void appleInTheBrowserUsesPkceAndTheCallback()
    {
        AuthFixture fixture;
        auto manager = fixture.restoredManager();
        // Signing in through the browser opens the authorize URL and returns without waiting; the
        // session only arrives through the callback, so isAuthenticating is already false
        // afterwards.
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
        // Fetching the authorize URL plays the browser: the local backend answers by issuing a
        // callback link, which lands in fixture.links.
        QNetworkReply *reply = network.get(QNetworkRequest(opened));
        QTRY_COMPARE(fixture.links.size(), 1);
        // Deleted only once the link has arrived, so the reply lives for the whole exchange.
        reply->deleteLater();
        QCOMPARE(errorText(QCoro::waitFor(manager->handleCallback(fixture.links.first()))), QString());
        QVERIFY(manager->signedIn());

        // A browser that cannot be opened is an Apple failure.
        // It says so, and gives the link to copy.
        auto offline = fixture.makeManager(nullptr, false);
        // This manager shares the memory store, but its opener reports failure, which turns into
        // the error below.
        QCOMPARE(errorText(QCoro::waitFor(offline->signInWithAppleInBrowser())),
                 QStringLiteral("Apple sign-in failed: The browser could not be opened. Open this link in your browser to sign in:"));
        // The link to copy is the very URL the opener was given, so the user can paste it into a
        // browser by hand.
        QCOMPARE(QUrl(offline->linkToCopy()), fixture.opened.last());
        QCOMPARE(QUrl(offline->linkToCopy()).path(), QStringLiteral("/auth/v1/authorize"));
    }

    void failuresCarryTheirTextAndAreReported_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("method");

        // Columns: operation, failing path, status, body, expected text and the method tag of the
        // report. The rows show how the text is chosen: msg, else error_description, else message,
        // else a sentence with the status when there is no JSON; sign-in operations add a prefix,
        // while callback and sign-out text is bare.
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
        // A callback needs a link requested first, and a sign-out needs a session; the sign-out
        // row signs in and then also sends a link, which only adds one more entry to links.
        if (operation == QLatin1String("signOut") || operation == QLatin1String("callback")) {
            // Signed in for the sign-out; a link is for someone signed out.
            if (operation == QLatin1String("signOut"))
                fixture.signIn(*manager, QStringLiteral("ann@example.com"));
            QCOMPARE(errorText(QCoro::waitFor(manager->sendMagicLink(QStringLiteral("ann@example.com")))), QString());
        }
        const auto before = manager->session();
        // Set up after the preparatory calls, so the failure meets the operation under test and
        // not the setup.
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
        // Exactly one crash report, tagged auth and the row's method: the setup calls succeeded
        // and reported nothing.
        QCOMPARE(recording.reports.size(), 1);
        QCOMPARE(recording.reports.first().tags.value(QStringLiteral("category")), QStringLiteral("auth"));
        QCOMPARE(recording.reports.first().tags.value(QStringLiteral("method")), method);
    }

    void unreachableBackendSaysSo()
    {
        AuthFixture fixture;
        // Listening and then closing frees a port nothing listens on, so the connection is refused
        // at once instead of running into a time-out.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        SupabaseAuthManager::Options options{fixture.clientOptions(), {}};
        options.client.projectUrl = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
        SupabaseAuthManager manager(std::move(options));
        const QString text = errorText(QCoro::waitFor(manager.sendMagicLink(QStringLiteral("ann@example.com"))));
        // The rest of the text comes from the network layer, so only its presence is checked: the
        // prefix has 29 characters, and more than 30 means at least two follow it.
        QVERIFY2(text.startsWith(QStringLiteral("Couldn't send sign-in email: ")) && text.size() > 30, qPrintable(text));
        QVERIFY(!manager.isAuthenticating());
    }

    void callbacks_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("message");

        // Two rows share this text: a fragment with a full session and one with an access token
        // alone are refused alike.
        const QString implicitRefused = QStringLiteral("This sign-in link carries a session instead of a code, and Tarnwick does not accept those. "
                                                       "Ask for a new link from the sign-in screen.");
        QTest::newRow("PKCE code") << "pkce" << QString() << QString();
        // Real tokens, of another account: a click on such a link must not
        // sign anyone in to it.
        QTest::newRow("implicit fragment") << "implicit" << QString() << implicitRefused;
        QTest::newRow("error in the fragment")
            << "plain" << "tarnwick://login-callback#error=access_denied&error_code=otp_expired&error_description=Email+link+is+invalid+or+has+expired"
            << "Email link is invalid or has expired";
        QTest::newRow("error in the query")
            << "plain" << "tarnwick://login-callback?error=server_error&error_description=Unable%20to%20exchange%20external%20code"
            << "Unable to exchange external code";
        // Both parts carry error_description; the query's value is the one reported.
        QTest::newRow("the query wins")
            << "plain" << "tarnwick://login-callback?error_description=From+the+query#error_description=From+the+fragment"
            << "From the query";
        QTest::newRow("code without a verifier") << "plain" << "tarnwick://login-callback?code=abc"
                                                 << "This sign-in link was not requested from this computer, or it was already used.";
        QTest::newRow("not a sign-in link") << "plain" << "tarnwick://settings/account?x=1" << "Not a sign-in link: tarnwick://settings/account";
        // A host that only begins with the callback host, and a path after it, are both refused;
        // the message shows the link without its query.
        QTest::newRow("another host") << "plain" << "tarnwick://login-callback.example/?code=abc"
                                      << "Not a sign-in link: tarnwick://login-callback.example/";
        QTest::newRow("a path") << "plain" << "tarnwick://login-callback/x?code=abc" << "Not a sign-in link: tarnwick://login-callback/x";
        QTest::newRow("no code") << "plain" << "tarnwick://login-callback?type=magiclink" << "This sign-in link has no sign-in code.";
        QTest::newRow("an access token alone") << "plain" << "tarnwick://login-callback#access_token=abc&expires_in=3600" << implicitRefused;
    }

    void callbacks()
    {
        QFETCH(QString, kind);
        QFETCH(QString, url);
        QFETCH(QString, message);

        AuthFixture fixture;
        auto manager = fixture.restoredManager();
        QUrl link(url);
        // The pkce and implicit rows build their link at run time, since it needs a fresh code or
        // another account's tokens; the plain rows use the URL as given.
        if (kind == QLatin1String("pkce")) {
            QCoro::waitFor(manager->sendMagicLink(QStringLiteral("cy@example.com")));
            link = fixture.links.last();
        } else if (kind == QLatin1String("implicit")) {
            const BackendSession other = fixture.otherAccountSession(QStringLiteral("mallory@example.com"));
            // Another account's real tokens in implicit-flow fragment form; the expected refusal
            // shows that no session is taken from a link.
            link = QUrl(QStringLiteral("tarnwick://login-callback#access_token=%1&token_type=bearer&expires_in=3600&expires_at=%2&refresh_token=%3&type=magiclink")
                            .arg(other.accessToken).arg(other.expiresAt).arg(other.refreshToken));
        }
        // Recording starts after the setup, so the only report counted is the callback's.
        RecordingAnalytics recording;
        Analytics::startCrashReporting();
        QCOMPARE(errorText(QCoro::waitFor(manager->handleCallback(link))), message);
        // A refused callback always leaves the manager signed out and makes one report tagged
        // magicLinkCallback.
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
        // The opened-URL path returns nothing to the caller; its error is kept as the manager's
        // last error instead.
        QCoro::waitFor(manager->openUrlTask(QUrl(QStringLiteral("tarnwick://login-callback#error=access_denied&error_description=Email+link+is+invalid+or+has+expired"))));
        QCOMPARE(manager->lastErrorText(), QStringLiteral("Email link is invalid or has expired"));
        QVERIFY(manager->lastError()->kind() == AuthError::Kind::backend);
    }

    void cachedSessionShowsAtOnceAndSignsInOnce()
    {
        AuthFixture fixture;
        {
            // Scoped so only the stored session and the had-session setting survive into the new
            // manager.
            auto first = fixture.restoredManager();
            fixture.signIn(*first, QStringLiteral("ann@example.com"));
        }
        QVERIFY(hadSessionSetting());
        RecordingAnalytics recording;
        Analytics::startAnalytics();
        // At creation, before anything was read: the sidebar can show.
        auto manager = fixture.makeManager();
        // Already true before restored() is awaited; the setting checked above is what the first
        // manager left behind.
        QVERIFY(manager->hadCachedSession());
        QCoro::waitFor(manager->restored());
        QCOMPARE(manager->email(), QStringLiteral("ann@example.com"));
        QVERIFY(manager->hadCachedSession());
        // The backend still knows the session: the check changes nothing.
        QTRY_COMPARE(fixture.backend.requestsTo(QStringLiteral("/user")).size(), 1);
        // Lets the user check's answer be handled before the state is read.
        QCoreApplication::processEvents();
        QVERIFY(manager->signedIn());
        QCOMPARE(signalNames(recording), QStringList{QStringLiteral("SignIn.Succeeded:email")});

        // A refresh for the same user is no new sign-in.
        fixture.now = fixture.now.addSecs(3600 - 60);
        // 3540 s after sign-in only 60 s remain, inside the 90 s window shown in
        // refreshesBeforeExpiry, so a refresh is due.
        const QString before = manager->session()->accessToken;
        QCoro::waitFor(manager->client()->refreshIfDue());
        QVERIFY(manager->session()->accessToken != before);
        // Still one sign-in signal: a refresh for the same user adds none.
        QCOMPARE(signalNames(recording), QStringList{QStringLiteral("SignIn.Succeeded:email")});
    }

    void revokedSessionFallsBackToSignIn()
    {
        AuthFixture fixture;
        {
            auto first = fixture.restoredManager();
            fixture.signIn(*first, QStringLiteral("ann@example.com"));
        }
        // The backend forgets every session, so the new manager's user check is refused outright.
        fixture.backend.revokeAll();
        auto manager = fixture.makeManager();
        QVERIFY(manager->hadCachedSession());
        // The cached session shows first and is dropped once the check's answer arrives, together
        // with the stored session and the setting.
        QTRY_VERIFY(!manager->hadCachedSession());
        QVERIFY(!manager->session());
        QVERIFY(!hadSessionSetting());
        QVERIFY(!fixture.memory.values().contains(QStringLiteral("tarnwick.auth.session")));
        // The sign-in screen says why.
        QCOMPARE(manager->lastErrorText(), QStringLiteral("Your session ended: Session from session_id claim in JWT does not exist"));
    }

    void tokenExpiredByTheBackendsClockIsRefreshed()
    {
        AuthFixture fixture;
        {
            auto first = fixture.restoredManager();
            fixture.signIn(*first, QStringLiteral("ann@example.com"));
        }
        // The local clock still calls the token valid, so the restore keeps the user signed in;
        // the backend's rejection then leads to a refresh.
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
        // Two hours on, the access token has expired, so the restore refreshes it with the refresh
        // token.
        fixture.now = fixture.now.addSecs(2 * 3600);
        {
            auto manager = fixture.restoredManager();
            QVERIFY(manager->signedIn()); // the refresh token still works
        }
        fixture.now = fixture.now.addSecs(2 * 3600);
        // Another two hours, and the backend forgets every session: the refresh is refused, so the
        // session is dropped with a reason.
        fixture.backend.revokeAll();
        auto manager = fixture.restoredManager();
        QVERIFY(!manager->session());
        QVERIFY(!manager->hadCachedSession());
        // The sign-in screen says the session ended, and why.
        QCOMPARE(manager->lastErrorText(), QStringLiteral("Your session ended: Invalid Refresh Token: Refresh Token Not Found"));
    }

    void offlineAtStartKeepsTheSession()
    {
        AuthFixture fixture;
        {
            auto first = fixture.restoredManager();
            fixture.signIn(*first, QStringLiteral("ann@example.com"));
        }
        fixture.now = fixture.now.addSecs(2 * 3600);
        // Only the restore's refresh fails, with 503, which is not a refusal, so the expired
        // session is kept.
        fixture.backend.failNext(QStringLiteral("/token"), 503, {});
        auto manager = fixture.restoredManager();
        // The access token has expired and cannot be refreshed for now: the
        // sidebar stays, and says so.
        QCOMPARE(manager->email(), QStringLiteral("ann@example.com"));
        QVERIFY(manager->hadCachedSession());
        QCOMPARE(manager->sessionNotice(), AuthManager::offlineNotice());
        QVERIFY(fixture.memory.values().contains(QStringLiteral("tarnwick.auth.session")));
        // The next try waits for its back-off, then succeeds.
        const qsizetype calls = fixture.backend.requestsTo(QStringLiteral("/token")).size();
        // Straight after the failure the back-off holds the next try: no new request. Thirty
        // seconds later the retry goes and succeeds, which clears the notice.
        QCoro::waitFor(manager->client()->refreshIfDue());
        QCOMPARE(fixture.backend.requestsTo(QStringLiteral("/token")).size(), calls);
        fixture.now = fixture.now.addSecs(30);
        QCoro::waitFor(manager->client()->refreshIfDue());
        QCOMPARE(fixture.backend.requestsTo(QStringLiteral("/token")).size(), calls + 1);
        QCOMPARE(manager->email(), QStringLiteral("ann@example.com"));
        QCOMPARE(manager->sessionNotice(), QString());
    }

    // Only the backend's definite refusal of the refresh token ends a
    // session. Whatever else a refresh meets, the session is kept (and
    // stored), and once its access token has expired the sidebar says
    // "offline — will retry".
    void onlyTheBackendsRefusalEndsASession_data()
    {
        // mode picks how FaultServer answers: a scripted status and body, a huge answer, or one
        // that drips in; the last two run into the cap and deadline set by managerAgainst.
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ends");
        const int answer = int(FaultServer::Mode::answer);
        const QByteArray json = "application/json";
        QTest::newRow("500") << answer << 500 << json << QByteArray(R"({"code":500,"msg":"Internal Server Error"})") << false;
        QTest::newRow("429") << answer << 429 << json << QByteArray(R"({"code":429,"error_code":"over_request_rate_limit","msg":"Request rate limit reached"})") << false;
        // A 200 whose body is not JSON is neither a session nor a refusal, so the session stays.
        QTest::newRow("a Wi-Fi portal's page with 200") << answer << 200 << QByteArray("text/html")
                                                        << QByteArray("<html><body>Welcome to Hotel Wi-Fi. Please sign in.</body></html>") << false;
        QTest::newRow("a portal's page with 401") << answer << 401 << QByteArray("text/html") << QByteArray("<html>Log in</html>") << false;
        QTest::newRow("garbage") << answer << 200 << json << QByteArray("\xff\xfe{\"access_tok") << false;
        QTest::newRow("400 for another reason") << answer << 400 << json
                                                << QByteArray(R"({"code":400,"error_code":"validation_failed","msg":"Bad request"})") << false;
        QTest::newRow("a huge answer") << int(FaultServer::Mode::huge) << 200 << json << QByteArray() << false;
        QTest::newRow("a dripping answer") << int(FaultServer::Mode::drip) << 200 << json << QByteArray() << false;
        // Only these three rows end the session: a 400 or 401 whose error_code says the refresh
        // token or the session is gone; a 400 with another code does not.
        QTest::newRow("refresh token not found") << answer << 400 << json
                                                 << QByteArray(R"({"code":400,"error_code":"refresh_token_not_found","msg":"Invalid Refresh Token: Refresh Token Not Found"})") << true;
        QTest::newRow("refresh token already used") << answer << 400 << json
                                                    << QByteArray(R"({"code":400,"error_code":"refresh_token_already_used","msg":"Invalid Refresh Token: Already Used"})") << true;
        QTest::newRow("session revoked") << answer << 401 << json
                                         << QByteArray(R"({"code":401,"error_code":"session_not_found","msg":"Session not found"})") << true;
    }

    void onlyTheBackendsRefusalEndsASession()
    {
        QFETCH(int, mode);
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(bool, ends);
        FaultServer server;
        server.mode = FaultServer::Mode(mode);
        server.status = status;
        server.contentType = contentType;
        server.body = body;
        AuthFixture fixture;
        // 30 s left: due, so the restore refreshes first.
        auto manager = managerAgainst(fixture, server, 30);
        // The restore's first and only request so far is the refresh, since 30 s left makes it
        // due.
        QCOMPARE(server.requestLines.size(), 1);
        QVERIFY(server.requestLines.first().startsWith("POST /auth/v1/token?grant_type=refresh_token "));
        const bool stored = fixture.memory.values().contains(QStringLiteral("tarnwick.auth.session"));
        if (ends) {
            QVERIFY(!manager->session());
            QVERIFY(!manager->hadCachedSession());
            QVERIFY(!stored);
            // The text depends on the row: refresh-token rows carry "Invalid Refresh Token…", the
            // revoked row "Session not found".
            QVERIFY2(manager->lastErrorText().startsWith(QStringLiteral("Your session ended: Invalid Refresh Token")
                                                         ) || manager->lastErrorText() == QStringLiteral("Your session ended: Session not found"),
                     qPrintable(manager->lastErrorText()));
            return;
        }
        QCOMPARE(manager->email(), QStringLiteral("ann@example.com"));
        QVERIFY(manager->hadCachedSession());
        QVERIFY(stored);
        QCOMPARE(manager->sessionNotice(), QString()); // the access token still works

        // The access token expires while the refresh keeps failing.
        fixture.now = fixture.now.addSecs(60);
        // Sixty seconds on, the stored 30 s of life are over, and the last failure lies past the
        // 30 s back-off, so a second request goes out and the notice turns to offline.
        QCoro::waitFor(manager->client()->refreshIfDue());
        QCOMPARE(server.requestLines.size(), 2);
        QCOMPARE(manager->email(), QStringLiteral("ann@example.com"));
        QVERIFY(manager->hadCachedSession());
        QVERIFY(fixture.memory.values().contains(QStringLiteral("tarnwick.auth.session")));
        QCOMPARE(manager->sessionNotice(), QStringLiteral("offline — will retry"));
    }

    // Failed refreshes are tried again after 30 s, 60 s, 120 s..., and the
    // first one that works ends the notice.
    void failedRefreshesBackOff()
    {
        FaultServer server;
        server.status = 500;
        AuthFixture fixture;
        // -10 stores a session that has already expired, so the failed refresh at restore puts up
        // the offline notice at once.
        auto manager = managerAgainst(fixture, server, -10);
        QCOMPARE(server.requestLines.size(), 1);
        QCOMPARE(manager->sessionNotice(), AuthManager::offlineNotice());
        // Moves the clock, runs one refresh check, and returns how many requests FaultServer has
        // seen in all.
        const auto tickAfter = [&](int seconds) {
            fixture.now = fixture.now.addSecs(seconds);
            QCoro::waitFor(manager->client()->refreshIfDue());
            return server.requestLines.size();
        };
        // Waits between tries double: first try at the restore; 29 s: held, 30 s: second; 59 s
        // more: held, 60: third; 119: held, 120: fourth.
        QCOMPARE(tickAfter(0), 1);
        QCOMPARE(tickAfter(29), 1);
        QCOMPARE(tickAfter(1), 2);
        QCOMPARE(tickAfter(59), 2);
        QCOMPARE(tickAfter(1), 3);
        QCOMPARE(tickAfter(119), 3);
        // Switched to success just before the 120 s mark, so the fourth try brings a fresh
        // session.
        server.status = 200;
        server.body = QJsonDocument(sessionJson(QStringLiteral("fresh-access"), QStringLiteral("fresh-refresh"),
                                                fixture.now.toSecsSinceEpoch() + 3600)).toJson();
        QCOMPARE(tickAfter(1), 4);
        QCOMPARE(manager->session()->accessToken, QStringLiteral("fresh-access"));
        QCOMPARE(manager->sessionNotice(), QString());
        // A success starts the back-off over.
        server.status = 503;
        // After 3600 s the fresh session is due and fails; the retry only 30 s later shows the
        // back-off started over at 30 s rather than 240 s.
        QCOMPARE(tickAfter(3600), 5);
        QCOMPARE(tickAfter(30), 6);
    }

    // Every call has an overall deadline and a cap on its answer, and says
    // which one it hit.
    void callsAreBoundedAndSaySo_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("announceSize");
        QTest::addColumn<QString>("message");
        QTest::newRow("drip") << int(FaultServer::Mode::drip) << true
                              << "Couldn't send sign-in email: The server did not finish answering within 300 ms.";
        QTest::newRow("huge, announced") << int(FaultServer::Mode::huge) << true
                                         << "Couldn't send sign-in email: The server sent more than 64 KB.";
        // Huge answers with and without announceSize end in the same message: the cap holds either
        // way.
        QTest::newRow("huge, unannounced") << int(FaultServer::Mode::huge) << false
                                           << "Couldn't send sign-in email: The server sent more than 64 KB.";
    }

    void callsAreBoundedAndSaySo()
    {
        QFETCH(int, mode);
        QFETCH(bool, announceSize);
        QFETCH(QString, message);
        FaultServer server;
        server.mode = FaultServer::Mode(mode);
        server.announceSize = announceSize;
        AuthFixture fixture;
        // Built here without a stored session, so the magic link is the only call under test.
        SupabaseAuthManager::Options options{fixture.clientOptions(), {}};
        options.client.projectUrl = QUrl(server.base());
        options.client.limits = {std::chrono::milliseconds(300), 64 * 1024};
        SupabaseAuthManager manager(std::move(options));
        QCoro::waitFor(manager.restored());
        QCOMPARE(errorText(QCoro::waitFor(manager.sendMagicLink(QStringLiteral("ann@example.com")))), message);
        QVERIFY(!manager.isAuthenticating());
    }

    // A portal's page in place of the user check is no reason to sign out.
    void storedSessionCheckIgnoresPagesThatAreNotTheBackends()
    {
        FaultServer server;
        server.status = 403;
        server.contentType = "text/html";
        server.body = "<html>Access denied by the network</html>";
        AuthFixture fixture;
        // 3600 s of life is not due, so the restore checks the user instead of refreshing.
        auto manager = managerAgainst(fixture, server, 3600);
        QTRY_COMPARE(server.requestLines.size(), 1);
        QVERIFY(server.requestLines.first().startsWith("GET /auth/v1/user "));
        // Gives the manager time to act on the answer; the session must still be there afterwards.
        QTest::qWait(200);
        QCOMPARE(manager->email(), QStringLiteral("ann@example.com"));
        QVERIFY(fixture.memory.values().contains(QStringLiteral("tarnwick.auth.session")));
    }

    void noStoredSessionMeansSignIn()
    {
        AuthFixture fixture;
        // The setting says a session existed, but the store holds none: the restore clears the
        // setting and shows sign-in.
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
        // Baseline that already includes the sign-in's own code exchange on /token.
        const qsizetype calls = tokenCalls();

        // More than 90 s left: nothing to do.
        fixture.now = fixture.now.addSecs(3600 - 91);
        // 3509 s after sign-in, 91 s remain, one more than the window.
        QCoro::waitFor(manager->client()->refreshIfDue());
        QCOMPARE(tokenCalls(), calls);
        QCOMPARE(manager->session()->accessToken, first);

        // Fewer than 90 s left: refreshed, stored, still the same user.
        fixture.now = fixture.now.addSecs(2);
        // Two seconds on, 89 s remain, inside the window.
        QCoro::waitFor(manager->client()->refreshIfDue());
        QCOMPARE(tokenCalls(), calls + 1);
        QVERIFY(manager->session()->accessToken != first);
        // The refreshed session is stored as well, not only held in memory.
        const QJsonObject stored = QJsonDocument::fromJson(fixture.memory.values().value(QStringLiteral("tarnwick.auth.session"))).object();
        QCOMPARE(stored.value(QLatin1String("access_token")).toString(), manager->session()->accessToken);

        // A failed refresh that may pass later keeps the session, and is
        // tried again after its back-off.
        fixture.now = fixture.now.addSecs(3600 - 30);
        // 30 s before the new token's expiry: this refresh fails (calls + 2), the immediate second
        // check is held by the back-off, and 30 s later the third succeeds.
        fixture.backend.failNext(QStringLiteral("/token"), 503, {});
        QCoro::waitFor(manager->client()->refreshIfDue());
        QVERIFY(manager->signedIn());
        QCoro::waitFor(manager->client()->refreshIfDue());
        QCOMPARE(tokenCalls(), calls + 2);
        fixture.now = fixture.now.addSecs(30);
        QCoro::waitFor(manager->client()->refreshIfDue());
        QCOMPARE(tokenCalls(), calls + 3);
        // The new expiry lies more than 90 s ahead, so the next check would not refresh again.
        QVERIFY(manager->client()->currentSession()->expiresAt > fixture.now.toSecsSinceEpoch() + 90);
    }

    void refreshTimerTicks()
    {
        AuthFixture fixture;
        SupabaseAuthManager::Options options{fixture.clientOptions(), {}};
        // A 10 ms tick in place of the fixture's one hour, so the timer itself makes the refresh
        // once the clock enters the window.
        options.client.refreshTick = std::chrono::milliseconds(10);
        SupabaseAuthManager manager(std::move(options));
        QCoro::waitFor(manager.restored());
        fixture.signIn(manager, QStringLiteral("ann@example.com"));
        const QString first = manager.session()->accessToken;
        // Ten seconds of life left, well inside the 90 s window.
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
        // True while the logout was in flight, then false.
        QCOMPARE(authenticating.size(), 2);
        QVERIFY(!manager->session());
        QVERIFY(!manager->hadCachedSession());
        QVERIFY(!hadSessionSetting());
        QVERIFY(!fixture.memory.values().contains(QStringLiteral("tarnwick.auth.session")));
        const LocalBackend::Request logout = fixture.backend.requestsTo(QStringLiteral("/logout")).constLast();
        // Global scope ends the session everywhere: the old token's user check answers 403
        // afterwards.
        QCOMPARE(logout.query.queryItemValue(QStringLiteral("scope")), QStringLiteral("global"));
        QCOMPARE(logout.authorization, QByteArray("Bearer ") + token.toUtf8());
        QCOMPARE(QCoro::waitFor(manager->client()->user(token)).error.status, 403);

        // A session the backend no longer knows still ends here.
        fixture.signIn(*manager, QStringLiteral("ann@example.com"));
        // With every session forgotten, signOut still reports no error and clears the local
        // session.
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
        // No /otp request and, per the signal list below, no start signal either: the address is
        // checked before anything is sent or counted.
        QVERIFY(fixture.backend.requestsTo(QStringLiteral("/otp")).isEmpty());

        // A failed send still counts as a start, but does not emit magicLinkSent.
        fixture.backend.failNext(QStringLiteral("/otp"), 429, QJsonObject{{QStringLiteral("msg"), QStringLiteral("email rate limit exceeded")}});
        QCoro::waitFor(manager->submitMagicLinkTask(QStringLiteral("ann@example.com")));
        QCOMPARE(manager->lastErrorText(), QStringLiteral("Couldn't send sign-in email: email rate limit exceeded"));
        QCOMPARE(sent.size(), 0);

        QCoro::waitFor(manager->submitMagicLinkTask(QStringLiteral("ann@example.com")));
        QCOMPARE(manager->lastErrorText(), QString());
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().first().toString(), QStringLiteral("ann@example.com"));

        QCoro::waitFor(manager->startAppleSignInTask());
        // Starting Apple sign-in makes a 32-character nonce and opens the browser; the nonce stays
        // with the manager for the native completion below.
        QCOMPARE(manager->currentNonce().size(), 32);
        QCOMPARE(fixture.opened.size(), 1);
        // Two starts for the two valid submits, one MagicLink.Sent with no method for the success,
        // then the Apple start.
        QCOMPARE(signalNames(recording), (QStringList{QStringLiteral("SignIn.Started:magicLink"), QStringLiteral("SignIn.Started:magicLink"),
                                                     QStringLiteral("MagicLink.Sent:"), QStringLiteral("SignIn.Started:apple")}));

        // A native credential without a token.
        QCoro::waitFor(manager->completeAppleSignIn(QString()));
        QCOMPARE(manager->lastErrorText(), QStringLiteral("Apple sign-in failed: Missing identity token"));
        // Built for the nonce the manager holds, so the completion succeeds.
        const QString token = AuthFixture::appleIdentityToken(QStringLiteral("bo@example.com"), manager->currentNonce());
        QCoro::waitFor(manager->completeAppleSignIn(token));
        QCOMPARE(manager->lastErrorText(), QString());
        QCOMPARE(manager->email(), QStringLiteral("bo@example.com"));
    }
};

TARNWICK_TEST_MAIN(TestAuth)

#include "tst_auth.moc"
