// Start-up load and one savePlayers() of a realistic players file.
//   build/bench/bench_store [--benchmark_filter=...]
#include "BenchPlayers.h"
#include "model/PlayerFileLoader.h"
#include "model/PlayerJson.h"
#include "store/PlayerStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>

namespace {
struct Fixture {
    QTemporaryDir dir;
    qint64 bytes = 0;

    explicit Fixture(int count)
    {
        const QByteArray json = QJsonDocument(PlayerJson::toJson(BenchPlayers::make({.count = count, .seed = 42}), PlayerJson::DateForm::referenceSeconds))
                                    .toJson(QJsonDocument::Compact);
        QFile file(dir.filePath(QStringLiteral("players.json")));
        file.open(QIODevice::WriteOnly);
        file.write(json);
        bytes = json.size();
    }
};

// Main-thread CPU time, in milliseconds.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Everything loaded at once, as the tests and the export do.
void BM_StartupLoad(benchmark::State &state)
{
    Fixture fixture(int(state.range(0)));
    for (auto _ : state) {
        auto store = std::make_unique<PlayerStore>(fixture.dir.path());
        benchmark::DoNotOptimize(store->players().size());
        // The program keeps what it loaded until it quits: freeing it is
        // not part of a load.
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    state.counters["file_MB"] = double(fixture.bytes) / 1e6;
}

// The program's start: the players file loads on the writer thread. main_cpu_ms
// is what the main thread spends creating the store and applying the load
// (it sleeps in its event loop meanwhile); loaded_ms the wall time until the
// records are there.
void BM_StartupLoad_Behind(benchmark::State &state)
{
    Fixture fixture(int(state.range(0)));
    double mainCpu = 0;
    double loadedWall = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double startCpu = threadCpuMs();
        auto store = std::make_unique<PlayerStore>(fixture.dir.path(), systemClock(), nullptr,
                                                   PlayerStore::Access::readWrite, PlayerStore::Loading::behind);
        QEventLoop loop;
        QObject::connect(store.get(), &PlayerStore::loadedChanged, &loop, &QEventLoop::quit);
        if (!store->isLoaded())
            loop.exec();
        mainCpu += threadCpuMs() - startCpu;
        loadedWall += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(store->players().size());
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    state.counters["main_cpu_ms"] = benchmark::Counter(mainCpu, benchmark::Counter::kAvgIterations);
    state.counters["loaded_ms"] = benchmark::Counter(loadedWall, benchmark::Counter::kAvgIterations);
}

// The players file alone: read and parsed into records, by the fast reader
// and by the general QJsonDocument path. Freeing the records afterwards is
// left out of the fast reader's figure.
void BM_LoadPlayersFile(benchmark::State &state)
{
    Fixture fixture(int(state.range(0)));
    const QString path = fixture.dir.filePath(QStringLiteral("players.json"));
    bool fast = false;
    for (auto _ : state) {
        auto result = std::make_unique<PlayerFileLoader::Result>(PlayerFileLoader::loadFile(path, systemClock()));
        fast = result->fast;
        benchmark::DoNotOptimize(result->players);
        // The program keeps what it loaded: freeing it is not part of a load.
        state.PauseTiming();
        result.reset();
        state.ResumeTiming();
    }
    state.counters["fast"] = fast ? 1 : 0;
}

void BM_LoadPlayersFile_General(benchmark::State &state)
{
    Fixture fixture(int(state.range(0)));
    QFile file(fixture.dir.filePath(QStringLiteral("players.json")));
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    for (auto _ : state)
        benchmark::DoNotOptimize(PlayerFileLoader::loadGeneral(bytes, systemClock()).players);
}

// One write of the file, to disk: savePlayers() then flush().
void BM_SavePlayers(benchmark::State &state)
{
    Fixture fixture(int(state.range(0)));
    PlayerStore store(fixture.dir.path());
    for (auto _ : state) {
        store.savePlayers();
        store.flush();
    }
    state.counters["file_MB"] = double(QFileInfo(store.storageURL()).size()) / 1e6;
}

// What a save costs the main thread: handing the writer a snapshot.
void BM_SavePlayers_MainThread(benchmark::State &state)
{
    Fixture fixture(int(state.range(0)));
    PlayerStore store(fixture.dir.path());
    for (auto _ : state) {
        store.savePlayers();
        state.PauseTiming();
        store.flush();
        state.ResumeTiming();
    }
}
} // namespace

BENCHMARK(BM_StartupLoad)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupLoad_Behind)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPlayersFile)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPlayersFile_General)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavePlayers)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavePlayers_MainThread)->Arg(10000)->Arg(100000)->Iterations(20)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
