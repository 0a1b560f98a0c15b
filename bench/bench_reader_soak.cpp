// Fault soak: the real program in headless mode reads 8 table pages in
// headless Chromium while everything that can go wrong does. Popups open
// every few seconds; Chromium is killed and started again twice; page
// sockets are dropped; one more page never answers and another answers with
// megabytes. At the end the program is stopped and its players file is read
// back.
//
// It reports confirmed records lost (must be 0), readings per table per
// minute, and the program's resident memory over time (must stay flat).
//
//   build/bench/bench_reader_soak [--minutes N | --seconds N]   (default 10 minutes)
//
// The program reads through a DevTools proxy in this process, which passes
// the target list and each page's socket on to Chromium and plays the
// faults: the hung page's requests are swallowed, the large page is answered
// with 3 MB and 6 MB messages, and sockets are aborted.

#include "bench_reader_support.h"
#include "model/Player.h"
#include "store/PlayerStore.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

#include <climits>
#include <csignal>
#include <cstdio>
#include <map>
#include <set>

using namespace BenchReader;

namespace {

// Runs the real program headless against a DevTools proxy in this process and a Chromium that can
// be restarted, opens popups on the simulator pages over its own CDP connections, injects faults
// on a timed loop, then checks the program's saved players against what it reported. Chromium owns
// the browser process and its throwaway profile. FaultProxy gives the program a rewritten target
// list whose socket URLs lead back into the proxy, relays each table page's socket to Chromium,
// and answers the hung and large pages itself. main sets the proxy's targets and Chromium port
// after each start, and reads its per-minute readings and fault counts for the report. The
// program's stdout is parsed as one JSON event per line; after SIGTERM those observations are
// compared with a read-only PlayerStore on its data folder.
constexpr int tableCount = 8;
const QString hungRoom = QStringLiteral("990");
const QString largeRoom = QStringLiteral("991");

// Yields an empty string when the URL has no room_id, which matches neither special room, so such
// a page is treated like a table page.
QString roomOf(const QString &url) { return QUrlQuery(QUrl(url)).queryItemValue(QStringLiteral("room_id")); }

// Tables 1 to 8 map to rooms 901 to 908, which never collide with the hung room 990 or the large
// room 991.
QString tableRoom(int table) { return QString::number(900 + table); }

void say(const QString &line)
{
    // Flushed at once so progress lines show up promptly even when stdout is piped.
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Chromium through the simulator's start script, on a fresh profile and a
// free port each time; kill() ends it the hard way.
class Chromium {
public:
    // kill() returns early when no process is running, so destroying after an explicit kill() is
    // harmless.
    ~Chromium() { kill(); }

    bool start(const QStringList &urls)
    {
        // Each start gets a new empty profile; the previous one was removed by kill().
        m_profile = std::make_unique<QTemporaryDir>();
        // Binding port 0 lets the OS pick a free port; the probe is closed so Chromium can bind
        // that same port.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
        probe.close();
        m_process = std::make_unique<QProcess>();
        m_process->setStandardOutputFile(QProcess::nullDevice());
        m_process->setStandardErrorFile(m_profile->filePath(QStringLiteral("chromium.log")));
        m_process->start(QStringLiteral("bash"),
                         QStringList{QStringLiteral(TARNWICK_SOURCE_DIR "/tools/simulator/start-simulator.sh"),
                                     QStringLiteral("--headless"), QStringLiteral("--port"), QString::number(port),
                                     QStringLiteral("--user-data-dir"), m_profile->path()}
                             + urls);
        // Polls the target list every 200 ms for up to 60 s; success needs pages() to list at
        // least as many entries as URLs were passed, so 10 URLs need 10 pages.
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired()) {
            if (pages().size() >= urls.size())
                return true;
            sleepEventLoop(200);
        }
        return false;
    }

    // SIGKILL to the browser process (the script's child) and the script.
    void kill()
    {
        if (!m_process)
            return;
        const qint64 script = m_process->processId();
        // The script's child pids are read from its /proc entry before the script itself is
        // killed, since that entry belongs to the script's task and cannot be read once it is
        // gone.
        QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(script));
        if (children.open(QIODevice::ReadOnly)) {
            for (const QByteArray &pid : children.readAll().split(' ')) {
                // The file is a space-separated pid list; its trailing blank or newline parses to
                // 0 and is skipped.
                if (pid.trimmed().toLongLong() > 0)
                    ::kill(pid_t(pid.trimmed().toLongLong()), SIGKILL);
            }
        }
        m_process->kill();
        m_process->waitForFinished(10000);
        m_process.reset();
        sleepEventLoop(500); // the renderers follow their browser
        // The profile is deleted only after the wait, so the browser and renderers have stopped
        // before their folder is removed.
        m_profile.reset();
    }

    QList<CDPTarget> pages()
    {
        // An empty list comes back both when the listing fails and when it succeeds with no table
        // pages.
        const auto listed = wait(listTargets(QStringLiteral("127.0.0.1"), port));
        return listed && listed->ok() ? tablePages(listed->value()) : QList<CDPTarget>();
    }

    // The port chosen by the last start(); main copies it into the proxy after each restart.
    quint16 port = 0;

private:
    std::unique_ptr<QTemporaryDir> m_profile;
    std::unique_ptr<QProcess> m_process;
};

// The DevTools endpoint the program sees: the target list and the page
// sockets of the current Chromium, with faults.
class FaultProxy : public QObject {
public:
    FaultProxy() : m_sockets(QStringLiteral("soak-proxy"), QWebSocketServer::NonSecureMode)
    {
        // Serves the current targets with every webSocketDebuggerUrl pointing at this proxy's
        // socket server under the same target id, so the program's page sockets arrive in accept()
        // and never go straight to Chromium.
        m_http.route(QStringLiteral("/json"), [this] {
            QJsonArray array;
            for (const CDPTarget &target : std::as_const(targets)) {
                array.append(QJsonObject{
                    {QStringLiteral("id"), target.id},
                    {QStringLiteral("type"), target.type},
                    {QStringLiteral("title"), target.title},
                    {QStringLiteral("url"), target.url},
                    {QStringLiteral("webSocketDebuggerUrl"),
                     QStringLiteral("ws://127.0.0.1:%1/devtools/page/%2").arg(m_sockets.serverPort()).arg(target.id)}});
            }
            return QHttpServerResponse(array);
        });
        m_sockets.listen(QHostAddress::LocalHost, 0);
        connect(&m_sockets, &QWebSocketServer::newConnection, this, [this] {
            // Drains every pending connection, since one signal can stand for several sockets.
            while (QWebSocket *socket = m_sockets.nextPendingConnection())
                accept(socket);
        });
        // This port is the one the program is given, so setListening(true) must come back on
        // exactly this number.
        httpPort = m_http.listen(QHostAddress::LocalHost, 0);
    }

    // Closing the port makes listings fail as refused, as when the client is gone.
    void setListening(bool listening)
    {
        // Deleting the QTcpServer objects behind the QHttpServer closes the port; with listening
        // on and servers already present nothing is done, so repeated calls do not bind twice.
        const auto servers = m_http.servers();
        if (!listening) {
            for (QTcpServer *server : servers)
                delete server;
        } else if (servers.isEmpty()) {
            m_http.listen(QHostAddress::LocalHost, httpPort);
        }
    }

    // Aborts the program's socket of one page (and its way to Chromium).
    bool dropPage(const QString &room)
    {
        // Aborts at most one socket per call; returns false when the program has no socket open
        // for that room at the moment, for instance right after a restart.
        for (auto it = m_links.begin(); it != m_links.end(); ++it) {
            if (it->room == room) {
                it.key()->abort();
                return true;
            }
        }
        return false;
    }

    // The list served at /json; main replaces it after each Chromium start and refreshes it on
    // every loop pass while Chromium is up.
    QList<CDPTarget> targets;
    // Where upstream sockets to Chromium are opened; a stale value after a restart would send
    // every new socket to a closed port.
    quint16 chromiumPort = 0;
    quint16 httpPort = 0;
    // Answers passed back per room, by minute of the run.
    std::map<QString, std::map<int, int>> readings;
    QElapsedTimer clock;
    // Requests from the hung page that were dropped without an answer.
    int swallowed = 0;
    // Fake answers sent for the large page; its parity picks the 3 MB or 6 MB size.
    int largeAnswers = 0;

private:
    struct Link {
        // Empty when the socket's target id was not in targets.
        QString room;
        // Stays null for the hung and large rooms, which are answered inside the proxy and never
        // reach Chromium.
        QWebSocket *upstream = nullptr;
        // Messages from the program that arrived before the upstream finished connecting, kept in
        // order.
        QStringList held;
    };

    void accept(QWebSocket *socket)
    {
        // The target id is the last path segment of the URL the proxy itself served, e.g.
        // /devtools/page/ABC gives ABC.
        const QString id = socket->requestUrl().path().section(QLatin1Char('/'), -1);
        QString room;
        for (const CDPTarget &target : std::as_const(targets)) {
            if (target.id == id)
                room = roomOf(target.url);
        }
        Link &link = m_links[socket];
        link.room = room;
        // Parented to the proxy, so any socket not yet deleted goes with it.
        socket->setParent(this);
        if (room != hungRoom && room != largeRoom) {
            auto *upstream = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
            link.upstream = upstream;
            connect(upstream, &QWebSocket::connected, this, [this, socket] {
                auto found = m_links.find(socket);
                if (found == m_links.end())
                    return;
                // std::exchange empties held while sending, so a message is never sent twice, and
                // later messages go out directly through forward().
                for (const QString &message : std::exchange(found->held, {}))
                    found->upstream->sendTextMessage(message);
            });
            connect(upstream, &QWebSocket::textMessageReceived, this, [this, socket, room](const QString &message) {
                // Replies that arrive after the program's socket closed are neither counted nor
                // sent on.
                if (!m_links.contains(socket))
                    return;
                ++readings[room][int(clock.elapsed() / 60000)];
                socket->sendTextMessage(message);
            });
            // When Chromium dies or its page goes away, the program's socket is aborted too, so it
            // sees the loss instead of a silent socket.
            connect(upstream, &QWebSocket::disconnected, this, [socket] { socket->abort(); });
            upstream->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/devtools/page/%2").arg(chromiumPort).arg(id)));
        }
        connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &message) {
            forward(socket, message);
        });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            // take() removes the link first, so the upstream lambdas that check m_links ignore
            // anything still in flight.
            const Link link = m_links.take(socket);
            if (link.upstream) {
                // Cutting the upstream's connections to this proxy before aborting keeps its
                // disconnected handler from calling abort() on a socket already queued for
                // deletion.
                link.upstream->disconnect(this);
                link.upstream->abort();
                link.upstream->deleteLater();
            }
            socket->deleteLater();
        });
    }

    void forward(QWebSocket *socket, const QString &message)
    {
        Link &link = m_links[socket];
        // Each request from the hung page is counted and dropped, so the program's call there
        // never gets a reply.
        if (link.room == hungRoom) {
            ++swallowed;
            return;
        }
        if (link.room == largeRoom) {
            // Every other answer is over the program's 4 MB limit; the rest
            // carry a 3 MB name that the snapshot must refuse.
            const qint64 id = QJsonDocument::fromJson(message.toUtf8()).object().value(QLatin1String("id")).toInteger();
            // Pre-increment makes the first answer odd: 1 % 2 is 1, giving a 3,000,000-character
            // name; the second gives 2 % 2 = 0 and 6,000,000; then they alternate.
            const qsizetype nameLength = (++largeAnswers % 2) ? 3 * 1000 * 1000 : 6 * 1000 * 1000;
            const QString reply = QStringLiteral(R"({"id":%1,"result":{"result":{"type":"object","value":{"popup":{"kind":"ring","name":")")
                                      .arg(id)
                + QString(nameLength, QLatin1Char('m'))
                + QStringLiteral(R"(","playerId":9,"vpip":1,"pfr":1,"hands":1},"blind":null,"roomName":null,"hasFocus":false}}}})");
            socket->sendTextMessage(reply);
            return;
        }
        // A table page's message goes straight on once the upstream is connected, otherwise it
        // waits in held until the connected handler sends it.
        if (link.upstream && link.upstream->state() == QAbstractSocket::ConnectedState)
            link.upstream->sendTextMessage(message);
        else
            link.held.append(message);
    }

    QHttpServer m_http;
    QWebSocketServer m_sockets;
    // One entry per program socket now open; keyed by the program-side socket so both directions
    // find the same link.
    QHash<QWebSocket *, Link> m_links;
};

// One opponent the soak shows; the hands grow at each showing.
struct Opponent {
    // Also the popup's display name, e.g. Soak3_4 for table 3, seat 4.
    QString name;
    qint64 id = 0;
    // vpip and pfr stay fixed for the run; only hands grows.
    PlayerStats stats;
};

struct Observed {
    // How many observation events the program printed for this player id.
    int count = 0;
    // Stats from the newest observation, which the stored record must equal at the end.
    PlayerStats last;
};

qint64 residentKilobytes(qint64 pid)
{
    // Linux-only: reads the VmRSS line, e.g. "VmRSS:   123456 kB" gives 123456.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    // 0 when the process is gone or the file cannot be read, so a dead program shows as 0 MB, not
    // as an error.
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

} // namespace

// Starts Chromium, the proxy and the program, runs the fault loop for the chosen time, stops the
// program, and exits 0 only if every confirmed record was saved with its newest figures.
int main(int argc, char **argv)
{
    // Aborting a proxied socket while it closes makes Qt warn about its
    // notifier; that is the proxy's own noise, not the program's.
    static QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            // Every other message goes to the earlier handler; previous is static because a lambda
            // that captures nothing is needed to pass as a plain function pointer.
            if (!text.startsWith(QLatin1String("QSocketNotifier: Invalid socket")))
                previous(type, context, text);
        });
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Fault soak of the reader (real program, real Chromium)"));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("minutes"), QStringLiteral("Run for N minutes (default 10)."), QStringLiteral("N")});
    parser.addOption({QStringLiteral("seconds"), QStringLiteral("Run for N seconds instead."), QStringLiteral("N")});
    parser.process(app);
    qint64 runSeconds = 600;
    // --seconds is read after --minutes, so when both are given --seconds wins.
    if (parser.isSet(QStringLiteral("minutes")))
        runSeconds = parser.value(QStringLiteral("minutes")).toLongLong() * 60;
    if (parser.isSet(QStringLiteral("seconds")))
        runSeconds = parser.value(QStringLiteral("seconds")).toLongLong();
    // Shorter runs would leave no room for the 15 s drops, the kills at a third and two thirds,
    // and the 8 s outages.
    if (runSeconds < 30) {
        std::fprintf(stderr, "Run for at least 30 seconds\n");
        return 2;
    }

    QStringList urls;
    // Ten pages are requested in total: the eight tables first, then the hung and large pages.
    for (int table = 1; table <= tableCount; ++table)
        urls.append(simulatorPage(QStringLiteral("room_id=%1&game_id=1&blind=Blinds%20%2%2F%3")
                                      .arg(tableRoom(table)).arg(table).arg(table * 2)));
    urls.append(simulatorPage(QStringLiteral("room_id=") + hungRoom));
    urls.append(simulatorPage(QStringLiteral("room_id=") + largeRoom));

    QTemporaryDir home;
    const QString dataDir = home.filePath(QStringLiteral("data"));
    // The program's data folder lives in the temporary home, so it starts empty and is removed
    // when home goes out of scope.
    QDir().mkpath(dataDir);

    Chromium chromium;
    FaultProxy proxy;
    say(QStringLiteral("Starting Chromium with %1 table pages, a hung page and a large page").arg(tableCount));
    if (!chromium.start(urls)) {
        std::fprintf(stderr, "Chromium with the simulator pages did not start\n");
        return 1;
    }

    // The popups are opened over connections of our own, straight to Chromium.
    QHash<QString, std::shared_ptr<CDPClient>> drivers;
    bool chromiumUp = false;
    // Run at start and after each restart: points the proxy at the new Chromium, serves its page
    // list, opens fresh driver connections for the table rooms only, and reopens the listing port
    // closed during the kill.
    const auto attach = [&] {
        drivers.clear();
        proxy.chromiumPort = chromium.port;
        proxy.targets = chromium.pages();
        for (const CDPTarget &page : std::as_const(proxy.targets)) {
            const QString room = roomOf(page.url);
            if (room == hungRoom || room == largeRoom)
                continue;
            if (auto client = connectToPage(page))
                drivers.insert(room, client);
        }
        chromiumUp = true;
        proxy.setListening(true);
    };
    attach();
    // Every table room needs a driver, otherwise popups would be missing for a whole table.
    if (drivers.size() != tableCount) {
        std::fprintf(stderr, "Only %d of %d simulator pages loaded\n", int(drivers.size()), tableCount);
        return 1;
    }

    // The program, with folders of its own.
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The program's config, data and cache folders all point inside the temporary home, e.g.
    // XDG_CONFIG_HOME becomes home/xdg_config_home.
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        environment.insert(QString::fromLatin1(name), home.filePath(QString::fromLatin1(name).toLower()));
    // With both display variables removed the program runs without a display.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    program.setProcessEnvironment(environment);
    program.setStandardErrorFile(home.filePath(QStringLiteral("program.log")));
    std::map<qint64, Observed> observed;
    int observations = 0;
    int liveListEvents = 0;
    int closedEvents = 0;
    QByteArray pending;
    QObject::connect(&program, &QProcess::readyReadStandardOutput, [&] {
        // Output arrives in arbitrary chunks; only complete lines are parsed and any partial line
        // stays in pending until its newline arrives.
        pending += program.readAllStandardOutput();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QJsonObject event = QJsonDocument::fromJson(pending.left(end)).object();
            pending.remove(0, end + 1);
            const QString name = event.value(QLatin1String("event")).toString();
            if (name == QLatin1String("liveTables"))
                ++liveListEvents;
            else if (name == QLatin1String("closedTables"))
                ++closedEvents;
            if (name != QLatin1String("observation"))
                continue;
            ++observations;
            const QJsonObject stats = event.value(QLatin1String("stats")).toObject();
            // Entries are keyed by playerId; a missing id reads as 0 and collects under key 0.
            Observed &entry = observed[event.value(QLatin1String("playerId")).toInteger()];
            ++entry.count;
            entry.last = PlayerStats{stats.value(QLatin1String("vpip")).toDouble(),
                                     stats.value(QLatin1String("pfr")).toDouble(),
                                     stats.value(QLatin1String("hands")).toInteger()};
        }
    });
    // The program is given the proxy's HTTP port, not Chromium's, so every listing and page socket
    // passes through the faults.
    program.start(QStringLiteral(TARNWICK_BINARY),
                  {QStringLiteral("--headless"), QStringLiteral("--no-launch"), QStringLiteral("--port"),
                   QString::number(proxy.httpPort), QStringLiteral("--data-dir"), dataDir});
    if (!program.waitForStarted(10000)) {
        std::fprintf(stderr, "The program did not start\n");
        return 1;
    }
    // Kept for memory sampling and for SIGTERM after the loop.
    const qint64 pid = program.processId();

    // Six opponents per table, each shown again and again with more hands.
    QRandomGenerator random(20261212);
    QHash<QString, QList<Opponent>> opponents;
    for (int table = 1; table <= tableCount; ++table) {
        for (int seat = 0; seat < 6; ++seat) {
            // Ids are unique per table and seat, e.g. table 3, seat 4 gives 5000304; vpip starts
            // in 10..49 and pfr in 5..24.
            const qint64 id = 5000000 + table * 100 + seat;
            opponents[tableRoom(table)].append(
                Opponent{QStringLiteral("Soak%1_%2").arg(table).arg(seat), id,
                         PlayerStats{double(10 + random.bounded(40)), double(5 + random.bounded(20)), 0}});
        }
    }

    say(QStringLiteral("Soak of %1 s: popups every few seconds per table, sockets dropped every 15 s, Chromium "
                       "killed at 1/3 and 2/3 of the run and started again 8 s later")
            .arg(runSeconds));
    QElapsedTimer run;
    run.start();
    proxy.clock.start();

    int popupsShown = 0;
    int drops = 0;
    int kills = 0;
    std::map<int, qint64> residentByMinute;
    std::vector<std::pair<double, qint64>> residentSamples;
    std::vector<std::pair<qint64, qint64>> downtimes; // Chromium gone, in ms of the run
    // For the default 600 s run Chromium is killed at 200,000 ms and 400,000 ms.
    QList<qint64> killAt{runSeconds * 1000 / 3, runSeconds * 2000 / 3};
    qint64 nextDrop = 15000;
    // 0 makes the first memory sample on the first pass.
    qint64 nextSample = 0;
    // Each table: a popup opens, stays 2.5 s, closes; the next opens 1.5 to
    // 3.5 s later.
    QHash<QString, qint64> nextPopup;
    QHash<QString, bool> popupOpen;
    for (int table = 1; table <= tableCount; ++table)
        nextPopup[tableRoom(table)] = 3000 + table * 400;

    // Each pass sleeps 250 ms plus its own work, so every schedule is checked against the elapsed
    // time rather than counted in passes.
    while (run.elapsed() < runSeconds * 1000) {
        const qint64 now = run.elapsed();
        if (now >= nextSample) {
            nextSample += 5000;
            const qint64 rss = residentKilobytes(pid);
            residentSamples.emplace_back(double(now) / 1000.0, rss);
            // Samples every 5 s; each overwrites its minute's entry, so a minute keeps its last
            // sample.
            residentByMinute[int(now / 60000)] = rss;
        }
        if (!killAt.isEmpty() && now >= killAt.first()) {
            killAt.removeFirst();
            ++kills;
            say(QStringLiteral("%1 s: killing Chromium").arg(now / 1000));
            chromiumUp = false;
            // Listings are refused while Chromium is down, as when the endpoint is gone; drivers
            // and open-popup flags are dropped because their pages die with the browser.
            proxy.setListening(false);
            drivers.clear();
            popupOpen.clear();
            chromium.kill();
            // Downtime runs from after the kill to after attach(), so it includes the 8 s wait and
            // Chromium's start-up.
            const qint64 downAt = run.elapsed();
            sleepEventLoop(8000);
            if (!chromium.start(urls)) {
                std::fprintf(stderr, "Chromium did not start again\n");
                return 1;
            }
            attach();
            downtimes.emplace_back(downAt, run.elapsed());
            say(QStringLiteral("%1 s: Chromium is back with %2 table pages").arg(run.elapsed() / 1000).arg(drivers.size()));
            // Goes straight to a new pass so the schedules see the time after the restart.
            continue;
        }
        if (now >= nextDrop) {
            nextDrop += 15000;
            // Two random table rooms per round; the same room may be drawn twice, and only sockets
            // actually aborted are counted.
            for (int i = 0; i < 2; ++i)
                drops += proxy.dropPage(tableRoom(1 + int(random.bounded(tableCount)))) ? 1 : 0;
        }
        if (chromiumUp) {
            for (auto it = drivers.cbegin(); it != drivers.cend(); ++it) {
                const QString &room = it.key();
                if (now < nextPopup.value(room))
                    continue;
                // Each room alternates: an open popup is closed once its 2.5 s are up and the next
                // one comes 1.5 to 3.5 s later.
                if (popupOpen.value(room)) {
                    wait(it.value()->evaluate(QStringLiteral("sim.closePopup()")));
                    popupOpen[room] = false;
                    nextPopup[room] = now + 1500 + random.bounded(2000);
                    continue;
                }
                // One of the six opponents is shown with 1 to 20 more hands than its last showing,
                // so each reading differs from the one before.
                Opponent &opponent = opponents[room][random.bounded(6)];
                opponent.stats.hands += 1 + random.bounded(20);
                const auto shown = wait(it.value()->evaluate(
                    QStringLiteral("sim.openRingPopup({name: '%1', id: %2, vpip: '%3%', pfr: '%4%', hands: '%5'})")
                        .arg(opponent.name)
                        .arg(opponent.id)
                        .arg(opponent.stats.vpip)
                        .arg(opponent.stats.pfr)
                        .arg(opponent.stats.hands)));
                if (shown && shown->ok())
                    ++popupsShown;
                // Marked open even if the call failed, so the room still follows the
                // open-then-close cycle.
                popupOpen[room] = true;
                nextPopup[room] = now + 2500;
            }
            // The list the program sees follows Chromium's.
            const QList<CDPTarget> pages = chromium.pages();
            // A failed or empty listing keeps the previous list instead of serving none.
            if (!pages.isEmpty())
                proxy.targets = pages;
        }
        sleepEventLoop(250);
    }

    // Stop the program as the user would, then read its folder back.
    const qint64 finalResident = residentKilobytes(pid);
    ::kill(pid_t(pid), SIGTERM);
    // On timeout the program is killed and the run fails.
    if (!program.waitForFinished(30000)) {
        std::fprintf(stderr, "The program did not stop on SIGTERM\n");
        program.kill();
        return 1;
    }
    // Its profile folder is removed here too.
    chromium.kill();

    int confirmed = 0;
    int lost = 0;
    int stale = 0;
    {
        PlayerStore store(dataDir, systemClock(), nullptr, PlayerStore::Access::readOnly);
        QHash<qint64, Player> stored;
        for (const Player &player : store.players()) {
            // Records without a player id cannot be matched and are skipped.
            if (player.playerId)
                stored.insert(*player.playerId, player);
        }
        for (const auto &[id, entry] : observed) {
            if (id == 9 || entry.count < 2) // seen once: waiting, never written
                continue;
            ++confirmed;
            const auto found = stored.constFind(id);
            // A player seen at least twice but not in the store counts as lost; one stored with
            // stats other than the last observed counts as stale.
            if (found == stored.cend())
                ++lost;
            else if (found->stats != entry.last)
                ++stale;
        }
    }

    say(QString());
    say(QStringLiteral("Fault soak: %1 s, %2 tables, Chromium killed %3 times, %4 sockets dropped, "
                       "%5 requests swallowed by the hung page, %6 large answers (3 MB and 6 MB)")
            .arg(double(run.elapsed()) / 1000.0, 0, 'f', 0)
            .arg(tableCount)
            .arg(kills)
            .arg(drops)
            .arg(proxy.swallowed)
            .arg(proxy.largeAnswers));
    say(QStringLiteral("Popups shown: %1; observations: %2; live-list events: %3; closed-table events: %4")
            .arg(popupsShown)
            .arg(observations)
            .arg(liveListEvents)
            .arg(closedEvents));
    say(QStringLiteral("Confirmed records: %1; lost: %2 (must be 0); with older figures than last read: %3")
            .arg(confirmed)
            .arg(lost)
            .arg(stale));
    say(QString());
    say(QStringLiteral("minute | readings per table (min / mean / max) | Chromium down | resident memory at its end"));
    const qint64 runMs = run.elapsed();
    // Rounds up so a trailing part minute gets its own row; runMs 600,250 gives 11 rows, the last
    // covering 250 ms.
    const int minutes = int((runMs + 59999) / 60000);
    double steadyTotal = 0;
    int steadyLow = INT_MAX;
    int steadyMinutes = 0;
    for (int minute = 0; minute < minutes; ++minute) {
        int low = INT_MAX, high = 0, total = 0;
        for (int table = 1; table <= tableCount; ++table) {
            // operator[] gives 0 for a minute with no replies, so a silent table shows as a low of
            // 0.
            const int count = proxy.readings[tableRoom(table)][minute];
            low = std::min(low, count);
            high = std::max(high, count);
            total += count;
        }
        const qint64 from = minute * 60000, to = std::min<qint64>(runMs, from + 60000);
        qint64 down = 0;
        for (const auto &[begin, end] : downtimes)
            down += std::max<qint64>(0, std::min(end, to) - std::max(begin, from));
        // The first minute holds the start-up; a part minute is not a minute.
        if (minute > 0 && down == 0 && to - from == 60000) {
            steadyTotal += double(total) / tableCount;
            steadyLow = std::min(steadyLow, low);
            ++steadyMinutes;
        }
        // The last row shows the reading taken just before SIGTERM; earlier rows show the last 5 s
        // sample in their minute.
        const qint64 rss = minute + 1 == minutes ? finalResident : residentByMinute[minute];
        say(QStringLiteral("%1 | %2 / %3 / %4 | %5 s | %6 MB%7")
                .arg(minute + 1, 6)
                .arg(low)
                .arg(double(total) / tableCount, 0, 'f', 1)
                .arg(high)
                .arg(double(down) / 1000.0, 0, 'f', 0)
                .arg(double(rss) / 1024.0, 0, 'f', 1)
                .arg(to - from < 60000 ? QStringLiteral(" (%1 s)").arg((to - from) / 1000) : QString()));
    }
    if (steadyMinutes > 0)
        say(QStringLiteral("Readings per table per minute in the %1 whole minutes after start-up without a restart: "
                           "mean %2, lowest %3 (one tick a second: 60)")
                .arg(steadyMinutes)
                .arg(steadyTotal / steadyMinutes, 0, 'f', 1)
                .arg(steadyLow));
    // Flat memory: the mean of the last fifth against that of the second fifth
    // (the first is start-up).
    const size_t fifth = residentSamples.size() / 5;
    if (fifth > 0) {
        // Averages fifth samples starting at from and converts kilobytes to megabytes.
        const auto mean = [&](size_t from) {
            double sum = 0;
            for (size_t i = from; i < from + fifth; ++i)
                sum += double(residentSamples[i].second);
            return sum / double(fifth) / 1024.0;
        };
        const double early = mean(fifth);
        const double late = mean(residentSamples.size() - fifth);
        say(QStringLiteral("Resident memory: %1 MB in the second fifth of the run, %2 MB in the last (%3%4 %)")
                .arg(early, 0, 'f', 1)
                .arg(late, 0, 'f', 1)
                .arg(late >= early ? QStringLiteral("+") : QString())
                .arg((late - early) / early * 100.0, 0, 'f', 1));
    }
    // Both lost and stale records fail the run; readings and memory are only reported.
    return lost == 0 && stale == 0 ? 0 : 1;
}
