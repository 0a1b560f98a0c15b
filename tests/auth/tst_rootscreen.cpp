// The window's root screen follows the account, both ways, in the real
// window (offscreen) with the account against the local backend.
#include "AuthTestSupport.h"
#include "TestSupport.h"

#include "app/ObjectTree.h"
#include "app/TarnwickApp.h"

#include <QCoroTask>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>

// Links the statically built TarnwickPlugin, so Main.qml and its imports resolve from the
// resources.
Q_IMPORT_QML_PLUGIN(TarnwickPlugin)

class TestRootScreen : public QObject {
    Q_OBJECT

    struct Running {
        // app is declared before engine, so the engine is destroyed first, while the app still
        // exists.
        std::unique_ptr<TarnwickApp> app;
        std::unique_ptr<QQmlApplicationEngine> engine;
        // Owned by the engine, not by this struct.
        QQuickWindow *window = nullptr;
        // The URLs the window asked to open externally, recorded instead of starting a browser.
        QList<QUrl> opened;

        bool shows(const QString &name) const
        {
            QObject *item = ObjectTree::find(window, name);
            // Reads the item's own visible property; an unknown name counts as not shown.
            return item && item->property("visible").toBool();
        }
        // Only meaningful in tests that started the window with a fixture.
        SupabaseAuthManager *auth() const { return static_cast<SupabaseAuthManager *>(app->auth()); }
    };

    // Shared by every start in every test of this run.
    QTemporaryDir dir;

    // The window, with the account made by the fixture (none when null).
    std::unique_ptr<Running> start(AuthFixture *fixture)
    {
        auto running = std::make_unique<Running>();
        TarnwickApp::Options options{dir.path(), 1, false};
        // Without a fixture makeAuth stays unset and the app has no account service.
        if (fixture)
            options.makeAuth = [fixture] { return std::unique_ptr<AuthManager>(fixture->makeManager()); };
        // The hook records the URL and reports success, so no browser is launched.
        options.openExternalUrl = [raw = running.get()](const QUrl &url) {
            raw->opened.append(url);
            return true;
        };
        running->app = std::make_unique<TarnwickApp>(std::move(options));
        running->app->makeObjects();
        running->engine = std::make_unique<QQmlApplicationEngine>();
        running->engine->addImportPath(QStringLiteral("qrc:/"));
        running->engine->load(QUrl(QStringLiteral("qrc:/Tarnwick/Main.qml")));
        // Main.qml failed to load; callers check for null.
        if (running->engine->rootObjects().isEmpty())
            return nullptr;
        running->window = qobject_cast<QQuickWindow *>(running->engine->rootObjects().constFirst());
        return running;
    }

private Q_SLOTS:
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Basic")); }
    // Runs before every test, so each starts from the same settings.
    void init()
    {
        TestSupport::clearSettings();
        // First-run sheets already seen.
        TestSupport::setSetting(QStringLiteral("tarnwick.welcome.shown"), true);
        TestSupport::setSetting(QStringLiteral("tarnwick.consent.shown"), true);
    }

    void noBackendShowsTheSidebarWithoutSignIn()
    {
        auto running = start(nullptr);
        QVERIFY(running);
        QVERIFY(!running->app->auth());
        QCOMPARE(running->app->rootScreen(), QStringLiteral("sidebar"));
        QVERIFY(running->shows(QStringLiteral("sidebar")));
        // A link has nowhere to go: it is logged and dropped.
        TestSupport::LogCapture log;
        running->app->openUrl(QUrl(QStringLiteral("tarnwick://login-callback?code=x")));
        // The logged link has no query, so the code in it never reaches the log.
        QCOMPARE(log.lines, QStringList{QStringLiteral("Ignored link (no account service is configured): tarnwick://login-callback")});
    }

    void signInSignOutSwitchTheScreenLive()
    {
        AuthFixture fixture;
        auto running = start(&fixture);
        QVERIFY(running);
        // Waited for, since the sign-in screen may appear a little after the window.
        QTRY_VERIFY(running->shows(QStringLiteral("signIn")));
        QVERIFY(!running->shows(QStringLiteral("sidebar")));

        // A link opened with the program signs in: the sidebar replaces the screen.
        QCOMPARE(errorText(QCoro::waitFor(running->auth()->sendMagicLink(QStringLiteral("ann@example.com")))), QString());
        // The last link the local backend produced, the one for the sign-in just sent.
        running->app->openUrl(fixture.links.last());
        QTRY_VERIFY(running->shows(QStringLiteral("sidebar")));
        QCOMPARE(running->app->rootScreen(), QStringLiteral("sidebar"));

        // The settings' sign-out brings the sign-in screen back.
        running->auth()->requestSignOut();
        QTRY_VERIFY(running->shows(QStringLiteral("signIn")));
        QVERIFY(!running->auth()->hadCachedSession());

        // A bad link shows its reason on the sign-in screen.
        running->app->openUrl(QUrl(QStringLiteral("tarnwick://login-callback#error=access_denied&error_code=otp_expired&error_description=Email+link+is+invalid+or+has+expired")));
        QTRY_COMPARE(ObjectTree::find(running->window, QStringLiteral("errorText"))->property("text").toString(),
                     QStringLiteral("Email link is invalid or has expired"));

        // The footer's links open in the browser through the shell.
        QMetaObject::invokeMethod(ObjectTree::find(running->window, QStringLiteral("signIn")), "openUrlRequested",
                                  Q_ARG(QUrl, QUrl(QStringLiteral("https://tarnwick.app/terms"))));
        QCOMPARE(running->opened, QList<QUrl>{QUrl(QStringLiteral("https://tarnwick.app/terms"))});
    }

    void cachedSessionShowsTheSidebarThenARevokedOneFallsBack()
    {
        AuthFixture fixture;
        {
            // Signs in once and destroys the manager, leaving only the stored session for the
            // windows below.
            auto first = fixture.restoredManager();
            fixture.signIn(*first, QStringLiteral("ann@example.com"));
        }
        {
            auto running = start(&fixture);
            QVERIFY(running);
            // Checked without waiting: the cached session alone puts the sidebar up at start.
            QVERIFY(running->shows(QStringLiteral("sidebar")));
            QCoro::waitFor(running->auth()->restored());
            // Exactly one /user call: the restored session is checked against the backend once.
            QTRY_COMPARE(fixture.backend.requestsTo(QStringLiteral("/user")).size(), 1);
            // Lets any screen change caused by that check land before looking again.
            QCoreApplication::processEvents();
            QVERIFY(running->shows(QStringLiteral("sidebar")));
        }
        fixture.backend.revokeAll();
        auto running = start(&fixture);
        // Even a revoked session shows the sidebar first; the sign-in screen follows once the
        // backend refuses it.
        QVERIFY(running->shows(QStringLiteral("sidebar")));
        QTRY_VERIFY(running->shows(QStringLiteral("signIn")));
        // And says why.
        QTRY_COMPARE(ObjectTree::find(running->window, QStringLiteral("errorText"))->property("text").toString(),
                     QStringLiteral("Your session ended: Session from session_id claim in JWT does not exist"));
    }
};

TARNWICK_TEST_MAIN(TestRootScreen)

#include "tst_rootscreen.moc"
