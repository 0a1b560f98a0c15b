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

Q_IMPORT_QML_PLUGIN(TarnwickPlugin)

namespace {
// A reader whose events the test publishes.
class ScriptedReader : public PlayerReader {
public:
    using PlayerReader::publishObservation;
    void startMonitoring() override {}
};
} // namespace

// The real window (Main.qml) with the application's objects, offscreen.
class TestShell : public QObject {
    Q_OBJECT

    struct Running {
        std::unique_ptr<TarnwickApp> app;
        std::unique_ptr<QQmlApplicationEngine> engine;
        QQuickWindow *window = nullptr;
        ScriptedReader *reader = nullptr;

        QObject *find(const QString &name) const { return ObjectTree::find(window, name); }
        bool popupVisible(const QString &name) const { return find(name)->property("visible").toBool(); }
    };

    std::unique_ptr<Running> start(const QString &dataDir, UpdateController *updateController = nullptr)
    {
        auto running = std::make_unique<Running>();
        Running *r = running.get();
        TarnwickApp::Options options{dataDir, 1, false, [r] {
            auto reader = std::make_unique<ScriptedReader>();
            r->reader = reader.get();
            return reader;
        }};
        options.updateController = updateController;
        running->app = std::make_unique<TarnwickApp>(options);
        running->app->makeObjects();
        running->engine = std::make_unique<QQmlApplicationEngine>();
        running->engine->addImportPath(QStringLiteral("qrc:/"));
        running->engine->load(QUrl(QStringLiteral("qrc:/Tarnwick/Main.qml")));
        if (running->engine->rootObjects().isEmpty())
            return nullptr;
        running->window = qobject_cast<QQuickWindow *>(running->engine->rootObjects().constFirst());
        return running;
    }

    // The window's accessible objects, as a screen reader walks them.
    static QList<QAccessibleInterface *> accessibleTree(QQuickWindow *window)
    {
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
        for (QAccessibleInterface *node : accessibleTree(window))
            if (node->text(QAccessible::Name) == name)
                return node;
        return nullptr;
    }

    static PlayerObservation observation(const QString &name, qint64 id, const QString &table)
    {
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
        if (!accessible || !accessible->actionInterface() || accessible->text(QAccessible::Name) != expectedName)
            return false;
        accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        return true;
    }

    static void skipFirstRun()
    {
        TestSupport::setSetting(QStringLiteral("tarnwick.welcome.shown"), true);
        TestSupport::setSetting(QStringLiteral("tarnwick.consent.shown"), true);
    }

private Q_SLOTS:
    void initTestCase()
    {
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
        feed.body = "<rss xmlns:sparkle='http://www.andymatuschak.org/xml-namespaces/sparkle' version='2.0'><channel>"
                    "<item><enclosure url='https://example.com/Tarnwick-2.0.zip' sparkle:version='200' "
                    "sparkle:shortVersionString='2.0'/></item></channel></rss>";
        QList<QUrl> opened;
        UpdateController updates({QUrl(feed.base() + QStringLiteral("/appcast.xml")), QStringLiteral("100"),
                                  QStringLiteral("1.0"), [&](const QUrl &url) { opened.append(url); }});
        QTemporaryDir dir;
        auto running = start(dir.path(), &updates);
        QVERIFY(running);
        QObject *banner = running->find(QStringLiteral("updateBanner"));
        QVERIFY(banner);
        QTRY_VERIFY(banner->property("visible").toBool());
        QCOMPARE(feed.requests.size(), 1);
        QCOMPARE(ObjectTree::find(banner, QStringLiteral("bannerText"))->property("text").toString(),
                 QStringLiteral("Update available \u2014 v2.0"));

        QVERIFY(QMetaObject::invokeMethod(banner, "clicked"));
        QVERIFY(running->popupVisible(QStringLiteral("updateDialog")));
        QTRY_COMPARE(running->find(QStringLiteral("updateDialog"))->property("checkState").toString(), QStringLiteral("updateAvailable"));
        QVERIFY(pressThroughAccessibility(running->find(QStringLiteral("updateInstallButton")), QStringLiteral("Install")));
        QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.com/Tarnwick-2.0.zip"))});
        QTRY_VERIFY(!running->popupVisible(QStringLiteral("updateDialog")));

        // Installed elsewhere: the next check finds nothing and the banner goes.
        feed.body = "<rss version='2.0'><channel></channel></rss>";
        updates.checkInBackground();
        QTRY_VERIFY(!updates.updateAvailable());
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
        const QRectF window(0, 0, w->width(), w->height());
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

        QVERIFY(QMetaObject::invokeMethod(w, "openSettings"));
        QObject *sheet = running->find(QStringLiteral("settingsSheet"));
        QTRY_VERIFY(sheet->property("visible").toBool());
        QCOMPARE(sheet->property("width").toReal(), w->width() - 16.0);
        w->setWidth(420);
        QTRY_COMPARE(sheet->property("width").toReal(), 404.0);
    }

    // A client command that cannot start is shown with its reason and a
    // way to its setting, and "Client Settings…" opens the panel at the
    // command, where a new one is saved and used from then on.
    void clientThatCannotStartIsExplained()
    {
        skipFirstRun();
        TestSupport::setSetting(QLatin1String(ClientCommand::settingsKey), QStringLiteral("/nonexistent/poker-client --user-data-dir=/tmp/x"));
        QTemporaryDir dir;
        auto running = start(dir.path());
        QVERIFY(running);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^The poker client cannot start: “/nonexistent/poker-client” was not found")));
        running->app->restartClient();
        QTRY_COMPARE(running->app->monitor()->launchError(), QStringLiteral("“/nonexistent/poker-client” was not found"));
        QObject *failed = nullptr;
        QTRY_VERIFY((failed = running->find(QStringLiteral("cannotStartState"))) != nullptr);
        QCOMPARE(running->find(QStringLiteral("launchErrorText"))->property("text").toString(),
                 QStringLiteral("The client command failed: “/nonexistent/poker-client” was not found."));

        QObject *settingsButton = running->find(QStringLiteral("clientSettingsButton"));
        QCOMPARE(settingsButton->property("text").toString(), QStringLiteral("Client Settings\u2026"));
        QVERIFY(QMetaObject::invokeMethod(settingsButton, "clicked"));
        QTRY_VERIFY(running->popupVisible(QStringLiteral("settingsSheet")));
        QObject *field = nullptr;
        QTRY_VERIFY((field = running->find(QStringLiteral("clientCommandField"))) != nullptr);
        QTRY_VERIFY(field->property("activeFocus").toBool());
        QCOMPARE(field->property("text").toString(), QStringLiteral("/nonexistent/poker-client --user-data-dir=/tmp/x"));
        QVERIFY(field->setProperty("text", QStringLiteral("/bin/true --user-data-dir=/tmp/y")));
        QVERIFY(QMetaObject::invokeMethod(field, "editingFinished"));
        QCOMPARE(QSettings().value(QLatin1String(ClientCommand::settingsKey)).toString(), QStringLiteral("/bin/true --user-data-dir=/tmp/y"));
        QCOMPARE(running->app->launcher()->command().program, QStringLiteral("/bin/true"));
    }

    // The header's menu and the window's shortcuts.
    void menuAndShortcuts()
    {
        skipFirstRun();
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
        const QPoint inHeader = header->mapToScene(QPointF(60, header->height() / 2)).toPoint();
        QTest::mouseClick(w, Qt::RightButton, {}, inHeader);
        QTRY_VERIFY(menu->property("opened").toBool());
        QVERIFY(QMetaObject::invokeMethod(menu, "close"));
        QTRY_VERIFY(!menu->property("visible").toBool());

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
        QCOMPARE(updates.checkState(), UpdateController::CheckState::idle);
        QVERIFY(!running->popupVisible(QStringLiteral("updateDialog")));

        QTest::keyClick(w, Qt::Key_Comma, Qt::ControlModifier);
        QTRY_VERIFY(running->popupVisible(QStringLiteral("settingsSheet")));
        QVERIFY(QMetaObject::invokeMethod(running->find(QStringLiteral("settingsSheet")), "close"));
        QTRY_VERIFY(!running->popupVisible(QStringLiteral("settingsSheet")));

        // Ctrl+Q and the menu's Quit both end the program as every quit does.
        QSignalSpy quit(running->engine.get(), &QQmlEngine::quit);
        QTest::keyClick(w, Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(quit.size(), 1);
        QVERIFY(QMetaObject::invokeMethod(menu, "quitRequested"));
        QCOMPARE(quit.size(), 2);
    }
    void init() { TestSupport::clearSettings(); }

    void windowShape()
    {
        QTemporaryDir dir;
        auto running = start(dir.path());
        QVERIFY(running);
        QQuickWindow *w = running->window;
        QCOMPARE(w->objectName(), QStringLiteral("main"));
        QCOMPARE(w->title(), QStringLiteral("Tarnwick"));
        QCOMPARE(w->width(), 360);
        QCOMPARE(w->height(), 700);
        QCOMPARE(w->minimumWidth(), 220);
        QCOMPARE(w->maximumWidth(), 420);
        QCOMPARE(w->minimumHeight(), 420);
        QVERIFY(w->flags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(running->app->windowBehavior()->window(), w);
    }

    void firstRunOrder_data()
    {
        QTest::addColumn<bool>("welcomeShown");
        QTest::addColumn<bool>("consentShown");
        QTest::addColumn<bool>("welcomeVisible");
        QTest::addColumn<bool>("consentVisible");
        QTest::newRow("first launch: welcome") << false << false << true << false;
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
        QVERIFY(QMetaObject::invokeMethod(running->find(QStringLiteral("welcomeView")), "dismiss"));
        QCOMPARE(QSettings().value(QStringLiteral("tarnwick.welcome.shown")).toBool(), true);
        QVERIFY(!running->popupVisible(QStringLiteral("welcomeSheet")));
        QVERIFY(running->popupVisible(QStringLiteral("consentSheet")));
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
        const ImportResult ann = store->importObservation(observation(QStringLiteral("Ann"), 11, QStringLiteral("500")), true);
        const ImportResult bob = store->importObservation(observation(QStringLiteral("Bob"), 12, QStringLiteral("500")), true);
        QTRY_VERIFY(running->find(QStringLiteral("section_NLHE Ring|500")));
        QVERIFY(!running->find(QStringLiteral("emptyState"))->property("visible").toBool());

        running->reader->publishObservation(observation(QStringLiteral("Bob"), 12, QStringLiteral("500")));
        QObject *row = running->find(QStringLiteral("row_") + bob.rowKey);
        QVERIFY(row);
        QTRY_VERIFY(row->property("isExpanded").toBool());
        QVERIFY(!running->find(QStringLiteral("row_") + ann.rowKey)->property("isExpanded").toBool());

        // A note typed just before the window closes is saved.
        QObject *note = ObjectTree::find(row, QStringLiteral("noteEdit"));
        QVERIFY(note);
        note->setProperty("text", QStringLiteral("calls too much"));
        running->window->close();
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
        QVERIFY(QTest::qWaitForWindowExposed(running->window));

        const QList<QAccessible::Role> controls{QAccessible::Button, QAccessible::CheckBox, QAccessible::RadioButton,
                                                QAccessible::EditableText, QAccessible::Link};
        QStringList names;
        for (QAccessibleInterface *node : accessibleTree(running->window)) {
            if (!controls.contains(node->role()) || node->state().invisible)
                continue;
            QVERIFY2(!node->text(QAccessible::Name).isEmpty(),
                     qPrintable(QStringLiteral("a control without a name, role %1").arg(int(node->role()))));
            names.append(node->text(QAccessible::Name));
        }
        QVERIFY2(names.contains(QStringLiteral("search")), qPrintable(names.join(u',')));
        QVERIFY(names.contains(QStringLiteral("settings")));
        QVERIFY(names.contains(QStringLiteral("Ann")));
        QVERIFY(names.contains(QStringLiteral("collapse")));

        // The row's press opens its editor; the settings button's opens the
        // settings.
        QAccessibleInterface *row = accessibleNamed(running->window, QStringLiteral("Ann"));
        QVERIFY(row && row->actionInterface());
        row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(running->find(QStringLiteral("row_") + ann.rowKey)->property("isExpanded").toBool());
        QAccessibleInterface *settings = accessibleNamed(running->window, QStringLiteral("settings"));
        QVERIFY(settings && settings->actionInterface());
        settings->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(running->popupVisible(QStringLiteral("settingsSheet")));
    }
};

TARNWICK_TEST_MAIN(TestShell)
#include "tst_shell.moc"
