#include "TestSupport.h"

#include "app/ObjectTree.h"
#include "store/TableGroup.h"
#include "app/TarnwickApp.h"
#include "services/Analytics.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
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

    std::unique_ptr<Running> start(const QString &dataDir)
    {
        auto running = std::make_unique<Running>();
        Running *r = running.get();
        running->app = std::make_unique<TarnwickApp>(TarnwickApp::Options{dataDir, 1, false, [r] {
            auto reader = std::make_unique<ScriptedReader>();
            r->reader = reader.get();
            return reader;
        }});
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

private Q_SLOTS:
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Basic")); }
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
