/*
 * Runs the program without a window. It takes the data folder lock, opens the store and reads the
 * poker client, printing each reader and monitor event as one compact JSON line on stdout. A
 * ReaderForwarder passes each observation to the store before the printing handlers see it. The
 * client monitor's state is printed from the start, and the monitor starts the client unless told
 * not to. run stays in the event loop until the application quits, for instance on a termination
 * signal.
 */
#include "Headless.h"

#include "app/Launch.h"
#include "common/BuildConfig.h"
#include "common/Log.h"
#include "client/CWGMonitor.h"
#include "common/TerminationSignals.h"
#include "model/PlayerJson.h"
#include "reader/CDPPlayerReader.h"
#include "app/ReaderForwarder.h"
#include "store/DataFolderLock.h"
#include "store/PlayerStore.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include <cstdio>

namespace Headless {
namespace {
void emitEvent(const QString &name, QJsonObject members)
{
    // The event name goes into the same object under "event", replacing any member of that name.
    members.insert(QStringLiteral("event"), name);
    const QByteArray line = QJsonDocument(members).toJson(QJsonDocument::Compact) + '\n';
    // Flushed after each line, so a process reading the pipe sees each event as it happens rather
    // than when a buffer fills.
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

QJsonObject titlesJson(const QMap<QString, QString> &titles)
{
    QJsonObject object;
    // Each table ID becomes a key whose value is that table's title.
    for (auto it = titles.cbegin(); it != titles.cend(); ++it)
        object.insert(it.key(), it.value());
    return object;
}
} // namespace

QJsonObject observationJson(const PlayerObservation &observation)
{
    // Stats and player ID become JSON null when absent, so every observation line has the same
    // members.
    return QJsonObject{
        {QStringLiteral("name"), observation.name},
        {QStringLiteral("stats"), observation.stats ? QJsonValue(PlayerJson::toJson(*observation.stats)) : QJsonValue()},
        {QStringLiteral("gameType"), PlayerJson::toJson(observation.gameType)},
        {QStringLiteral("tableID"), observation.tableID},
        {QStringLiteral("tableTitle"), observation.tableTitle},
        {QStringLiteral("playerId"), observation.playerId ? QJsonValue(*observation.playerId) : QJsonValue()},
        {QStringLiteral("confidence"), observation.confidence},
        {QStringLiteral("needsConfirmation"), observation.needsConfirmation},
        {QStringLiteral("ambiguityGap"), double(observation.ambiguityGap)},
        {QStringLiteral("nameHeightPx"), observation.nameHeightPx},
    };
}

int run(int argc, char **argv, const Options &options)
{
    // stdout carries the events only.
    Log::setSink(Log::Sink::standardError);
    QCoreApplication app(argc, argv);
    quitOnTerminationSignals(&app);

    DataFolderLock lock(options.dataDirectory);
    // If another instance holds the folder, the lock's message goes to stderr and the run ends
    // with 1 before the store is opened.
    if (!lock.tryLock()) {
        std::fputs((lock.message() + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
        return 1;
    }
    Launch::begin();
    PlayerStore store(options.dataDirectory);

    ReaderOptions readerOptions;
    readerOptions.port = options.port;
    CDPPlayerReader reader(readerOptions);
    // Connected after the forwarder, so each event is printed once the
    // store has taken it.
    ReaderForwarder forwarder(&reader, &store);

    // Each handler uses the application as its context object, so it is disconnected when the
    // application is destroyed.
    QObject::connect(&reader, &PlayerReader::observed, &app, [](const PlayerObservation &observation) {
        emitEvent(QStringLiteral("observation"), observationJson(observation));
    });
    QObject::connect(&reader, &PlayerReader::liveTablesChanged, &app, [](const QStringList &tableIDs) {
        emitEvent(QStringLiteral("liveTables"), {{QStringLiteral("tableIDs"), QJsonArray::fromStringList(tableIDs)}});
    });
    QObject::connect(&reader, &PlayerReader::tableClosed, &app, [](const QString &tableID) {
        // A single closed table is still printed as a list under tableIDs, the same shape a
        // liveTables event uses.
        emitEvent(QStringLiteral("closedTables"), {{QStringLiteral("tableIDs"), QJsonArray{tableID}}});
    });
    QObject::connect(&reader, &PlayerReader::titlesChanged, &app, [](const QMap<QString, QString> &titles) {
        emitEvent(QStringLiteral("titles"), {{QStringLiteral("titles"), titlesJson(titles)}});
    });
    QObject::connect(&reader, &PlayerReader::activeTableChanged, &app, [](const QString &tableID) {
        emitEvent(QStringLiteral("activeTable"), {{QStringLiteral("tableID"), tableID}});
    });

    // As the window does at start-up: watch the client, then start it when
    // it is not running.
    ClientLauncher launcher(ClientCommand::configured(), options.port);
    CWGMonitor monitor(&launcher);
    const auto emitMonitorState = [](CWGMonitor::State state) {
        emitEvent(QStringLiteral("monitor"), {{QStringLiteral("state"), CWGMonitor::stateName(state)}});
    };
    QObject::connect(&monitor, &CWGMonitor::stateChanged, &app, emitMonitorState);
    // The current state is printed once here, so the first line shows where the monitor starts
    // before any change.
    emitMonitorState(monitor.state());
    monitor.start();
    // With --no-launch the monitor still watches but never starts the client.
    if (options.launchClient)
        monitor.ensureClientRunning();

    Log::line(QStringLiteral("Headless: reading the poker client at 127.0.0.1:") + QString::number(options.port)
              + QStringLiteral(", data in ") + store.dataDirectory());
    // Started last, once every handler is connected.
    reader.startMonitoring();
    // Blocks until the application quits; its exit code becomes the program's.
    return app.exec();
}

} // namespace Headless
