// Writes a data folder of generated opponents, as the program itself writes
// players.json, for benchmarks that run the program:
//   build/bench/make_bench_data DIR [PLAYERS]
#include "BenchPlayers.h"
#include "model/PlayerJson.h"

#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fputs("usage: make_bench_data DIR [PLAYERS]\n", stderr);
        return 2;
    }
    const int count = args.size() > 2 ? args.at(2).toInt() : 10000;
    QDir().mkpath(args.at(1));
    QSaveFile file(QDir(args.at(1)).filePath(QStringLiteral("players.json")));
    if (!file.open(QIODevice::WriteOnly)
        || file.write(PlayerJson::compactPlayersFile(BenchPlayers::make({.count = count, .seed = 42}))) < 0
        || !file.commit()) {
        std::fprintf(stderr, "make_bench_data: %s\n", qPrintable(file.errorString()));
        return 1;
    }
    return 0;
}
