// A program that owns a store and changes it on request, for tests that stop
// it with signals. Reads commands from standard input, one per line:
//   import NAME   imports NAME as a confirmed new player, then prints "done"
// Prints "ready" once the store is loaded. SIGINT and SIGTERM end it the way
// they end the real program.
#include "common/Log.h"
#include "common/TerminationSignals.h"
#include "store/PlayerStore.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    // stdout carries the answers only.
    Log::setSink(Log::Sink::standardError);
    QCoreApplication app(argc, argv);
    quitOnTerminationSignals(&app);
    PlayerStore store(QString::fromLocal8Bit(argv[1]));
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            return;
        }
        pending.append(buffer, n);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            if (line.startsWith("import ")) {
                PlayerObservation observation;
                observation.name = QString::fromUtf8(line.mid(7));
                observation.gameType = GameType{GameVariant::nlhe, GameMode::ring};
                observation.tableID = QStringLiteral("1");
                observation.confidence = 1.0;
                store.importObservation(observation, true);
                std::fputs("done\n", stdout);
                std::fflush(stdout);
            }
        }
    });
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    return app.exec();
}
