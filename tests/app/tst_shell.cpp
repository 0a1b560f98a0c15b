/*
 * Loads the real Main.qml against a TarnwickApp whose player reader is scripted. It checks the
 * window's shape, the first-run sheets, the menu and shortcuts, the update banner, the sidebar,
 * keyboard focus and accessibility. start() builds a Running bundle of app, objects and QML
 * engine, in that order. Tests reach items by objectName through ObjectTree and drive them with
 * invokeMethod, synthetic keys and clicks, or accessibility actions. init() clears the settings
 * before every test, so a test that must get past the welcome and consent sheets writes their keys
 * before calling start(). Each test owns a QTemporaryDir for player data and, where needed, a
 * local ServiceServer serving an update feed.
 */
#include "TestSupport.h"

#include "app/ObjectTree.h"
#include "store/TableGroup.h"
#include "app/TarnwickApp.h"
#include "client/ClientLauncher.h"
#include "ServiceServer.h"
#include "services/Analytics.h"
#include "services/UpdateController.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSettings>
#include <QtQml/QQmlExtensionPlugin>

// Registers the statically linked Tarnwick QML module, so the engine can resolve Main.qml and its
// imports from the resources without loading a plugin at run time.
Q_IMPORT_QML_PLUGIN(TarnwickPlugin)

namespace {
// A reader whose events the test publishes.
class ScriptedReader : public PlayerReader {
public:
    using PlayerReader::publishObservation;
    // Starts nothing, so observations reach the app only when a test calls publishObservation,
    // which the using declaration above makes public.
    void startMonitoring() override {}
};

// An account with no session, so the window shows the sign-in screen; it
// counts the requests the screen makes and sends nothing.
class SignedOutAccount : public AuthManager {
public:
    // Counts sign-in attempts of every kind. The keyboard tests expect it to stay at 0 while
    // sheets cover the sign-in screen.
    int requests = 0;
    QCoro::Task<std::optional<AuthError>> signInWithApple(QString, QString) override { ++requests; co_return std::nullopt; }
    QCoro::Task<std::optional<AuthError>> sendMagicLink(QString) override { ++requests; co_return std::nullopt; }
    // Handling a callback and signing out do not count as requests.
    QCoro::Task<std::optional<AuthError>> handleCallback(QUrl) override { co_return std::nullopt; }
    QCoro::Task<std::optional<AuthError>> signOut() override { co_return std::nullopt; }
    QCoro::Task<std::optional<AuthError>> signInWithAppleInBrowser() override { ++requests; co_return std::nullopt; }
};
} // namespace

// The real window (Main.qml) with the application's objects, offscreen.
class TestShell : public QObject {
    Q_OBJECT

    struct Running {
        // Declared before engine, so it is destroyed after it: the QML and its bindings go before
        // the app objects they show.
        std::unique_ptr<TarnwickApp> app;
        std::unique_ptr<QQmlApplicationEngine> engine;
        // The engine's first root object; the engine owns it, so it is not deleted here.
        QQuickWindow *window = nullptr;
        // Set when the app calls the reader factory passed in start(); the app owns the reader.
        ScriptedReader *reader = nullptr;

        // Searches the window's object tree by objectName and returns nullptr when nothing
        // matches. Tests use this to wait for an item to appear.
        QObject *find(const QString &name) const { return ObjectTree::find(window, name); }
        // The named item must exist, because the result of find is used without a null check.
        bool popupVisible(const QString &name) const { return find(name)->property("visible").toBool(); }
    };

    // Builds the app for dataDir, makes its objects and loads Main.qml, returning nullptr if the
    // QML fails to load. A given update controller replaces the app's own. A given account pointer
    // receives the SignedOutAccount that the app creates for authentication.
    std::unique_ptr<Running> start(const QString &dataDir, UpdateController *updateController = nullptr,
                                   SignedOutAccount **account = nullptr)
    {
        auto running = std::make_unique<Running>();
        // The Running is made first, so the reader factory can record the reader's address in it
        // before the app exists.
        Running *r = running.get();
        TarnwickApp::Options options{dataDir, 1, false, [r] {
            auto reader = std::make_unique<ScriptedReader>();
            r->reader = reader.get();
            return reader;
        }};
        options.updateController = updateController;
        if (account) {
            // Authentication is replaced only when the caller passes an account out-parameter. The
            // factory writes the new account's address there, so the test can read its request
            // count.
            options.makeAuth = [account] {
                auto made = std::make_unique<SignedOutAccount>();
                *account = made.get();
                return std::unique_ptr<AuthManager>(std::move(made));
            };
        }
        running->app = std::make_unique<TarnwickApp>(options);
        // The app's objects are made before the engine loads Main.qml, which refers to them.
        running->app->makeObjects();
        running->engine = std::make_unique<QQmlApplicationEngine>();
        // Lets the engine find the Tarnwick module under qrc:/ for Main.qml's imports.
        running->engine->addImportPath(QStringLiteral("qrc:/"));
        running->engine->load(QUrl(QStringLiteral("qrc:/Tarnwick/Main.qml")));
        if (running->engine->rootObjects().isEmpty())
            return nullptr;
        // The first root object is the main window; if the cast fails, window stays null.
        running->window = qobject_cast<QQuickWindow *>(running->engine->rootObjects().constFirst());
        return running;
    }

    // The window's accessible objects, as a screen reader walks them.
    static QList<QAccessibleInterface *> accessibleTree(QQuickWindow *window)
    {
        // Walks breadth-first from the window's interface, skipping null or invalid nodes along
        // with their subtrees. Hidden nodes are kept, and callers filter on state where it
        // matters.
        QList<QAccessibleInterface *> found;
        QList<QAccessibleInterface *> pending{QAccessible::queryAccessibleInterface(window)};
        while (!pending.isEmpty()) {
            QAccessibleInterface *node = pending.takeFirst();
            if (!node || !node->isValid())
                continue;
            found.append(node);
            for (int i = 0; i < node->childCount(); ++i)
                pending.append(node->child(i));
        }
        return found;
    }
    static QAccessibleInterface *accessibleNamed(QQuickWindow *window, const QString &name)
    {
        // Returns the first node in breadth-first order whose name matches exactly, or nullptr
        // when none does.
        for (QAccessibleInterface *node : accessibleTree(window))
            if (node->text(QAccessible::Name) == name)
                return node;
        return nullptr;
    }

    static PlayerObservation observation(const QString &name, qint64 id, const QString &table)
    {
        // Every observation carries the same stats, game and table title; only the name, ID and
        // table vary. So each player lands in the NLHE Ring section of its table.
        PlayerObservation o;
        o.name = name;
        o.playerId = id;
        o.stats = PlayerStats{31.5, 12.2, 240};
        o.gameType = GameType{GameVariant::nlhe, GameMode::ring};
        o.tableID = table;
        o.tableTitle = QStringLiteral("NLHE 0.5/1");
        return o;
    }

    // Presses a control the way assistive technology does.
    static bool pressThroughAccessibility(QObject *control, const QString &expectedName)
    {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
        // Returns false when the control has no accessible interface, no actions, or a name other
        // than the one expected. A renamed control therefore fails the test instead of being
        // pressed under a wrong name.
        if (!accessible || !accessible->actionInterface() || accessible->text(QAccessible::Name) != expectedName)
            return false;
        // True means only that the press was sent, so callers check its effect themselves.
        accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        return true;
    }

    static QQuickItem *item(const Running &running, const QString &name)
    {
        return qobject_cast<QQuickItem *>(running.find(name));
    }
    // The window's focused item, and whether it lies inside `ancestor`.
    static bool focusIsIn(QQuickWindow *window, QQuickItem *ancestor)
    {
        QQuickItem *focused = window->activeFocusItem();
        // False when nothing has focus; the ancestor itself counts as inside.
        return focused && (focused == ancestor || ancestor->isAncestorOf(focused));
    }
    static void typeText(QQuickWindow *window, const QString &text)
    {
        // Each character is sent as the key of its Latin-1 code, which is enough for the plain
        // ASCII text these tests type.
        for (QChar c : text)
            QTest::keyClick(window, c.toLatin1());
    }
    // A click at the centre of an item, through the window.
    static void clickAtCentre(QQuickWindow *window, QQuickItem *target)
    {
        // The click goes through the window, so it reaches whatever item lies on top at that
        // point. This is how a sheet lying over the sidebar is tested.
        QTest::mouseClick(window, Qt::LeftButton, {}, target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }
    static std::unique_ptr<Running> activated(std::unique_ptr<Running> running)
    {
        // A failed start stays null.
        if (!running)
            return running;
        running->window->requestActivate();
        // Key events reach the focus item only while the window is active, so an inactive window
        // gives nullptr.
        if (!QTest::qWaitForWindowActive(running->window))
            return nullptr;
        return running;
    }
    // Tables full of opponents, so that whatever a sheet shows lies over
    // rows and section headers.
    static void fillTables(PlayerStore *store)
    {
        // 3 tables × 6 names = 18 players with IDs 101 to 118, named like Ann500. The sidebar ends
        // up with three sections.
        qint64 id = 100;
        for (const QString &table : {QStringLiteral("500"), QStringLiteral("501"), QStringLiteral("502")})
            for (const QString &name : {QStringLiteral("Ann"), QStringLiteral("Bob"), QStringLiteral("Cid"), QStringLiteral("Dee"),
                                        QStringLiteral("Eve"), QStringLiteral("Fay")})
                store->importObservation(observation(name + table, ++id, table), true);
    }

    static void skipFirstRun()
    {
        // Must run after init() has cleared the settings and before start(), because the app reads
        // these keys when it makes the window.
        TestSupport::setSetting(QStringLiteral("tarnwick.welcome.shown"), true);
        TestSupport::setSetting(QStringLiteral("tarnwick.consent.shown"), true);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Set before any engine loads, which Qt Quick Controls requires for a style to take
        // effect.
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        // As when a screen reader runs: controls answer accessibility actions.
        QAccessible::setActive(true);
    }

    // The launch check shows the banner; pressing it checks by hand, and the
    // dialog's install opens the download.
    void updateBannerAndDialog()
    {
        skipFirstRun();
        ServiceServer feed;
        // A feed with one item whose build number is higher than the 100 passed below.
        feed.body = "<rss xmlns:sparkle='http://www.andymatuschak.org/xml-namespaces/sparkle' version='2.0'><channel>"
                    "<item><enclosure url='https://example.com/Tarnwick-2.0.zip' sparkle:version='200' "
                    "sparkle:shortVersionString='2.0'/></item></channel></rss>";
        QList<QUrl> opened;
        // Passes the feed's URL, this build's number and display version, and a callback that
        // records each URL instead of opening a browser.
        UpdateController updates({QUrl(feed.base() + QStringLiteral("/appcast.xml")), QStringLiteral("100"),
                                  QStringLiteral("1.0"), [&](const QUrl &url) { opened.append(url); }});
        QTemporaryDir dir;
        auto running = start(dir.path(), &updates);
        QVERIFY(running);
        QObject *banner = running->find(QStringLiteral("updateBanner"));
        QVERIFY(banner);
        QTRY_VERIFY(banner->property("visible").toBool());
        // Exactly one request so far, from the check made at launch.
        QCOMPARE(feed.requests.size(), 1);
        QCOMPARE(ObjectTree::find(banner, QStringLiteral("bannerText"))->property("text").toString(),
                 QStringLiteral("Update available \u2014 v2.0"));

        // Emitting the banner's clicked signal opens the update dialog, which checks again.
        QVERIFY(QMetaObject::invokeMethod(banner, "clicked"));
        QVERIFY(running->popupVisible(QStringLiteral("updateDialog")));
        QTRY_COMPARE(running->find(QStringLiteral("updateDialog"))->property("checkState").toString(), QStringLiteral("updateAvailable"));
        // Presses Install through its accessible action, after checking that the button is named
        // Install.
        QVERIFY(pressThroughAccessibility(running->find(QStringLiteral("updateInstallButton")), QStringLiteral("Install")));
        // The URL opened is the enclosure URL from the feed.
        QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.com/Tarnwick-2.0.zip"))});
        QTRY_VERIFY(!running->popupVisible(QStringLiteral("updateDialog")));

        // Installed elsewhere: the next check finds nothing and the banner goes.
        feed.body = "<rss version='2.0'><channel></channel></rss>";
        // From now on the server sends an empty channel, and the test runs a background check by
        // hand.
        updates.checkInBackground();
        QTRY_VERIFY(!updates.updateAvailable());
        // The banner follows the controller and hides.
        QTRY_VERIFY(!banner->property("visible").toBool());
    }

    // The frameless window resizes from every edge and corner, and the
    // settings panel takes the window's width.
    void resizesFromEveryEdgeAndSettingsUseTheWidth()
    {
        skipFirstRun();
        QTemporaryDir dir;
        auto running = start(dir.path());
        QVERIFY(running);
        QQuickWindow *w = running->window;
        // The window's own rectangle in scene coordinates, against which the areas' edges are
        // compared.
        const QRectF window(0, 0, w->width(), w->height());
        // Each resize area's objectName and the Qt::Edges value it must declare: the four sides
        // and the four corners.
        const QList<std::pair<QString, int>> areas{
            {QStringLiteral("leftEdge"), Qt::LeftEdge},
            {QStringLiteral("rightEdge"), Qt::RightEdge},
            {QStringLiteral("topEdge"), Qt::TopEdge},
            {QStringLiteral("bottomEdge"), Qt::BottomEdge},
            {QStringLiteral("topLeftCorner"), Qt::TopEdge | Qt::LeftEdge},
            {QStringLiteral("topRightCorner"), Qt::TopEdge | Qt::RightEdge},
            {QStringLiteral("bottomLeftCorner"), Qt::BottomEdge | Qt::LeftEdge},
            {QStringLiteral("bottomRightCorner"), Qt::BottomEdge | Qt::RightEdge},
        };
        for (const auto &[name, edges] : areas) {
            auto *area = qobject_cast<QQuickItem *>(running->find(name));
            QVERIFY2(area, qPrintable(name));
            QCOMPARE(area->property("edges").toInt(), edges);
            // The area's box in scene coordinates. For QRectF, right() is x + width and bottom()
            // is y + height, the same as for the window rectangle built above.
            const QRectF box = area->mapRectToScene(QRectF(0, 0, area->width(), area->height()));
            // Each lies on the edges it resizes.
            if (edges & Qt::LeftEdge)
                QCOMPARE(box.left(), window.left());
            if (edges & Qt::RightEdge)
                QCOMPARE(box.right(), window.right());
            if (edges & Qt::TopEdge)
                QCOMPARE(box.top(), window.top());
            if (edges & Qt::BottomEdge)
                QCOMPARE(box.bottom(), window.bottom());
        }

        // openSettings is called as a method of the window's root object.
        QVERIFY(QMetaObject::invokeMethod(w, "openSettings"));
        QObject *sheet = running->find(QStringLiteral("settingsSheet"));
        QTRY_VERIFY(sheet->property("visible").toBool());
        // The sheet is 16 px narrower than the window.
        QCOMPARE(sheet->property("width").toReal(), w->width() - 16.0);
        w->setWidth(420);
        // At the 420 px maximum width, the sheet follows: 420 − 16 = 404.
        QTRY_COMPARE(sheet->property("width").toReal(), 404.0);
    }

    // A client command that cannot start is shown with its reason and a
    // way to its setting, and "Client Settings…" opens the panel at the
    // command, where a new one is saved and used from then on.
    void clientThatCannotStartIsExplained()
    {
        skipFirstRun();
        // A command naming a program that does not exist, with one argument, stored under the key
        // the app reads for its client command.
        TestSupport::setSetting(QLatin1String(ClientCommand::settingsKey), QStringLiteral("/nonexistent/poker-client --user-data-dir=/tmp/x"));
        QTemporaryDir dir;
        auto running = start(dir.path());
        QVERIFY(running);
        // The app logs the failure as a warning. ignoreMessage makes the test fail if that warning
        // is missing, and keeps it out of the output.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^The poker client cannot start: “/nonexistent/poker-client” was not found")));
        // Launches the client with the stored command.
        running->app->restartClient();
        QTRY_COMPARE(running->app->monitor()->launchError(), QStringLiteral("“/nonexistent/poker-client” was not found"));
        QObject *failed = nullptr;
        // Waits until the cannot-start view has been made.
        QTRY_VERIFY((failed = running->find(QStringLiteral("cannotStartState"))) != nullptr);
        QCOMPARE(running->find(QStringLiteral("launchErrorText"))->property("text").toString(),
                 QStringLiteral("The client command failed: “/nonexistent/poker-client” was not found."));

        QObject *settingsButton = running->find(QStringLiteral("clientSettingsButton"));
        QCOMPARE(settingsButton->property("text").toString(), QStringLiteral("Client Settings\u2026"));
        QVERIFY(QMetaObject::invokeMethod(settingsButton, "clicked"));
        QTRY_VERIFY(running->popupVisible(QStringLiteral("settingsSheet")));
        QObject *field = nullptr;
        QTRY_VERIFY((field = running->find(QStringLiteral("clientCommandField"))) != nullptr);
        // Opened from this button, the panel puts focus in the command field, which shows the
        // stored command.
        QTRY_VERIFY(field->property("activeFocus").toBool());
        QCOMPARE(field->property("text").toString(), QStringLiteral("/nonexistent/poker-client --user-data-dir=/tmp/x"));
        // Sets a new command and commits it by emitting editingFinished, as happens when the user
        // leaves the field.
        QVERIFY(field->setProperty("text", QStringLiteral("/bin/true --user-data-dir=/tmp/y")));
        QVERIFY(QMetaObject::invokeMethod(field, "editingFinished"));
        // The commit saves the command at once, under the same key.
        QCOMPARE(QSettings().value(QLatin1String(ClientCommand::settingsKey)).toString(), QStringLiteral("/bin/true --user-data-dir=/tmp/y"));
        // The launcher takes the program from the new command, apart from its arguments.
        QCOMPARE(running->app->launcher()->command().program, QStringLiteral("/bin/true"));
    }

    // The header's menu and the window's shortcuts.
    void menuAndShortcuts()
    {
        skipFirstRun();
        // An empty feed URL: this build has no update feed, and the open callback is empty.
        UpdateController updates({QUrl(), QStringLiteral("100"), QStringLiteral("1.0"), {}});
        QTemporaryDir dir;
        auto running = start(dir.path(), &updates);
        QVERIFY(running);
        QQuickWindow *w = running->window;
        w->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QObject *menu = running->find(QStringLiteral("appMenu"));
        QVERIFY(menu);

        auto *header = qobject_cast<QQuickItem *>(running->find(QStringLiteral("header")));
        QVERIFY(header);
        // A point 60 px into the header, at half its height.
        const QPoint inHeader = header->mapToScene(QPointF(60, header->height() / 2)).toPoint();
        // A right click in the header opens the app menu.
        QTest::mouseClick(w, Qt::RightButton, {}, inHeader);
        QTRY_VERIFY(menu->property("opened").toBool());
        QVERIFY(QMetaObject::invokeMethod(menu, "close"));
        QTRY_VERIFY(!menu->property("visible").toBool());

        // Shift+F10, the keyboard's context-menu shortcut, opens the same menu.
        QTest::keyClick(w, Qt::Key_F10, Qt::ShiftModifier);
        QTRY_VERIFY(menu->property("opened").toBool());
        // No feed in this build: "Check for Updates…" is left out, and
        // no failure dialog can come up.
        QObject *checkItem = ObjectTree::find(menu, QStringLiteral("checkForUpdatesItem"));
        QVERIFY(checkItem);
        QVERIFY(!checkItem->property("visible").toBool());
        QVERIFY(!checkItem->property("enabled").toBool());
        QVERIFY(QMetaObject::invokeMethod(menu, "close"));
        QTRY_VERIFY(!menu->property("visible").toBool());
        // The controller was never asked to check.
        QCOMPARE(updates.checkState(), UpdateController::CheckState::idle);
        QVERIFY(!running->popupVisible(QStringLiteral("updateDialog")));

        // Ctrl+Comma opens the settings sheet.
        QTest::keyClick(w, Qt::Key_Comma, Qt::ControlModifier);
        QTRY_VERIFY(running->popupVisible(QStringLiteral("settingsSheet")));
        QVERIFY(QMetaObject::invokeMethod(running->find(QStringLiteral("settingsSheet")), "close"));
        QTRY_VERIFY(!running->popupVisible(QStringLiteral("settingsSheet")));

        // Ctrl+Q and the menu's Quit both end the program as every quit does.
        QSignalSpy quit(running->engine.get(), &QQmlEngine::quit);
        QTest::keyClick(w, Qt::Key_Q, Qt::ControlModifier);
        // The count rises by exactly one for each path, so each emits the engine's quit signal
        // once.
        QCOMPARE(quit.size(), 1);
        QVERIFY(QMetaObject::invokeMethod(menu, "quitRequested"));
        QCOMPARE(quit.size(), 2);
    }
    // Qt Test runs init() before every test function, wherever it is declared. So each test starts
    // with empty settings, and the first-run sheets show unless the test writes their keys.
    void init() { TestSupport::clearSettings(); }

    void windowShape()
    {
        QTemporaryDir dir;
        auto running = start(dir.path());
        QVERIFY(running);
        QQuickWindow *w = running->window;
        // main is the name the end-to-end test waits for on the inspect socket.
        QCOMPARE(w->objectName(), QStringLiteral("main"));
        QCOMPARE(w->title(), QStringLiteral("Tarnwick"));
        // These are the same default size and bounds that the panel test gives
        // WindowGeometry::fitted: 360 x 700, width 220 to 420, height at least 420.
        QCOMPARE(w->width(), 360);
        QCOMPARE(w->height(), 700);
        QCOMPARE(w->minimumWidth(), 220);
        QCOMPARE(w->maximumWidth(), 420);
        QCOMPARE(w->minimumHeight(), 420);
        QVERIFY(w->flags().testFlag(Qt::FramelessWindowHint));
        // The window-behaviour object drives this same window.
        QCOMPARE(running->app->windowBehavior()->window(), w);
    }

    void firstRunOrder_data()
    {
        QTest::addColumn<bool>("welcomeShown");
        QTest::addColumn<bool>("consentShown");
        QTest::addColumn<bool>("welcomeVisible");
        QTest::addColumn<bool>("consentVisible");
        // Nothing stored yet: welcome shows, and consent waits behind it.
        QTest::newRow("first launch: welcome") << false << false << true << false;
        // Welcome was seen but consent was not, so only consent shows.
        QTest::newRow("quit during consent: consent alone") << true << false << false << true;
        QTest::newRow("later launches: neither") << true << true << false << false;
    }

    void firstRunOrder()
    {
        QFETCH(bool, welcomeShown);
        QFETCH(bool, consentShown);
        QFETCH(bool, welcomeVisible);
        QFETCH(bool, consentVisible);
        if (welcomeShown)
            TestSupport::setSetting(QStringLiteral("tarnwick.welcome.shown"), true);
        if (consentShown)
            TestSupport::setSetting(QStringLiteral("tarnwick.consent.shown"), true);
        QTemporaryDir dir;
        auto running = start(dir.path());
        QVERIFY(running);
        QCOMPARE(running->popupVisible(QStringLiteral("welcomeSheet")), welcomeVisible);
        QCOMPARE(running->popupVisible(QStringLiteral("consentSheet")), consentVisible);
    }

    // Welcome, then consent; then neither, with the keys stored.
    void welcomeThenConsent()
    {
        QTemporaryDir dir;
        auto running = start(dir.path());
        QVERIFY(running);
        QVERIFY(running->popupVisible(QStringLiteral("welcomeSheet")));
        // dismiss writes the welcome key at once, so it is stored even if the program quits during
        // consent.
        QVERIFY(QMetaObject::invokeMethod(running->find(QStringLiteral("welcomeView")), "dismiss"));
        QCOMPARE(QSettings().value(QStringLiteral("tarnwick.welcome.shown")).toBool(), true);
        QVERIFY(!running->popupVisible(QStringLiteral("welcomeSheet")));
        // Consent follows welcome in the same run.
        QVERIFY(running->popupVisible(QStringLiteral("consentSheet")));
        // proceed writes the consent key and closes the sheet.
        QVERIFY(QMetaObject::invokeMethod(running->find(QStringLiteral("consentView")), "proceed"));
        QCOMPARE(QSettings().value(QStringLiteral("tarnwick.consent.shown")).toBool(), true);
        QVERIFY(!running->popupVisible(QStringLiteral("consentSheet")));
    }

    void dismissingWelcomeAfterConsentShowsNoConsent()
    {
        TestSupport::setSetting(QStringLiteral("tarnwick.consent.shown"), true);
        QTemporaryDir dir;
        auto running = start(dir.path());
        QVERIFY(running);
        // With consent already recorded, dismissing welcome must not ask for consent again.
        running->app->dismissWelcome();
        QVERIFY(!running->app->showConsent());
    }

    // The sidebar lists the store's sections through the store's models,
    // and a reading of an opponent opens that opponent's editor: reader,
    // forwarder, store, sidebar.
    void sidebarShowsTheStoresTables()
    {
        TestSupport::setSetting(QStringLiteral("tarnwick.welcome.shown"), true);
        TestSupport::setSetting(QStringLiteral("tarnwick.consent.shown"), true);
        QTemporaryDir dir;
        auto running = start(dir.path());
        QVERIFY(running);
        PlayerStore *store = running->app->store();
        QVERIFY(running->find(QStringLiteral("emptyState"))->property("visible").toBool());
        // Two players at table 500 make one section, whose object is named section_NLHE Ring|500
        // after its game and table.
        const ImportResult ann = store->importObservation(observation(QStringLiteral("Ann"), 11, QStringLiteral("500")), true);
        const ImportResult bob = store->importObservation(observation(QStringLiteral("Bob"), 12, QStringLiteral("500")), true);
        QTRY_VERIFY(running->find(QStringLiteral("section_NLHE Ring|500")));
        // The empty state hides once the store has players.
        QVERIFY(!running->find(QStringLiteral("emptyState"))->property("visible").toBool());

        // A reading that matches Bob by name and ID expands his row, and only his.
        running->reader->publishObservation(observation(QStringLiteral("Bob"), 12, QStringLiteral("500")));
        // The rowKey returned by the import names the row's item as row_ followed by the key.
        QObject *row = running->find(QStringLiteral("row_") + bob.rowKey);
        QVERIFY(row);
        QTRY_VERIFY(row->property("isExpanded").toBool());
        QVERIFY(!running->find(QStringLiteral("row_") + ann.rowKey)->property("isExpanded").toBool());

        // A note typed just before the window closes is saved.
        QObject *note = ObjectTree::find(row, QStringLiteral("noteEdit"));
        QVERIFY(note);
        // Only the text property is set, as typing would set it, with no explicit commit.
        note->setProperty("text", QStringLiteral("calls too much"));
        // Closing the window must write the note into the store at once, because the check right
        // after does not wait.
        running->window->close();
        // playerMatching with an empty GameType finds Bob by name and ID.
        QCOMPARE(store->playerMatching(QStringLiteral("Bob"), 12, GameType{})->note, QStringLiteral("calls too much"));
    }

    // Through the platform's accessibility interface: every control of the
    // sidebar has a name and a role, and does what its action asks.
    void controlsAreNamedAndAct()
    {
        TestSupport::setSetting(QStringLiteral("tarnwick.welcome.shown"), true);
        TestSupport::setSetting(QStringLiteral("tarnwick.consent.shown"), true);
        QTemporaryDir dir;
        auto running = start(dir.path());
        QVERIFY(running);
        const ImportResult ann = running->app->store()->importObservation(observation(QStringLiteral("Ann"), 11, QStringLiteral("500")), true);
        QTRY_VERIFY(running->find(QStringLiteral("row_") + ann.rowKey));
        // Waits until the window has been shown before walking its accessibility tree.
        QVERIFY(QTest::qWaitForWindowExposed(running->window));

        // The roles counted as controls. Items with other roles, such as plain text, may have no
        // name.
        const QList<QAccessible::Role> controls{QAccessible::Button, QAccessible::CheckBox, QAccessible::RadioButton,
                                                QAccessible::EditableText, QAccessible::Link};
        QStringList names;
        for (QAccessibleInterface *node : accessibleTree(running->window)) {
            // Invisible nodes are skipped, so only what a screen reader can reach must carry a
            // name.
            if (!controls.contains(node->role()) || node->state().invisible)
                continue;
            QVERIFY2(!node->text(QAccessible::Name).isEmpty(),
                     qPrintable(QStringLiteral("a control without a name, role %1").arg(int(node->role()))));
            names.append(node->text(QAccessible::Name));
        }
        // On failure, the message lists every name found.
        QVERIFY2(names.contains(QStringLiteral("search")), qPrintable(names.join(u',')));
        QVERIFY(names.contains(QStringLiteral("settings")));
        QVERIFY(names.contains(QStringLiteral("Ann")));
        // Names the sidebar must expose: the search and settings buttons, Ann's row, and collapse.
        QVERIFY(names.contains(QStringLiteral("collapse")));

        // The row's press opens its editor; the settings button's opens the
        // settings.
        QAccessibleInterface *row = accessibleNamed(running->window, QStringLiteral("Ann"));
        QVERIFY(row && row->actionInterface());
        // The row's press action expands Ann's editor, as a click would.
        row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(running->find(QStringLiteral("row_") + ann.rowKey)->property("isExpanded").toBool());
        QAccessibleInterface *settings = accessibleNamed(running->window, QStringLiteral("settings"));
        QVERIFY(settings && settings->actionInterface());
        settings->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(running->popupVisible(QStringLiteral("settingsSheet")));
    }

    // The first-run sheets over the sign-in screen own the keyboard: the
    // focus is in the sheet and stays there, Space and Return act on the
    // sheet's controls, and nothing reaches the e-mail field or the Apple
    // button behind them.
    void firstRunSheetsOwnTheKeyboard()
    {
        QTemporaryDir dir;
        SignedOutAccount *account = nullptr;
        // init() cleared the first-run keys, so welcome covers the sign-in screen. account
        // receives the SignedOutAccount made for the app.
        auto running = activated(start(dir.path(), nullptr, &account));
        QVERIFY(running);
        QQuickWindow *w = running->window;
        QVERIFY(running->find(QStringLiteral("signIn")));
        QQuickItem *email = item(*running, QStringLiteral("emailField"));
        QVERIFY(email);

        QQuickItem *welcome = item(*running, QStringLiteral("welcomeView"));
        QTRY_VERIFY(focusIsIn(w, welcome));
        // Focus starts on the welcome sheet's Got it button.
        QCOMPARE(w->activeFocusItem(), item(*running, QStringLiteral("gotItButton")));
        // Letters, Escape and Tab neither reach the e-mail field nor close the welcome sheet.
        typeText(w, QStringLiteral("ann"));
        QTest::keyClick(w, Qt::Key_Escape);
        QTest::keyClick(w, Qt::Key_Tab);
        QCOMPARE(email->property("text").toString(), QString());
        QVERIFY(running->popupVisible(QStringLiteral("welcomeSheet")));
        // Space presses the focused button: welcome is dismissed and consent opens.
        QTest::keyClick(w, Qt::Key_Space);
        QTRY_VERIFY(running->popupVisible(QStringLiteral("consentSheet")));

        // Consent: Space toggles the focused switch, not the Apple button.
        QQuickItem *consent = item(*running, QStringLiteral("consentView"));
        QTRY_VERIFY(focusIsIn(w, consent));
        // The focused item is the inner switch of the crash-report row, not the row itself.
        QQuickItem *crash = qobject_cast<QQuickItem *>(ObjectTree::find(running->find(QStringLiteral("crashToggle")), QStringLiteral("switch")));
        QCOMPARE(w->activeFocusItem(), crash);
        QTest::keyClick(w, Qt::Key_Space);
        // Space flips the switch, and the view's allowCrashReports with it.
        QVERIFY(consent->property("allowCrashReports").toBool());
        // No sign-in request was made, so Space went to the switch and not to a sign-in button
        // behind the sheet.
        QCOMPARE(account->requests, 0);
        typeText(w, QStringLiteral("ann"));
        QCOMPARE(email->property("text").toString(), QString());

        // Tab goes round the sheet's controls and stays in it.
        QList<QQuickItem *> visited;
        // Five Tabs, each one checked to stay inside the sheet.
        for (int i = 0; i < 5; ++i) {
            QTest::keyClick(w, Qt::Key_Tab);
            QVERIFY(focusIsIn(w, consent));
            visited.append(w->activeFocusItem());
        }
        // The fifth stop equals the first, so four Tabs from the first stop bring focus back to
        // it: the order cycles within the sheet.
        QCOMPARE(visited.last(), visited.first());
        QVERIFY(visited.contains(item(*running, QStringLiteral("continueButton"))));
        // Shift+Tab also stays inside the sheet.
        QTest::keyClick(w, Qt::Key_Tab, Qt::ShiftModifier);
        QVERIFY(focusIsIn(w, consent));

        // Return is Continue; then the keys go to the sign-in screen.
        QTest::keyClick(w, Qt::Key_Return);
        QTRY_VERIFY(!running->popupVisible(QStringLiteral("consentSheet")));
        // The switch turned on earlier is stored under tarnwick.consent.crash when consent closes.
        QCOMPARE(QSettings().value(QStringLiteral("tarnwick.consent.crash")).toBool(), true);
        // With the sheets gone, focus moves to the e-mail field.
        QTRY_COMPARE(w->activeFocusItem(), email);
        typeText(w, QStringLiteral("ann"));
        QCOMPARE(email->property("text").toString(), QStringLiteral("ann"));
        // Typing into the field sends no request.
        QCOMPARE(account->requests, 0);
    }

    // The settings sheet takes the keyboard from the search field behind it,
    // and Escape gives it back.
    void settingsSheetOwnsTheKeyboard()
    {
        skipFirstRun();
        QTemporaryDir dir;
        auto running = activated(start(dir.path()));
        QVERIFY(running);
        QQuickWindow *w = running->window;
        PlayerStore *store = running->app->store();
        // Ctrl+F opens search and moves focus into its field.
        QTest::keyClick(w, Qt::Key_F, Qt::ControlModifier);
        QTRY_COMPARE(w->activeFocusItem(), item(*running, QStringLiteral("searchField")));

        QTest::keyClick(w, Qt::Key_Comma, Qt::ControlModifier);
        QTRY_VERIFY(running->popupVisible(QStringLiteral("settingsSheet")));
        QQuickItem *view = item(*running, QStringLiteral("settingsView"));
        // Opening settings moves focus into the sheet, onto the keep-on-top switch.
        QTRY_VERIFY(focusIsIn(w, view));
        QQuickItem *keepOnTop = qobject_cast<QQuickItem *>(ObjectTree::find(running->find(QStringLiteral("keepOnTopRow")), QStringLiteral("switch")));
        QCOMPARE(w->activeFocusItem(), keepOnTop);
        // Focused, the switch shows its ring, on or off.
        QQuickItem *ring = qobject_cast<QQuickItem *>(ObjectTree::find(keepOnTop, QStringLiteral("focusRing")));
        // The ring shows while the switch has focus.
        QVERIFY(ring && ring->isVisible());
        const bool wasOnTop = running->app->windowBehavior()->floatOnTop();
        QTest::keyClick(w, Qt::Key_Space);
        // Space flips floatOnTop from whatever it was, and the ring stays visible in both states.
        QCOMPARE(running->app->windowBehavior()->floatOnTop(), !wasOnTop);
        QVERIFY(ring->isVisible());
        typeText(w, QStringLiteral("ann"));
        // Typing while the sheet has focus does not reach the search query behind it.
        QCOMPARE(store->searchQuery(), QString());
        // 30 Tabs, each of which must stay within the settings view.
        for (int i = 0; i < 30; ++i) {
            QTest::keyClick(w, Qt::Key_Tab);
            QVERIFY(focusIsIn(w, view));
        }

        QTest::keyClick(w, Qt::Key_Escape);
        QTRY_VERIFY(!running->popupVisible(QStringLiteral("settingsSheet")));
        // Closing the sheet leaves search open, and focus returns to its field.
        QVERIFY(running->find(QStringLiteral("sidebar"))->property("showSearch").toBool());
        QTRY_COMPARE(w->activeFocusItem(), item(*running, QStringLiteral("searchField")));
        typeText(w, QStringLiteral("bo"));
        // Typing now reaches the query.
        QCOMPARE(store->searchQuery(), QStringLiteral("bo"));
    }

    // A click on a switch in a sheet acts on that switch alone: nothing in
    // the sidebar under it opens, collapses or scrolls.
    void sheetSwitchClicksStayInTheSheet_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("row");
        // Each row gives the sheet and the objectName of the row whose switch is clicked.
        QTest::newRow("keep on top") << QStringLiteral("settingsSheet") << QStringLiteral("keepOnTopRow");
        QTest::newRow("all desktops") << QStringLiteral("settingsSheet") << QStringLiteral("allSpacesRow");
        QTest::newRow("a flag colour") << QStringLiteral("settingsSheet") << QStringLiteral("flag_orange");
        QTest::newRow("crash reports on the consent sheet") << QStringLiteral("consentSheet") << QStringLiteral("crashToggle");
    }
    void sheetSwitchClicksStayInTheSheet()
    {
        QFETCH(QString, sheet);
        QFETCH(QString, row);
        TestSupport::setSetting(QStringLiteral("tarnwick.welcome.shown"), true);
        // The consent key is left unset for the consent case, so that sheet opens on start;
        // settings is opened by hand below.
        if (sheet != QStringLiteral("consentSheet"))
            TestSupport::setSetting(QStringLiteral("tarnwick.consent.shown"), true);
        QTemporaryDir dir;
        auto running = activated(start(dir.path()));
        QVERIFY(running);
        QQuickWindow *w = running->window;
        // 18 players in three sections lie under the sheet.
        fillTables(running->app->store());
        QObject *sidebar = running->find(QStringLiteral("sidebar"));
        QTRY_COMPARE(sidebar->property("sectionCount").toInt(), 3);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        auto *list = item(*running, QStringLiteral("sectionList"));
        // Scrolls the sidebar list by 40 px, so a scroll caused by the click would show as a
        // changed contentY.
        list->setProperty("contentY", 40);
        // Gives the list a moment to settle at its new position.
        QTest::qWait(50);
        if (sheet == QStringLiteral("settingsSheet"))
            QVERIFY(QMetaObject::invokeMethod(running->find(sheet), "open"));
        QTRY_VERIFY(running->find(sheet)->property("opened").toBool());

        QObject *owner = running->find(row);
        QVERIFY(owner);
        // The row's inner switch is the control that gets clicked.
        auto *control = qobject_cast<QQuickItem *>(ObjectTree::find(owner, QStringLiteral("switch")));
        QVERIFY(control);
        // Scrolled into the panel's view.
        if (auto *scroll = item(*running, QStringLiteral("settingsScroll"))) {
            auto *content = scroll->property("contentItem").value<QQuickItem *>();
            // Scrolls the settings panel so that the switch lies 40 px below the top of the view,
            // or to 0 when the switch is nearer the top than that.
            scroll->setProperty("contentY", std::max<qreal>(0, control->mapToItem(content, QPointF(0, 0)).y() - 40));
            QTest::qWait(50);
        }
        // The switch's track is a child item, and it is clicked as well as the switch.
        auto *track = qobject_cast<QQuickItem *>(ObjectTree::find(control, QStringLiteral("toggle")));
        const qreal contentY = list->property("contentY").toReal();
        // Each click must flip checked exactly once: first on the switch, then on its track.
        for (QQuickItem *target : {control, track}) {
            const bool was = control->property("checked").toBool();
            clickAtCentre(w, target);
            QTRY_COMPARE(control->property("checked").toBool(), !was);
        }
        // Allows time for a click that passed through the sheet to act on the sidebar.
        QTest::qWait(300);
        // No row expanded, no table collapsed, the list where it was, and the sheet still open.
        QCOMPARE(sidebar->property("expandedRowID").toString(), QString());
        QCOMPARE(sidebar->property("collapsedTables").toMap(), QVariantMap());
        QCOMPARE(list->property("contentY").toReal(), contentY);
        QVERIFY(running->find(sheet)->property("opened").toBool());
    }

    // The menu's arrow keys wrap round, over the separator. A build with a
    // feed, so that "Check for Updates…" is in the menu.
    void menuArrowKeysWrap()
    {
        skipFirstRun();
        ServiceServer feed;
        // The feed is empty but present, so Check for Updates is in the menu.
        feed.body = "<rss version='2.0'><channel></channel></rss>";
        UpdateController updates({QUrl(feed.base() + QStringLiteral("/appcast.xml")), QStringLiteral("100"),
                                  QStringLiteral("1.0"), [](const QUrl &) {}});
        QTemporaryDir dir;
        auto running = activated(start(dir.path(), &updates));
        QVERIFY(running);
        QQuickWindow *w = running->window;
        QObject *menu = running->find(QStringLiteral("appMenu"));
        QTest::keyClick(w, Qt::Key_F10, Qt::ShiftModifier);
        QTRY_VERIFY(menu->property("opened").toBool());
        // Returns which of the three items is highlighted, or an empty string when none is.
        const auto highlighted = [&] {
            return ObjectTree::find(menu, QStringLiteral("quitItem"))->property("highlighted").toBool() ? QStringLiteral("quit")
                 : ObjectTree::find(menu, QStringLiteral("settingsItem"))->property("highlighted").toBool() ? QStringLiteral("settings")
                 : ObjectTree::find(menu, QStringLiteral("checkForUpdatesItem"))->property("highlighted").toBool() ? QStringLiteral("updates")
                 : QString();
        };
        // The first Down lands on Settings.
        QTest::keyClick(w, Qt::Key_Down);
        QCOMPARE(highlighted(), QStringLiteral("settings"));
        QTest::keyClick(w, Qt::Key_Up);
        // Up from Settings wraps round to Quit.
        QCOMPARE(highlighted(), QStringLiteral("quit"));
        QTest::keyClick(w, Qt::Key_Down);
        // Down from Quit wraps back to Settings.
        QCOMPARE(highlighted(), QStringLiteral("settings"));
        QTest::keyClick(w, Qt::Key_Up);
        QTest::keyClick(w, Qt::Key_Up);
        // Two Ups from Settings reach Quit and then Check for Updates, the item above it.
        QCOMPARE(highlighted(), QStringLiteral("updates"));
    }

    // Search gives the keyboard back when it closes: Escape clears and
    // closes it, typing then reaches no query, and Ctrl+F opens it empty.
    void searchGivesTheKeyboardBack()
    {
        skipFirstRun();
        QTemporaryDir dir;
        auto running = activated(start(dir.path()));
        QVERIFY(running);
        QQuickWindow *w = running->window;
        PlayerStore *store = running->app->store();
        QObject *sidebar = running->find(QStringLiteral("sidebar"));
        QQuickItem *field = item(*running, QStringLiteral("searchField"));
        // Ctrl+F shows search at once; focus reaches the field a moment later.
        QTest::keyClick(w, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(sidebar->property("showSearch").toBool());
        QTRY_COMPARE(w->activeFocusItem(), field);
        typeText(w, QStringLiteral("an"));
        QCOMPARE(store->searchQuery(), QStringLiteral("an"));

        // Escape closes search and clears the query at once.
        QTest::keyClick(w, Qt::Key_Escape);
        QVERIFY(!sidebar->property("showSearch").toBool());
        QCOMPARE(store->searchQuery(), QString());
        // Focus leaves the field, so keys typed now are lost.
        QVERIFY(w->activeFocusItem() != field);
        typeText(w, QStringLiteral("xy"));
        QCOMPARE(store->searchQuery(), QString());
        // The field hides once its closing is done.
        QTRY_VERIFY(!field->isVisible());

        // The close button does the same.
        QTest::keyClick(w, Qt::Key_F, Qt::ControlModifier);
        QTRY_COMPARE(w->activeFocusItem(), field);
        // Reopened, the field is empty.
        QCOMPARE(field->property("text").toString(), QString());
        typeText(w, QStringLiteral("bo"));
        // A click on the search button while search is open, after typing bo.
        clickAtCentre(w, item(*running, QStringLiteral("searchButton")));
        QVERIFY(!sidebar->property("showSearch").toBool());
        typeText(w, QStringLiteral("xy"));
        QCOMPARE(store->searchQuery(), QString());
        // Opened again, the field is empty, so bo was cleared when search closed.
        QTest::keyClick(w, Qt::Key_F, Qt::ControlModifier);
        QTRY_COMPARE(w->activeFocusItem(), field);
        QCOMPARE(field->property("text").toString(), QString());
    }

    // Players written by an earlier run: three tables whose rows carry tag
    // lines and notes.
    static void writeTaggedTables(const QString &dataDir)
    {
        // A store on dataDir, filled and flushed before any app starts, so the app reads it as
        // data written by an earlier run.
        PlayerStore store(dataDir);
        // 3 tables × 8 names = 24 players with IDs 301 to 324. Table 600 has 301 to 308, table 601
        // has 309 to 316, and table 602 has 317 to 324.
        qint64 id = 300;
        for (const QString &table : {QStringLiteral("600"), QStringLiteral("601"), QStringLiteral("602")}) {
            int n = 0;
            for (const QString &name : {QStringLiteral("Ann"), QStringLiteral("Bob"), QStringLiteral("Cid"), QStringLiteral("Dee"),
                                        QStringLiteral("Eve"), QStringLiteral("Fay"), QStringLiteral("Gus"), QStringLiteral("Hal")}) {
                store.importObservation(observation(name + table, ++id, table), true);
                // The player just imported, looked up by name and ID so that it can be edited.
                std::optional<Player> player = store.playerMatching(name + table, id, GameType{});
                QVERIFY(player);
                // Most rows carry a tag line; the first does not.
                if (n++ > 0)
                    player->phraseTags = {QStringLiteral("aggro"), QStringLiteral("bluffs")};
                // Every player gets a three-line note.
                player->note = QStringLiteral("first line\nsecond line\nthird line");
                store.updatePlayer(*player);
            }
        }
        // Flushed so the data is on disk before the app opens the directory.
        QVERIFY(store.flush());
    }

    // At start-up, sections whose rows carry a tag line are as tall as
    // their rows: no section's header covers the rows above it.
    void sectionsNeverOverlapAtStartUp()
    {
        skipFirstRun();
        QTemporaryDir dir;
        writeTaggedTables(dir.path());
        auto running = start(dir.path());
        QVERIFY(running);
        QVERIFY(QTest::qWaitForWindowExposed(running->window));
        QObject *sidebar = running->find(QStringLiteral("sidebar"));
        QTRY_COMPARE(sidebar->property("sectionCount").toInt(), 3);
        auto *list = item(*running, QStringLiteral("sectionList"));
        // As the first frames show it, and once settled.
        for (int frame = 0; frame < 2; ++frame) {
            QVERIFY(QTest::qWaitForWindowExposed(running->window));
            // grabWindow renders a frame synchronously, so the positions read below are those of a
            // drawn frame.
            running->window->grabWindow();
            QList<QQuickItem *> sections;
            for (int i = 0; i < 3; ++i) {
                QQuickItem *section = nullptr;
                // Calls the list's itemAtIndex to get each section's delegate item.
                QVERIFY(QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, section), Q_ARG(int, i)));
                QVERIFY(section);
                sections.append(section);
            }
            for (int i = 0; i < 3; ++i) {
                QQuickItem *section = sections.at(i);
                auto *rows = qobject_cast<QQuickItem *>(ObjectTree::find(section, QStringLiteral("rows")));
                QVERIFY(rows);
                qreal rowsBottom = 0;
                // Only children named row_ are rows; the content item's other children are
                // skipped.
                for (QQuickItem *row : rows->property("contentItem").value<QQuickItem *>()->childItems()) {
                    if (!row->objectName().startsWith(QStringLiteral("row_")))
                        continue;
                    auto *tags = qobject_cast<QQuickItem *>(ObjectTree::find(row, QStringLiteral("tagLine")));
                    QVERIFY(tags);
                    // Rows with no visible tag line, such as each table's first row, are skipped.
                    if (!tags->isVisible())
                        continue;
                    const QPointF tagsBottom = tags->mapToItem(row, QPointF(0, tags->height()));
                    // The tag line must end inside its row.
                    QVERIFY2(tagsBottom.y() <= row->height(), qPrintable(QStringLiteral("tag line ends at %1 in a row %2 tall").arg(tagsBottom.y()).arg(row->height())));
                    rowsBottom = std::max(rowsBottom, row->mapToItem(section, QPointF(0, row->height())).y());
                }
                // The lowest row bottom must lie inside the section.
                QVERIFY2(rowsBottom <= section->height(), qPrintable(QStringLiteral("rows end at %1 in a section %2 tall").arg(rowsBottom).arg(section->height())));
                // Each section must end before the next one starts, allowing 0.5 px for rounding.
                if (i + 1 < 3)
                    QVERIFY2(section->y() + section->height() <= sections.at(i + 1)->y() + 0.5,
                             qPrintable(QStringLiteral("section %1 ends at %2, the next starts at %3").arg(i).arg(section->y() + section->height()).arg(sections.at(i + 1)->y())));
            }
            // After half a second, the second pass checks the settled layout.
            QTest::qWait(500);
        }
    }

    // An editor opened by a popup read shows the stored note whole.
    void editorOpenedByAReadShowsTheNote()
    {
        skipFirstRun();
        QTemporaryDir dir;
        writeTaggedTables(dir.path());
        auto running = start(dir.path());
        QVERIFY(running);
        QVERIFY(QTest::qWaitForWindowExposed(running->window));
        QObject *sidebar = running->find(QStringLiteral("sidebar"));
        QTRY_COMPARE(sidebar->property("sectionCount").toInt(), 3);
        // Bob601 with ID 310 is the second player of table 601 written by writeTaggedTables. The
        // reading expands his row.
        running->reader->publishObservation(observation(QStringLiteral("Bob601"), 310, QStringLiteral("601")));
        QTRY_VERIFY(!sidebar->property("expandedRowID").toString().isEmpty());
        auto *row = item(*running, QStringLiteral("row_") + sidebar->property("expandedRowID").toString());
        QVERIFY(row);
        // The note field is made only after the row expands.
        QTRY_VERIFY(ObjectTree::find(row, QStringLiteral("noteEdit")));
        auto *note = qobject_cast<QQuickItem *>(ObjectTree::find(row, QStringLiteral("noteEdit")));
        auto *box = qobject_cast<QQuickItem *>(ObjectTree::find(row, QStringLiteral("noteBox")));
        // The stored note has three lines.
        QCOMPARE(note->property("lineCount").toInt(), 3);
        // Waits and then renders, so the box has reached its final height.
        QTest::qWait(400);
        running->window->grabWindow();
        // The height the note needs: its content plus its top and bottom padding.
        const qreal needed = note->property("contentHeight").toReal() + note->property("topPadding").toReal()
                           + note->property("bottomPadding").toReal();
        // The box must hold the note, allowing 0.5 px for rounding.
        QVERIFY2(box->height() >= needed - 0.5, qPrintable(QStringLiteral("box %1 for %2").arg(box->height()).arg(needed)));
        // And the row shows the whole box, above the next section.
        QVERIFY(box->mapToItem(row, QPointF(0, box->height())).y() <= row->height());
        auto *list = item(*running, QStringLiteral("sectionList"));
        auto *content = list->property("contentItem").value<QQuickItem *>();
        // The box's top and bottom in the list's content coordinates.
        const qreal boxBottom = box->mapToItem(content, QPointF(0, box->height())).y();
        const qreal boxTop = box->mapToItem(content, QPointF(0, 0)).y();
        for (QQuickItem *section : content->childItems()) {
            if (!section->objectName().startsWith(QStringLiteral("section_")) || !section->isVisible())
                continue;
            // Every other visible section must lie wholly below or above the box, or be the one
            // that contains it.
            QVERIFY2(section->y() >= boxBottom - 0.5 || section->y() + section->height() <= boxTop + 0.5 || section->isAncestorOf(box),
                     qPrintable(QStringLiteral("%1 at %2 covers the note at %3-%4").arg(section->objectName()).arg(section->y()).arg(boxTop).arg(boxBottom)));
        }
    }
};

TARNWICK_TEST_MAIN(TestShell)
#include "tst_shell.moc"
