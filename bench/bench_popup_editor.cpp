// End to end, from a popup in the poker client's page to the frame that
// shows that player's editor: Chromium with the table simulator (8 tables),
// the program's own DevTools reader, store and real window (Main.qml,
// offscreen unless QT_QPA_PLATFORM names a platform, for example xcb under
// xvfb-run). One table page has keyboard focus (focus emulation in its
// page). A popup is opened on it at a random moment of the reader's cycle;
// the time runs from sending the command that opens it (so it includes half
// a DevTools round trip before the popup exists) to the first frame that
// shows the player's editor. Prints p50 and p95.
//
// Then the frames the window draws at rest over 5 s in each state: tables
// shown, search open, settings open, and waiting (the browser closed).
//
// Run: build/bench/bench_popup_editor [POPUPS]     (default 60)
#include "bench_reader_support.h"

#include "app/IsolatedGuiApp.h"
#include "app/ObjectTree.h"
#include "app/TarnwickApp.h"
#include "model/PlayerJson.h"
#include "store/TableGroup.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(TarnwickPlugin)

using namespace BenchReader;

namespace {
constexpr int openTables = 8;
constexpr int playersPerTable = 6;
const GameType nlheRing{GameVariant::nlhe, GameMode::ring};

QString tableID(int table) { return QString::number(700100 + table); }

void settle(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

QList<Player> seatedPlayers()
{
    const QDateTime base(QDate(2025, 1, 1), QTime(12, 0), QTimeZone::utc());
    QList<Player> players;
    for (int i = 0; i < openTables * playersPerTable; ++i) {
        Player p;
        p.id = QUuid::createUuid();
        p.name = QStringLiteral("seat%1").arg(i);
        p.playerId = 6000000 + i;
        p.stats = PlayerStats{20, 10, 100};
        p.createdAt = base;
        p.updatedAt = base;
        p.seatings.append(Seating{nlheRing, tableID(i % openTables), true, base.addSecs(i)});
        players.append(p);
    }
    return players;
}

// Frames drawn while nothing happens; prints the item with keyboard focus,
// whose blinking cursor (when it is a text field) draws two frames a second.
int framesAtRest(QQuickWindow *window, int milliseconds)
{
    if (QQuickItem *focused = window->activeFocusItem())
        std::printf("  (focus: %s \"%s\", visible %d)", focused->metaObject()->className(),
                    qPrintable(focused->objectName()), int(focused->isVisible()));
    int frames = 0;
    const auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { ++frames; });
    settle(milliseconds);
    QObject::disconnect(connection);
    return frames;
}

QString loadAverage()
{
    QFile load(QStringLiteral("/proc/loadavg"));
    return load.open(QIODevice::ReadOnly) ? QString::fromLatin1(load.readLine()).trimmed() : QString();
}
} // namespace

int main(int argc, char **argv)
{
    IsolatedGuiApp app(argc, argv);
    const int popups = argc > 1 ? std::max(1, atoi(argv[1])) : 60;

    auto browser = std::make_unique<Browser>();
    QStringList urls;
    for (int t = 0; t < openTables; ++t)
        urls.append(simulatorPage(QStringLiteral("room_id=%1&game_id=1&blind=Blinds%201%2F2").arg(tableID(t))));
    if (!browser->start(urls)) {
        std::fprintf(stderr, "Chromium with the table simulator did not start\n");
        return 1;
    }
    std::optional<CDPTarget> focusedPage;
    for (const CDPTarget &page : browser->pages()) {
        if (page.url.contains(QStringLiteral("room_id=") + tableID(0)))
            focusedPage = page;
    }
    const auto page = focusedPage ? connectToPage(*focusedPage) : nullptr;
    if (!page) {
        std::fprintf(stderr, "The simulator page did not load\n");
        return 1;
    }
    // Only this page reports keyboard focus, as the window in front would.
    wait(page->command(QStringLiteral("Emulation.setFocusEmulationEnabled"), QJsonObject{{"enabled", true}}));

    const QList<Player> players = seatedPlayers();
    QTemporaryDir dir;
    {
        QFile file(dir.filePath(QStringLiteral("players.json")));
        file.open(QIODevice::WriteOnly);
        file.write(QJsonDocument(PlayerJson::toJson(players, PlayerJson::DateForm::referenceSeconds))
                       .toJson(QJsonDocument::Compact));
    }
    QSettings settings;
    settings.setValue(QStringLiteral("tarnwick.welcome.shown"), true);
    settings.setValue(QStringLiteral("tarnwick.consent.shown"), true);

    TarnwickApp::Options options;
    options.dataDirectory = dir.path();
    options.port = browser->port;
    options.launchClient = false;
    auto shell = std::make_unique<TarnwickApp>(options);
    shell->makeObjects();
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.load(QUrl(QStringLiteral("qrc:/Tarnwick/Main.qml")));
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window) {
        std::fprintf(stderr, "The window did not load\n");
        return 1;
    }
    settle(4000);

    QRandomGenerator random(11);
    std::vector<double> samples;
    int missed = 0;
    for (int n = 0; n < popups; ++n) {
        // The first table's players in turn, each with new figures.
        const Player &player = players.at((n % playersPerTable) * openTables);
        const QString rowName = QStringLiteral("row_") + rowKey(player.id, tableKey(nlheRing, tableID(0)));
        // A random moment of the reader's cycle.
        settle(300 + int(random.bounded(1000)));

        QEventLoop loop;
        bool shown = false;
        const auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, &loop, [&] {
            QObject *row = ObjectTree::find(window, rowName);
            if (row && row->property("isExpanded").toBool() && row->property("editor").value<QObject *>()) {
                shown = true;
                loop.quit();
            }
        });
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        QElapsedTimer timer;
        timer.start();
        [[maybe_unused]] auto open = page->evaluate(
            QStringLiteral("sim.openRingPopup({name: '%1', id: %2, vpip: '21', pfr: '11', hands: '%3'}), true")
                .arg(player.name)
                .arg(*player.playerId)
                .arg(200 + n));
        loop.exec();
        const double milliseconds = timer.nsecsElapsed() / 1e6;
        QObject::disconnect(connection);
        if (shown)
            samples.push_back(milliseconds);
        else
            ++missed;
        wait(page->evaluate(QStringLiteral("sim.closePopup(), true")));
    }

    std::printf("Popup to editor frame, focused table, %zu popups (%d never shown), platform %s\n", samples.size(),
                missed, qPrintable(QGuiApplication::platformName()));
    std::printf("  p50 %.0f ms, p95 %.0f ms, max %.0f ms\n", percentile(samples, 0.5), percentile(samples, 0.95),
                percentile(samples, 1.0));

    QObject *sidebar = ObjectTree::find(window, QStringLiteral("sidebar"));
    std::printf("Frames drawn at rest over 5 s (after 2 s to settle):\n");
    settle(2000);
    std::printf("  tables shown:  %d\n", framesAtRest(window, 5000));
    if (sidebar) {
        sidebar->setProperty("showSearch", true);
        settle(2000);
        std::printf("  search open:   %d\n", framesAtRest(window, 5000));
        sidebar->setProperty("showSearch", false);
        sidebar->setProperty("showSettings", true);
        settle(2000);
        std::printf("  settings open: %d\n", framesAtRest(window, 5000));
        sidebar->setProperty("showSettings", false);
    }
    page->disconnect();
    browser.reset();
    // Two refused listings and the waiting spinner's few seconds of turning.
    settle(12000);
    std::printf("  waiting:       %d\n", framesAtRest(window, 5000));
    std::printf("Load average at the end (1, 5, 15 min): %s\n", qPrintable(loadAverage()));
    return 0;
}
