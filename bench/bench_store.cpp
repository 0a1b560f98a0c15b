// Start-up load and one savePlayers() of a realistic players file.
//   build/bench/bench_store [--benchmark_filter=...]
#include "BenchPlayers.h"
#include "model/PlayerFileLoader.h"
#include "model/PlayerJson.h"
#include "store/PlayerStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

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

void BM_StartupLoad(benchmark::State &state)
{
    Fixture fixture(int(state.range(0)));
    for (auto _ : state) {
        PlayerStore store(fixture.dir.path());
        benchmark::DoNotOptimize(store.players().size());
    }
    state.counters["file_MB"] = double(fixture.bytes) / 1e6;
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
