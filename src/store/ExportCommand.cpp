#include "ExportCommand.h"

#include "PlayerStore.h"

#include <QElapsedTimer>
#include <QEventLoop>

#include <cstdio>

namespace {
void printError(const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}
} // namespace

int runExportCommand(const QString &dataDirectory, const QString &path)
{
    PlayerStore store(dataDirectory, systemClock(), nullptr, PlayerStore::Access::readOnly);
    // A backup of a store that could not read its files would silently be
    // empty or incomplete: refuse it instead.
    if (const QStringList unreadable = store.unreadableFiles(); !unreadable.isEmpty()) {
        printError(QStringLiteral("Export failed: could not read %1\n").arg(unreadable.join(QStringLiteral(", "))));
        return 1;
    }
    QEventLoop loop;
    QElapsedTimer elapsed;
    elapsed.start();
    bool progressShown = false;
    int status = 0;
    QObject::connect(&store, &PlayerStore::exportProgress, &loop, [&](int done, int total) {
        if (elapsed.elapsed() < 1000)
            return;
        printError(QStringLiteral("\rExporting: %1 of %2 players").arg(done).arg(total));
        progressShown = true;
    });
    QObject::connect(&store, &PlayerStore::exportFinished, &loop, [&] { loop.quit(); });
    QObject::connect(&store, &PlayerStore::exportFailed, &loop, [&](const QString &, const QString &message) {
        if (progressShown)
            printError(QStringLiteral("\n"));
        progressShown = false;
        printError(QStringLiteral("Export failed: %1\n").arg(message));
        status = 1;
        loop.quit();
    });
    store.startExport(path);
    loop.exec();
    if (progressShown)
        printError(QStringLiteral("\n"));
    return status;
}
