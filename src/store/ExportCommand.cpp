#include "ExportCommand.h"

#include "PlayerStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QEventLoop>

#include <csignal>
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
    // A mistyped folder would export nothing, and say it succeeded.
    if (const QFileInfo folder(dataDirectory); !folder.isDir()) {
        printError(QStringLiteral("Export failed: the data folder %1 %2\n")
                       .arg(QDir::toNativeSeparators(dataDirectory),
                            folder.exists() ? QStringLiteral("is not a folder") : QStringLiteral("does not exist")));
        return 1;
    }
    // A closed pipe on stdout ends the export with its error, not the
    // process with the signal.
    std::signal(SIGPIPE, SIG_IGN);
    PlayerStore store(dataDirectory, systemClock(), nullptr, PlayerStore::Access::readOnly);
    // A backup of a store that lost a file's content would silently be empty
    // or incomplete: refuse it instead. A settings file that merely lacks a
    // key is exported as the window shows it, with the default catalogs.
    if (const QStringList unreadable = store.damagedFiles(); !unreadable.isEmpty()) {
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
