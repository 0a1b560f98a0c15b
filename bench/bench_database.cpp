// The opponent database's hot paths at 1,000, 10,000 and 100,000 players:
// importing a reading of a known player, matching an unknown name, building
// the table sections, updating the section model after one import, and
// searching; and a record with 100,000 seatings, loaded and read once more.
//   build/bench/bench_database [--benchmark_filter=...]
#include "BenchPlayers.h"
#include "common/Log.h"
#include "model/PlayerJson.h"
#include "store/PlayerStore.h"
#include "store/SearchResultModel.h"
#include "store/TableSectionModel.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <limits>
#include <map>
#include <memory>

namespace {
constexpr int openTables = 8;
constexpr int playersPerOpenTable = 9;
const GameType nlheRing{GameVariant::nlhe, GameMode::ring};

// CPU time of the calling thread, in milliseconds: what a call itself costs
// the main thread, without the time a busy machine kept it waiting.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

QString openTableID(int table) { return QStringLiteral("open%1").arg(table); }

QList<Player> makePlayers(int count)
{
    // Opponents seen over months at many tables, of whom 72 sit at the 8
    // open tables now.
    return BenchPlayers::make({.count = count, .openTables = openTables, .playersPerOpenTable = playersPerOpenTable,
                               .openTableID = openTableID, .closedTables = qMax(10, count / 20)});
}

struct Database {
    QTemporaryDir dir;
    QDateTime time = QDateTime(QDate(2026, 6, 1), QTime(12, 0), QTimeZone::utc());
    std::unique_ptr<PlayerStore> store;
    QList<Player> players;

    explicit Database(int count)
        : players(makePlayers(count))
    {
        QFile file(dir.filePath(QStringLiteral("players.json")));
        file.open(QIODevice::WriteOnly);
        file.write(QJsonDocument(PlayerJson::toJson(players, PlayerJson::DateForm::referenceSeconds))
                       .toJson(QJsonDocument::Compact));
        file.close();
        store = std::make_unique<PlayerStore>(dir.path(), [this] { return time = time.addMSecs(1); });
    }

    // A reading of one of the players seated at an open table.
    PlayerObservation knownReading(int n) const
    {
        const Player &p = players.at(n % (openTables * playersPerOpenTable));
        PlayerObservation o;
        o.name = p.name;
        o.playerId = p.playerId;
        o.gameType = nlheRing;
        o.tableID = openTableID(int(n % (openTables * playersPerOpenTable)) % openTables);
        o.stats = PlayerStats{double(n % 100), 12.5, 100 + n};
        return o;
    }
};

Database &database(int count)
{
    static std::map<int, std::unique_ptr<Database>> databases;
    auto &slot = databases[count];
    if (!slot)
        slot = std::make_unique<Database>(count);
    return *slot;
}

void sizes(benchmark::internal::Benchmark *b)
{
    b->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
}

// Benchmarks whose every iteration writes the players file (about a second
// at 100,000 players) run a fixed number of iterations per size, so that a
// short timed part does not make them run for hours.
#define BENCHMARK_WITH_SAVES(fn, ...)                                                                           \
    BENCHMARK(fn)->Arg(1000)->Iterations(300)->Unit(benchmark::kMicrosecond) __VA_ARGS__;                        \
    BENCHMARK(fn)->Arg(10000)->Iterations(60)->Unit(benchmark::kMicrosecond) __VA_ARGS__;                        \
    BENCHMARK(fn)->Arg(100000)->Iterations(10)->Unit(benchmark::kMicrosecond) __VA_ARGS__

// Everything an import does before it writes the players file: the store
// notifies its views (playersChanged) right before saving, so the time to
// that signal is the in-memory part.
void BM_ImportKnownPlayer_InMemory(benchmark::State &state)
{
    Database &db = database(int(state.range(0)));
    std::chrono::steady_clock::time_point notified;
    const QMetaObject::Connection c = QObject::connect(db.store.get(), &PlayerStore::playersChanged,
                                                       [&] { notified = std::chrono::steady_clock::now(); });
    int n = 0;
    for (auto _ : state) {
        const PlayerObservation o = db.knownReading(n++);
        const auto start = std::chrono::steady_clock::now();
        db.store->importObservation(o);
        state.SetIterationTime(std::chrono::duration<double>(notified - start).count());
    }
    QObject::disconnect(c);
}
BENCHMARK_WITH_SAVES(BM_ImportKnownPlayer_InMemory, ->UseManualTime());

// The whole call on the main thread, saving included (the file itself is
// written behind, on the writer thread). max_ms is the longest single call:
// the longest the window would stall; max_cpu_ms the longest CPU time of a
// call, which a busy machine does not inflate.
void BM_ImportKnownPlayer_WithSave(benchmark::State &state)
{
    Database &db = database(int(state.range(0)));
    db.store->flush();
    int n = 0;
    double longest = 0;
    double longestCpu = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double startCpu = threadCpuMs();
        db.store->importObservation(db.knownReading(n++));
        longestCpu = std::max(longestCpu, threadCpuMs() - startCpu);
        longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["max_ms"] = longest;
    state.counters["max_cpu_ms"] = longestCpu;
    db.store->flush();
}
BENCHMARK_WITH_SAVES(BM_ImportKnownPlayer_WithSave);

// The other changes the window makes, each timed on the main thread like an
// import: an edit, a catalog change, tables closing and opening.
void BM_MainThreadChanges(benchmark::State &state)
{
    // A database of its own: closing tables would change the others' figures.
    static std::map<int, std::unique_ptr<Database>> databases;
    auto &slot = databases[int(state.range(0))];
    if (!slot)
        slot = std::make_unique<Database>(int(state.range(0)));
    Database &db = *slot;
    db.store->flush();
    int n = 0;
    double longest = 0;
    double longestCpu = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double startCpu = threadCpuMs();
        switch (n % 4) {
        case 0: {
            Player edited = db.store->players().at(n % db.store->playerCount());
            edited.note = QStringLiteral("edit %1").arg(n);
            db.store->updatePlayer(edited);
            break;
        }
        case 1: db.store->movePhraseTag(0, 2); break;
        case 2: db.store->markTablesClosed({openTableID(n % openTables)}); break;
        case 3: db.store->importObservation(db.knownReading(n)); break;
        }
        ++n;
        longestCpu = std::max(longestCpu, threadCpuMs() - startCpu);
        longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["max_ms"] = longest;
    state.counters["max_cpu_ms"] = longestCpu;
    db.store->flush();
}
BENCHMARK_WITH_SAVES(BM_MainThreadChanges);

// Times every event the main thread handles, so that a change that goes on
// from the event loop is measured slice by slice.
class TimedApp : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        const double start = threadCpuMs();
        const bool handled = QCoreApplication::notify(receiver, event);
        const double spent = threadCpuMs() - start;
        longestEventMs = std::max(longestEventMs, spent);
        ++events;
        if (spent > 8)
            ++eventsOver8Ms;
        return handled;
    }
    double longestEventMs = 0;
    int events = 0;
    int eventsOver8Ms = 0;
};

// Changes that touch most records: a phrase tag that a third of the records
// carry leaves the catalog, or one game type's inactive seatings (most
// records have one) are cleared. They go on a slice at a time from the event
// loop. max_cpu_ms is the longest the main thread was held at once: the call,
// or one slice; slices and over_8ms count the events and those over 8 ms;
// total_cpu_ms is the main thread's time until the change was done and
// handed to the writer. The second argument 0 makes the whole change in the
// call, as before slicing. On a virtual machine a slice now and then shows
// many milliseconds of CPU that the host took: over_8ms shows how rare.
void sweepBenchmark(benchmark::State &state, const std::function<void(PlayerStore &)> &change)
{
    auto *app = static_cast<TimedApp *>(QCoreApplication::instance());
    double longest = 0;
    double total = 0;
    int slices = 0;
    int over8 = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto db = std::make_unique<Database>(int(state.range(0)));
        db->store->flush();
        if (state.range(1) == 0)
            db->store->setSweepSlice(std::numeric_limits<qsizetype>::max());
        app->longestEventMs = 0;
        app->events = 0;
        app->eventsOver8Ms = 0;
        state.ResumeTiming();
        const double start = threadCpuMs();
        change(*db->store);
        const double call = threadCpuMs() - start;
        while (db->store->sweeping())
            QCoreApplication::processEvents();
        total = std::max(total, threadCpuMs() - start);
        longest = std::max({longest, call, app->longestEventMs});
        slices = app->events + 1;
        over8 = std::max(over8, app->eventsOver8Ms + (call > 8 ? 1 : 0));
        state.PauseTiming();
        db.reset();
        state.ResumeTiming();
    }
    state.counters["max_cpu_ms"] = longest;
    state.counters["total_cpu_ms"] = total;
    state.counters["slices"] = slices;
    state.counters["over_8ms"] = over8;
}

void BM_RemovePhraseTagInUse(benchmark::State &state)
{
    sweepBenchmark(state, [](PlayerStore &store) { store.removePhraseTag(0); }); // "aggro"
}

void BM_ClearInactiveSeatings(benchmark::State &state)
{
    sweepBenchmark(state, [](PlayerStore &store) { store.clearInactiveSeatings(nlheRing); });
}

void sweepSizes(benchmark::internal::Benchmark *b)
{
    b->Args({10000, 1})->Args({100000, 1})->Args({100000, 0})->Iterations(2)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_RemovePhraseTagInUse)->Apply(sweepSizes);
BENCHMARK(BM_ClearInactiveSeatings)->Apply(sweepSizes);

// The worst case: no player ID, a name nobody has, at an open table, so every
// stage scans every record.
void BM_PlayerMatchingUnknownName(benchmark::State &state)
{
    Database &db = database(int(state.range(0)));
    const QString name = QStringLiteral("Nobody_Here_42");
    const std::optional<QString> table = openTableID(0);
    for (auto _ : state) {
        auto found = db.store->playerMatching(name, std::nullopt, nlheRing, table);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_PlayerMatchingUnknownName)->Apply(sizes);

void BM_TableGroups(benchmark::State &state)
{
    Database &db = database(int(state.range(0)));
    for (auto _ : state) {
        auto groups = db.store->tableGroups();
        if (groups.size() != openTables)
            state.SkipWithError("expected 8 open tables");
        benchmark::DoNotOptimize(groups);
    }
}
BENCHMARK(BM_TableGroups)->Apply(sizes);

// The section model's refresh after one import changed a seated player.
void BM_SectionModelAfterImport(benchmark::State &state)
{
    Database &db = database(int(state.range(0)));
    TableSectionModel model(db.store.get());
    QObject::disconnect(db.store.get(), nullptr, &model, nullptr);
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        db.store->importObservation(db.knownReading(n++));
        state.ResumeTiming();
        model.refresh();
    }
}
BENCHMARK_WITH_SAVES(BM_SectionModelAfterImport);

// An import as the window makes it: with the search result model attached
// and no query typed, so that the model holds every record and follows the
// import. max_cpu_ms is the longest call's main-thread CPU.
void BM_ImportWithSearchModel(benchmark::State &state)
{
    Database &db = database(int(state.range(0)));
    SearchResultModel model(db.store.get());
    db.store->flush();
    int n = 0;
    double longestCpu = 0;
    for (auto _ : state) {
        const double startCpu = threadCpuMs();
        db.store->importObservation(db.knownReading(n++));
        longestCpu = std::max(longestCpu, threadCpuMs() - startCpu);
    }
    state.counters["max_cpu_ms"] = longestCpu;
    if (model.rowCount() != db.store->playerCount())
        state.SkipWithError("the model lost a record");
    db.store->flush();
}
BENCHMARK_WITH_SAVES(BM_ImportWithSearchModel);

void BM_SearchResultsShortQuery(benchmark::State &state)
{
    Database &db = database(int(state.range(0)));
    db.store->setSearchQuery(QStringLiteral("ab"));
    for (auto _ : state) {
        auto results = db.store->searchResults();
        benchmark::DoNotOptimize(results);
    }
    state.counters["results"] = double(db.store->searchResults().size());
    db.store->setSearchQuery(QString());
}
BENCHMARK(BM_SearchResultsShortQuery)->Apply(sizes);

// What the search field shows after three letters are typed.
void BM_SearchResultsThreeLetters(benchmark::State &state)
{
    Database &db = database(int(state.range(0)));
    db.store->setSearchQuery(QStringLiteral("abc"));
    for (auto _ : state) {
        auto results = db.store->searchResults();
        benchmark::DoNotOptimize(results);
    }
    state.counters["results"] = double(db.store->searchResults().size());
    db.store->setSearchQuery(QString());
}
BENCHMARK(BM_SearchResultsThreeLetters)->Apply(sizes);

// The user renames a record, then searches: the main thread's CPU for both.
void BM_RenameThenSearch(benchmark::State &state)
{
    Database &db = database(int(state.range(0)));
    db.store->setSearchQuery(QStringLiteral("abc"));
    db.store->searchResults();
    int n = 0;
    double longestCpu = 0;
    for (auto _ : state) {
        Player renamed = db.store->players().at((n * 7919) % db.store->playerCount());
        renamed.name = QStringLiteral("Renamed%1").arg(n++);
        const double start = threadCpuMs();
        db.store->updatePlayer(renamed);
        auto results = db.store->searchResults();
        longestCpu = std::max(longestCpu, threadCpuMs() - start);
        benchmark::DoNotOptimize(results);
    }
    state.counters["max_cpu_ms"] = longestCpu;
    db.store->setSearchQuery(QString());
    db.store->flush();
}
BENCHMARK_WITH_SAVES(BM_RenameThenSearch);

// Records read before their ID was known: the first 1000 after those seated
// at the open tables.
struct AdoptingDatabase {
    static constexpr int firstAdoptable = openTables * playersPerOpenTable;
    static constexpr int adoptable = 1000;
    Database db;
    int next = 0;

    explicit AdoptingDatabase(int count)
        : db(0)
    {
        db.store.reset();
        db.players = makePlayers(count);
        for (int i = 0; i < adoptable; ++i)
            db.players[firstAdoptable + i].playerId.reset();
        QFile file(db.dir.filePath(QStringLiteral("players.json")));
        file.open(QIODevice::WriteOnly);
        file.write(QJsonDocument(PlayerJson::toJson(db.players, PlayerJson::DateForm::referenceSeconds))
                       .toJson(QJsonDocument::Compact));
        file.close();
        db.store = std::make_unique<PlayerStore>(db.dir.path(), [this] { return db.time = db.time.addMSecs(1); });
    }
};

// A reading that gives a stored record without a player ID its ID: the
// record is found by name and takes the ID, then is saved. Main-thread CPU
// per call, like BM_ImportKnownPlayer_WithSave; max_cpu_ms is the longest.
void BM_ImportAdoptingPlayerId(benchmark::State &state)
{
    using Adopting = AdoptingDatabase;
    static std::map<int, std::unique_ptr<Adopting>> databases;
    auto &slot = databases[int(state.range(0))];
    if (!slot)
        slot = std::make_unique<Adopting>(int(state.range(0)));
    Adopting &a = *slot;
    a.db.store->flush();
    double longest = 0;
    double longestCpu = 0;
    for (auto _ : state) {
        if (a.next >= Adopting::adoptable) {
            state.SkipWithError("no record without a player ID left");
            break;
        }
        const Player &p = a.db.players.at(Adopting::firstAdoptable + a.next);
        PlayerObservation o;
        o.name = p.name;
        o.playerId = 9000000 + a.next;
        o.gameType = p.seatings.first().gameType;
        o.tableID = p.seatings.first().tableID;
        ++a.next;
        const auto start = std::chrono::steady_clock::now();
        const double startCpu = threadCpuMs();
        const ImportResult r = a.db.store->importObservation(o);
        longestCpu = std::max(longestCpu, threadCpuMs() - startCpu);
        longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (r.id != p.id)
            state.SkipWithError("the reading did not reach the record without an ID");
    }
    state.counters["max_ms"] = longest;
    state.counters["max_cpu_ms"] = longestCpu;
    a.db.store->flush();
}
BENCHMARK(BM_ImportAdoptingPlayerId)->Arg(10000)->Iterations(60)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ImportAdoptingPlayerId)->Arg(100000)->Iterations(10)->Unit(benchmark::kMicrosecond);

// One record seen at a great many tables (a regular over years), among 1,000
// others: seatings must cost the load and each import linear time.
struct ManySeatings {
    Database db;
    Player regular;

    explicit ManySeatings(int seatings)
        : db(0)
    {
        db.store.reset();
        db.players = makePlayers(1000);
        regular = db.players.first();
        regular.seatings.clear();
        regular.seatings.reserve(seatings);
        for (int i = 0; i < seatings; ++i)
            regular.seatings.append(Seating{nlheRing, QStringLiteral("past%1").arg(i), i % 1000 == 0, db.time});
        db.players[0] = regular;
        QFile file(db.dir.filePath(QStringLiteral("players.json")));
        file.open(QIODevice::WriteOnly);
        file.write(QJsonDocument(PlayerJson::toJson(db.players, PlayerJson::DateForm::referenceSeconds))
                       .toJson(QJsonDocument::Compact));
        file.close();
    }
};

ManySeatings &manySeatings(int seatings)
{
    static std::map<int, std::unique_ptr<ManySeatings>> databases;
    auto &slot = databases[seatings];
    if (!slot)
        slot = std::make_unique<ManySeatings>(seatings);
    return *slot;
}

// The store created and its files loaded, all at once.
void BM_ManySeatingsLoad(benchmark::State &state)
{
    ManySeatings &m = manySeatings(int(state.range(0)));
    for (auto _ : state) {
        auto store = std::make_unique<PlayerStore>(m.db.dir.path(), [&m] { return m.db.time; });
        benchmark::DoNotOptimize(store->players().size());
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ManySeatingsLoad)->Arg(5000)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);

// One reading of that record at a table it has not been seen at: the call
// on the main thread (max_cpu_ms its longest CPU time), saving included.
void BM_ManySeatingsImport(benchmark::State &state)
{
    ManySeatings &m = manySeatings(int(state.range(0)));
    if (!m.db.store)
        m.db.store = std::make_unique<PlayerStore>(m.db.dir.path(), [&m] { return m.db.time = m.db.time.addMSecs(1); });
    m.db.store->flush();
    int n = 0;
    double longestCpu = 0;
    for (auto _ : state) {
        PlayerObservation o;
        o.name = m.regular.name;
        o.playerId = m.regular.playerId;
        o.gameType = nlheRing;
        o.tableID = QStringLiteral("new%1").arg(n++);
        const double startCpu = threadCpuMs();
        const ImportResult r = m.db.store->importObservation(o);
        longestCpu = std::max(longestCpu, threadCpuMs() - startCpu);
        if (r.id != m.regular.id)
            state.SkipWithError("the reading did not reach the record");
    }
    state.counters["max_cpu_ms"] = longestCpu;
    m.db.store->flush();
}
BENCHMARK(BM_ManySeatingsImport)->Arg(5000)->Arg(100000)->Iterations(10)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv)
{
    TimedApp app(argc, argv);
    // The import's trace lines would measure the terminal, not the store.
    Log::setCapture([](const QString &) {});
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
