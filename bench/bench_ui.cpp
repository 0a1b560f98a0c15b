// The sidebar with 10,000 stored players and 8 open tables, in the real
// window (Main.qml) rendered offscreen:
// - the time from an observation's arrival (the reader's signal) to the
//   next frame the window shows with that player's editor open;
// - the time from typing one letter into search (one that every stored
//   name holds) to the frame that shows the results, and the window's
//   resident memory before and after.
#include "app/IsolatedGuiApp.h"
#include "app/ObjectTree.h"
#include "store/TableGroup.h"
#include "app/TarnwickApp.h"
#include "model/PlayerJson.h"
#include "reader/PlayerReader.h"

#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QEventLoop>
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

#include <benchmark/benchmark.h>

Q_IMPORT_QML_PLUGIN(TarnwickPlugin)

namespace {

// The first openTables × playersPerTable = 48 stored players are the ones seated at open tables.
constexpr int storedPlayers = 10000;
constexpr int openTables = 8;
constexpr int playersPerTable = 6;
const GameType nlheRing{GameVariant::nlhe, GameMode::ring};

// Open tables are 900100 to 900107, apart from the 100000 to 100499 range used for past seatings.
QString tableID(int table) { return QString::number(900100 + table); }

// A reader whose readings the benchmark publishes itself.
class ScriptedReader : public PlayerReader {
public:
    // Monitoring does nothing, so readings and live tables come only from publish and setLive.
    void startMonitoring() override {}
    void publish(const PlayerObservation &observation) { publishObservation(observation); }
    void setLive(const QStringList &tables) { publishLiveTables(tables); }
};

QList<Player> makePlayers()
{
    // A fixed seed repeats the statistics and past tables on each run; the ids from createUuid
    // differ every run.
    QRandomGenerator random(7);
    const QDateTime base(QDate(2025, 1, 1), QTime(12, 0), QTimeZone::utc());
    QList<Player> players;
    players.reserve(storedPlayers);
    for (int i = 0; i < storedPlayers; ++i) {
        Player p;
        p.id = QUuid::createUuid();
        p.name = QStringLiteral("player%1").arg(i);
        p.playerId = 5000000 + i;
        p.stats = PlayerStats{double(random.bounded(60)), double(random.bounded(30)), random.bounded(5000)};
        p.createdAt = base;
        p.updatedAt = base;
        // Every seventh player, 1429 of 10000, gets a note.
        if (i % 7 == 0)
            p.note = QStringLiteral("a read on player %1").arg(i);
        p.seatings.append(Seating{nlheRing, QString::number(100000 + random.bounded(500)), false, base.addSecs(i)});
        // Player i < 48 sits at open table i % 8, 400 days after the base, so that seating is the
        // newest; each table gets six players, e.g. player 13 at 900105.
        if (i < openTables * playersPerTable)
            p.seatings.append(Seating{nlheRing, tableID(i % openTables), true, base.addDays(400).addSecs(i)});
        players.append(p);
    }
    return players;
}

// Shared by every benchmark in the process, so each one sees the readings, imports and window
// state left by those before it.
struct Fixture {
    QTemporaryDir dir;
    QList<Player> players = makePlayers();
    // Set by makeReader when the app asks for its reader; the object is owned by whoever received
    // the unique_ptr.
    ScriptedReader *reader = nullptr;
    std::unique_ptr<TarnwickApp> app;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;
    // Counts every readAndWaitForEditor call, timed-out ones included; it picks the next seated
    // player and divides sync_ms.
    int readings = 0;
    double synchronousSeconds = 0; // import, save and bindings, before any frame

    Fixture()
    {
        // The players file is written before the app exists so that the app finds these 10000
        // players when it is created.
        QFile file(dir.filePath(QStringLiteral("players.json")));
        file.open(QIODevice::WriteOnly);
        file.write(QJsonDocument(PlayerJson::toJson(players, PlayerJson::DateForm::referenceSeconds))
                       .toJson(QJsonDocument::Compact));
        file.close();
        QSettings settings;
        settings.setValue(QStringLiteral("tarnwick.welcome.shown"), true);
        settings.setValue(QStringLiteral("tarnwick.consent.shown"), true);

        TarnwickApp::Options options;
        options.dataDirectory = dir.path();
        options.port = 1;
        options.launchClient = false;
        options.makeReader = [this] {
            auto scripted = std::make_unique<ScriptedReader>();
            reader = scripted.get();
            return scripted;
        };
        app = std::make_unique<TarnwickApp>(options);
        app->makeObjects();
        engine = std::make_unique<QQmlApplicationEngine>();
        engine->addImportPath(QStringLiteral("qrc:/"));
        engine->load(QUrl(QStringLiteral("qrc:/Tarnwick/Main.qml")));
        // constFirst needs a root object, so Main.qml must load; qobject_cast yields null if the
        // root is not a window.
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
        QStringList live;
        for (int t = 0; t < openTables; ++t)
            live.append(tableID(t));
        // reader is dereferenced here, so the app must have called makeReader by now; all eight
        // tables are then reported live.
        reader->setLive(live);
        // Half a second lets loading and the first frames finish before any benchmark measures.
        settle(500);
    }

    static void settle(int milliseconds)
    {
        QEventLoop loop;
        QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
        loop.exec();
    }

    // A reading of the player seated `seated`-th, at that player's open
    // table, with new statistics.
    PlayerObservation readingOf(int seated, int hands) const
    {
        // Only indexes 0 to 47 have an open seating, and seated % openTables matches the table
        // makePlayers gave them.
        const Player &player = players.at(seated);
        PlayerObservation o;
        o.name = player.name;
        o.playerId = player.playerId;
        o.gameType = nlheRing;
        o.tableID = tableID(seated % openTables);
        o.stats = PlayerStats{double(hands % 60), 12.0, hands};
        return o;
    }

    // Publishes a reading of a seated player and returns the seconds until
    // a frame shows that player's editor.
    double readAndWaitForEditor()
    {
        const int n = readings++;
        // 5 and 48 share no factor, so n*5 mod 48 visits all 48 seated players before repeating: n
        // = 10 gives 50 mod 48 = 2.
        const int seated = (n * 5) % (openTables * playersPerTable);
        const Player &player = players.at(seated);
        const PlayerObservation o = readingOf(seated, 1000 + n);
        const QString rowId = rowKey(player.id, tableKey(nlheRing, o.tableID));

        QEventLoop loop;
        bool shown = false;
        // Checked on every swapped frame; the loop quits only once the player's row exists, is
        // expanded and holds an editor.
        const auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, &loop, [&] {
            QObject *row = ObjectTree::find(window, QStringLiteral("row_") + rowId);
            if (row && row->property("isExpanded").toBool() && row->property("editor").value<QObject *>()) {
                shown = true;
                loop.quit();
            }
        });
        // After 5 s the loop quits with shown still false and the call returns -1.
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        QElapsedTimer timer;
        timer.start();
        reader->publish(o);
        // publish runs synchronously, so this slice is the work done before the event loop can
        // draw; the returned figure includes it.
        synchronousSeconds += timer.nsecsElapsed() / 1e9;
        loop.exec();
        const double seconds = timer.nsecsElapsed() / 1e9;
        // The lambda captures locals by reference; disconnecting keeps it from running after
        // return.
        QObject::disconnect(connection);
        return shown ? seconds : -1;
    }
};

// The process's resident memory in MB (Linux).
double residentMegabytes()
{
    // Reads the VmRSS line, e.g. "VmRSS: 204800 kB": the label is cut, the first token taken, and
    // 204800 kB becomes 200 MB. Without that file the result is 0.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// A function-local static: the window is built on the first call, not at start-up, and lives until
// the program exits.
Fixture &fixture()
{
    static Fixture f;
    return f;
}

void BM_ImportOnly(benchmark::State &state)
{
    Fixture &f = fixture();
    int n = 0;
    for (auto _ : state) {
        // Only the store's import, with no frame awaited; hands start at 2000 so these readings
        // differ from the editor benchmark's.
        f.app->store()->importObservation(f.readingOf((n * 5) % (openTables * playersPerTable), 2000 + n));
        ++n;
    }
}
BENCHMARK(BM_ImportOnly)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ObservationToEditorFrame(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        const double seconds = f.readAndWaitForEditor();
        if (seconds < 0) {
            state.SkipWithError("the editor never showed");
            break;
        }
        // With UseManualTime the reported time is the span up to the frame, not the loop's own
        // timing.
        state.SetIterationTime(seconds);
    }
    // std::max keeps the average finite when no reading ran.
    state.counters["sync_ms"] = 1000 * f.synchronousSeconds / std::max(1, f.readings);
    state.counters["players"] = storedPlayers;
    state.counters["tables"] = openTables;
}
BENCHMARK(BM_ObservationToEditorFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

// Types one letter into the search field (as a key press) and returns the
// seconds until a frame shows the first result row; adds the seconds spent
// before the event loop runs again (the store's search and the models).
double typeAndWaitForResults(Fixture &f, QObject *field, QObject *list, double &synchronous)
{
    // The key events go to the window, which passes them to the focused item, so the field takes
    // focus first.
    QMetaObject::invokeMethod(field, "forceActiveFocus");
    QEventLoop loop;
    bool shown = false;
    const auto connection = QObject::connect(f.window, &QQuickWindow::frameSwapped, &loop, [&] {
        QQuickItem *first = nullptr;
        // itemAtIndex yields null while no delegate exists for row 0, so a frame counts only once
        // the first result is created and visible.
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, first), Q_ARG(int, 0));
        if (first && first->isVisible()) {
            shown = true;
            loop.quit();
        }
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_P, Qt::NoModifier, QStringLiteral("p"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_P, Qt::NoModifier, QStringLiteral("p"));
    // sendEvent delivers synchronously, so the store's search and the models run before the timer
    // is read.
    QCoreApplication::sendEvent(f.window, &press);
    QCoreApplication::sendEvent(f.window, &release);
    synchronous += timer.nsecsElapsed() / 1e9;
    loop.exec();
    const double seconds = timer.nsecsElapsed() / 1e9;
    QObject::disconnect(connection);
    return shown ? seconds : -1;
}

void BM_OneLetterSearchToFrame(benchmark::State &state)
{
    Fixture &f = fixture();
    QObject *sidebar = ObjectTree::find(f.window, QStringLiteral("sidebar"));
    QObject *field = ObjectTree::find(f.window, QStringLiteral("searchField"));
    QObject *list = ObjectTree::find(f.window, QStringLiteral("searchList"));
    if (!sidebar || !field || !list) {
        state.SkipWithError("the search views are missing");
        return;
    }
    // Opens the search view and lets it settle, so opening it lies outside every timed iteration
    // and the memory baseline.
    sidebar->setProperty("showSearch", true);
    Fixture::settle(300);
    const double before = residentMegabytes();
    double after = before;
    double synchronous = 0;
    int typed = 0;
    for (auto _ : state) {
        const double seconds = typeAndWaitForResults(f, field, list, synchronous);
        ++typed;
        if (seconds < 0) {
            state.SkipWithError("the results never showed");
            break;
        }
        state.SetIterationTime(seconds);
        // Keeps the highest resident size seen after any iteration.
        after = std::max(after, residentMegabytes());
        // Clears the store's query and settles, so each iteration starts from no query.
        f.app->store()->setSearchQuery(QString());
        Fixture::settle(100);
    }
    sidebar->setProperty("showSearch", false);
    Fixture::settle(300);
    state.counters["results"] = double(f.app->store()->players().size());
    state.counters["sync_ms"] = 1000 * synchronous / std::max(1, typed);
    state.counters["rss_before_MB"] = before;
    state.counters["rss_after_MB"] = after;
    state.counters["rss_growth_MB"] = after - before;
}
BENCHMARK(BM_OneLetterSearchToFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    IsolatedGuiApp app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
