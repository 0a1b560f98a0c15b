#include "ReaderTestSupport.h"
#include "TestSupport.h"
#include "reader/CDPPlayerReader.h"
#include "services/Analytics.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimeZone>

#include <functional>

using namespace std::chrono_literals;
using TestSupport::RecordingAnalytics;

Q_DECLARE_METATYPE(TableParameters)

namespace {
QString table(const QString &query) { return QStringLiteral("https://web.clubwpt.com/table/index.html?") + query; }

QJsonObject snapshotJson(const QJsonValue &popup, const QJsonValue &blind = QJsonValue::Null,
                         const QJsonValue &roomName = QJsonValue::Null, bool hasFocus = false)
{
    return QJsonObject{{"popup", popup}, {"blind", blind}, {"roomName", roomName}, {"hasFocus", hasFocus}};
}

QJsonObject ringPopup(const QString &name, qint64 id, int vpip, int pfr, int hands)
{
    return QJsonObject{{"kind", "ring"}, {"name", name}, {"playerId", id}, {"vpip", vpip}, {"pfr", pfr}, {"hands", hands}};
}

ReaderOptions optionsFor(const FakeDevTools &devTools)
{
    ReaderOptions options;
    options.port = devTools.httpPort();
    // A tick waits for its readings at most until the next one is due.
    options.tickInterval = 500ms;
    options.requestTimeout = 500ms;
    return options;
}

// Options for running the loop itself: short ticks.
ReaderOptions loopOptionsFor(const FakeDevTools &devTools)
{
    ReaderOptions options = optionsFor(devTools);
    options.tickInterval = 50ms;
    return options;
}

int countMessages(const QString &needle, const std::function<void()> &work)
{
    static QString s_needle;
    static int s_count = 0;
    static QtMessageHandler s_previous = nullptr;
    s_needle = needle;
    s_count = 0;
    s_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
        if (text.contains(s_needle))
            ++s_count;
        s_previous(type, context, text);
    });
    const auto restore = qScopeGuard([] { qInstallMessageHandler(s_previous); });
    work();
    return s_count;
}

bool tick(CDPPlayerReader &reader) { return awaitTask(reader.tick()); }
} // namespace

class TestReader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        CDPPlayerReader::resetParseFailureReportForTesting();
        Analytics::resetForTesting();
    }

    void urlRules_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<TableParameters>("expected");
        QTest::addColumn<QString>("gameType");
        using P = TableParameters;
        QTest::newRow("PLO tournament") << table("mtt_token=abc&room_id=9876&mtt_game_mode=4")
                                        << P{CDPMode::tournament, "9876", {}, 4} << "PLO Tournament";
        QTest::newRow("NLHE tournament") << table("mtt_token=abc&room_id=9876&mtt_game_mode=1")
                                         << P{CDPMode::tournament, "9876", {}, 1} << "NLHE Tournament";
        QTest::newRow("empty token still tournament") << table("mtt_token&room_id=1&game_id=90")
                                                      << P{CDPMode::tournament, "1", 90, {}} << "NLHE Tournament";
        QTest::newRow("PLO ring") << table("room_id=55&game_id=90") << P{CDPMode::ring, "55", 90, {}} << "PLO Ring";
        QTest::newRow("signed game id") << table("room_id=55&game_id=%2B90") << P{CDPMode::ring, "55", 90, {}}
                                        << "PLO Ring";
        QTest::newRow("plus sign raw") << table("room_id=55&game_id=+90") << P{CDPMode::ring, "55", 90, {}}
                                       << "PLO Ring";
        QTest::newRow("not a number") << table("room_id=55&game_id=9a") << P{CDPMode::ring, "55", {}, {}}
                                      << "NLHE Ring";
        QTest::newRow("spaces are not a number") << table("room_id=55&game_id=%2090") << P{CDPMode::ring, "55", {}, {}}
                                                 << "NLHE Ring";
        QTest::newRow("mode 4 on a ring page") << table("room_id=5&mtt_game_mode=4") << P{CDPMode::ring, "5", {}, 4}
                                               << "NLHE Ring";
        QTest::newRow("first parameter counts") << table("room_id=1&room_id=2&game_id=90&game_id=1")
                                                << P{CDPMode::ring, "1", 90, {}} << "PLO Ring";
        QTest::newRow("valueless room") << table("room_id&game_id=-7") << P{CDPMode::ring, "", -7, {}} << "NLHE Ring";
        QTest::newRow("no query") << QStringLiteral("https://web.clubwpt.com/lobby") << P{} << "NLHE Ring";
        QTest::newRow("name must match exactly") << table("Room_ID=3&xroom_id=4") << P{} << "NLHE Ring";
        QTest::newRow("decoded value") << table("room_id=a%20b") << P{CDPMode::ring, "a b", {}, {}} << "NLHE Ring";
        QTest::newRow("too big") << table("room_id=1&game_id=99999999999999999999") << P{CDPMode::ring, "1", {}, {}}
                                 << "NLHE Ring";
    }

    void urlRules()
    {
        QFETCH(QString, url);
        QFETCH(TableParameters, expected);
        QFETCH(QString, gameType);
        const TableParameters parameters = tableParameters(url);
        QCOMPARE(int(parameters.mode), int(expected.mode));
        QCOMPARE(parameters.tableID, expected.tableID);
        QCOMPARE(parameters.gameIDRaw, expected.gameIDRaw);
        QCOMPARE(parameters.mttGameMode, expected.mttGameMode);
        QCOMPARE(parameters.gameType().id(), gameType);

        const auto session = TargetSession::create(CDPTarget{"T", "page", "", url, "ws://127.0.0.1:9/x"});
        QCOMPARE(session->tableID, expected.tableID);
        QCOMPARE(session->gameType().id(), gameType);
    }

    void socketURLs_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("used");
        const QString silent = QString::fromLatin1(silentSocketURL);
        QTest::newRow("chromium") << "ws://127.0.0.1:9222/devtools/page/AB" << "ws://127.0.0.1:9222/devtools/page/AB";
        QTest::newRow("localhost") << "ws://localhost:9222/devtools/page/AB" << "ws://localhost:9222/devtools/page/AB";
        QTest::newRow("loopback range") << "ws://127.8.0.1:1/x" << "ws://127.8.0.1:1/x";
        QTest::newRow("ipv6 loopback") << "ws://[::1]:9222/x" << "ws://[::1]:9222/x";
        QTest::newRow("other host") << "ws://192.168.1.5:9222/devtools/page/AB" << silent;
        QTest::newRow("named host") << "wss://example.com/devtools" << silent;
        QTest::newRow("not a socket") << "http://127.0.0.1:9222/json" << silent;
        QTest::newRow("empty") << "" << silent;
        QTest::newRow("garbage") << "ws://127.0.0.1:99999999/x" << silent;
    }

    void socketURLs()
    {
        QFETCH(QString, given);
        QFETCH(QString, used);
        QCOMPARE(debuggerSocketURL(given).toString(), used);
    }

    // Odd ticks list the pages before evaluating; even ticks only evaluate.
    void tickListsPagesOnOddTicks()
    {
        FakeDevTools devTools;
        devTools.addPage("A", table("room_id=1"));
        devTools.setResult("A", snapshotJson(QJsonValue::Null));
        CDPPlayerReader reader(optionsFor(devTools));
        QVERIFY(tick(reader));
        QCOMPARE(devTools.listRequests(), 1);
        QCOMPARE(devTools.evaluations("A"), 1);
        QCOMPARE(reader.liveTableIDs(), QStringList{"1"});
        QVERIFY(tick(reader));
        QCOMPARE(devTools.listRequests(), 1);
        QCOMPARE(devTools.evaluations("A"), 2);
        QVERIFY(tick(reader));
        QCOMPARE(devTools.listRequests(), 2);
        QCOMPARE(reader.tickCount(), 3);
    }

    void popupsBecomeObservations()
    {
        FakeDevTools devTools;
        devTools.addPage("A", table("room_id=55&game_id=90"));
        devTools.setResult("A", snapshotJson(ringPopup("Ann", 42, 23, 17, 100), "Blinds 1/2"));
        CDPPlayerReader reader(optionsFor(devTools));
        QSignalSpy scans(&reader, &PlayerReader::observed);
        QVERIFY(tick(reader));
        QCOMPARE(reader.observationCount(), 1);
        PlayerObservation expected;
        expected.name = "Ann";
        expected.stats = PlayerStats{23, 17, 100};
        expected.gameType = GameType{GameVariant::plo, GameMode::ring};
        expected.tableID = "55";
        expected.tableTitle = "Blinds 1/2";
        expected.playerId = 42;
        QCOMPARE(reader.lastObservation(), std::optional(expected));
        QCOMPARE(scans.at(0).at(0).value<PlayerObservation>(), expected);

        // Open for several ticks: one observation.
        QVERIFY(tick(reader));
        QVERIFY(tick(reader));
        QCOMPARE(reader.observationCount(), 1);

        // New figures while open: a second one.
        devTools.setResult("A", snapshotJson(ringPopup("Ann", 42, 23, 17, 101), "Blinds 1/2"));
        QVERIFY(tick(reader));
        QCOMPARE(reader.observationCount(), 2);
        QCOMPARE(reader.lastObservation()->stats->hands, 101);

        // Closed, then opened again: a third.
        devTools.setResult("A", snapshotJson(QJsonValue::Null, "Blinds 1/2"));
        QVERIFY(tick(reader));
        devTools.setResult("A", snapshotJson(ringPopup("Ann", 42, 23, 17, 101), "Blinds 1/2"));
        QVERIFY(tick(reader));
        QCOMPARE(reader.observationCount(), 3);
        QCOMPARE(scans.count(), 3);

        // A popup that does not decode (no VPIP) yields nothing and counts as
        // no popup.
        QJsonObject broken = ringPopup("Ann", 42, 23, 17, 101);
        broken.insert("vpip", QJsonValue::Null);
        devTools.setResult("A", snapshotJson(broken));
        QVERIFY(tick(reader));
        QCOMPARE(reader.observationCount(), 3);
        QVERIFY(!reader.session("A")->lastPopupSignature);
    }

    void observationTitles_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QJsonValue>("blind");
        QTest::addColumn<QJsonValue>("room");
        QTest::addColumn<QString>("title");
        QTest::newRow("tournament room name") << "room_id=9&mtt_token=x" << QJsonValue("1/2") << QJsonValue("Sunday")
                                              << "Sunday";
        QTest::newRow("tournament without room") << "room_id=9&mtt_token=x" << QJsonValue("1/2")
                                                 << QJsonValue(QJsonValue::Null) << "1/2";
        QTest::newRow("ring ignores room") << "room_id=9" << QJsonValue("1/2") << QJsonValue("Sunday") << "1/2";
        QTest::newRow("nothing: table id") << "room_id=9" << QJsonValue("") << QJsonValue(QJsonValue::Null) << "9";
        QTest::newRow("no room id") << "game_id=1" << QJsonValue(QJsonValue::Null) << QJsonValue(QJsonValue::Null)
                                    << "";
    }

    void observationTitles()
    {
        QFETCH(QString, query);
        QFETCH(QJsonValue, blind);
        QFETCH(QJsonValue, room);
        QFETCH(QString, title);
        FakeDevTools devTools;
        devTools.addPage("A", table(query));
        devTools.setResult("A", snapshotJson(ringPopup("Bo", 1, 1, 1, 1), blind, room));
        CDPPlayerReader reader(optionsFor(devTools));
        QVERIFY(tick(reader));
        QVERIFY(reader.lastObservation());
        QCOMPARE(reader.lastObservation()->tableTitle, title);
    }

    // The first title a session publishes is final; a page without a table
    // ID never gets one.
    void tableTitles()
    {
        FakeDevTools devTools;
        devTools.addPage("R", table("room_id=5"));
        devTools.addPage("T", table("room_id=6&mtt_token=x&mtt_game_mode=4"));
        devTools.addPage("L", table("lobby=1"));
        devTools.setResult("R", snapshotJson(QJsonValue::Null, "Blinds 1/2", "Ignored"));
        devTools.setResult("T", snapshotJson(QJsonValue::Null, "Blinds", ""));
        devTools.setResult("L", snapshotJson(QJsonValue::Null, "Lobby", "Lobby"));
        CDPPlayerReader reader(optionsFor(devTools));
        QSignalSpy titles(&reader, &PlayerReader::titlesChanged);
        QVERIFY(tick(reader));
        QCOMPARE(reader.tableTitles(), (QMap<QString, QString>{{"NLHE Ring|5", "Blinds 1/2"}}));

        devTools.setResult("R", snapshotJson(QJsonValue::Null, "Blinds 2/4"));
        devTools.setResult("T", snapshotJson(QJsonValue::Null, "Blinds", "Big  Game"));
        QVERIFY(tick(reader));
        devTools.setResult("T", snapshotJson(QJsonValue::Null, "Blinds", "Other"));
        QVERIFY(tick(reader));
        QCOMPARE(reader.tableTitles(),
                 (QMap<QString, QString>{{"NLHE Ring|5", "Blinds 1/2"}, {"PLO Tournament|6", "Big  Game"}}));
        QCOMPARE(titles.count(), 2);
        using Titles = QMap<QString, QString>;
        QCOMPARE(titles.last().at(0).value<Titles>(), reader.tableTitles());
    }

    // Two pages of the same table are two sessions; the table is closed only
    // when its last page goes. A table closed again is reported again.
    void liveAndClosedTables()
    {
        FakeDevTools devTools;
        devTools.addPage("A", table("room_id=77"));
        devTools.addPage("B", table("room_id=77"));
        devTools.addPage("C", table("room_id=8"));
        devTools.addPage("L", table("lobby"));
        devTools.addPage("X", "https://example.com/?room_id=3");
        for (const char *id : {"A", "B", "C", "L"})
            devTools.setResult(id, snapshotJson(QJsonValue::Null));
        CDPPlayerReader reader(optionsFor(devTools));
        QSignalSpy live(&reader, &PlayerReader::liveTablesChanged);
        QSignalSpy closed(&reader, &PlayerReader::tableClosed);
        QVERIFY(!reader.liveTableIDs());
        QVERIFY(tick(reader));
        QCOMPARE(reader.sessions().size(), 4);
        QCOMPARE(reader.liveTableIDs(), (QStringList{"77", "77", "8"}));
        QCOMPARE(live.count(), 1);

        QVERIFY(tick(reader));
        QVERIFY(tick(reader));
        QCOMPARE(live.count(), 1); // unchanged list: not assigned again

        devTools.removePage("A");
        devTools.removePage("C");
        devTools.removePage("L");
        QVERIFY(tick(reader));
        QVERIFY(tick(reader));
        QCOMPARE(closed.count(), 1); // 77 still has page B
        QCOMPARE(closed.at(0).at(0).toString(), QString("8"));
        QCOMPARE(reader.liveTableIDs(), QStringList{"77"});
        QCOMPARE(live.last().at(0).toStringList(), QStringList{"77"});

        // The table opens and closes again: the same one-element list is
        // assigned again, and observers hear it again.
        devTools.addPage("C2", table("room_id=8"));
        devTools.setResult("C2", snapshotJson(QJsonValue::Null));
        QVERIFY(tick(reader));
        QVERIFY(tick(reader));
        QCOMPARE(reader.liveTableIDs(), (QStringList{"77", "8"}));
        devTools.removePage("C2");
        QVERIFY(tick(reader));
        QVERIFY(tick(reader));
        QCOMPARE(closed.count(), 2);
        QCOMPARE(closed.at(1).at(0).toString(), QString("8"));
    }

    // A restarted client lists the same tables under new target ids: new
    // sessions, but no table is closed and the live list stays as it was.
    void restartedClientKeepsTablesOpen()
    {
        FakeDevTools devTools;
        devTools.addPage("A", table("room_id=77"));
        devTools.addPage("B", table("room_id=8"));
        for (const char *id : {"A", "B", "A2", "B2"})
            devTools.setResult(id, snapshotJson(QJsonValue::Null));
        CDPPlayerReader reader(optionsFor(devTools));
        QSignalSpy live(&reader, &PlayerReader::liveTablesChanged);
        QSignalSpy closed(&reader, &PlayerReader::tableClosed);
        QVERIFY(tick(reader));
        QVERIFY(tick(reader));
        QCOMPARE(reader.liveTableIDs(), (QStringList{"77", "8"}));

        devTools.removePage("A");
        devTools.removePage("B");
        devTools.addPage("A2", table("room_id=77"));
        devTools.addPage("B2", table("room_id=8"));
        QVERIFY(tick(reader));
        QCOMPARE(reader.sessions().size(), 2);
        QVERIFY(reader.session("A2") && reader.session("B2"));
        QCOMPARE(closed.count(), 0);
        QCOMPARE(reader.liveTableIDs(), (QStringList{"77", "8"}));
        QCOMPARE(live.count(), 1);

        // One of them goes for good: that one is closed.
        devTools.removePage("B2");
        QVERIFY(tick(reader));
        QVERIFY(tick(reader));
        QCOMPARE(closed.count(), 1);
        QCOMPARE(closed.at(0).at(0).toString(), QString("8"));
        QCOMPARE(reader.liveTableIDs(), QStringList{"77"});
    }

    void failedListingChangesNothing()
    {
        FakeDevTools devTools;
        devTools.addPage("A", table("room_id=1"));
        devTools.setResult("A", snapshotJson(QJsonValue::Null));
        CDPPlayerReader reader(optionsFor(devTools));
        QVERIFY(tick(reader));
        QVERIFY(tick(reader));
        devTools.setListStatus(500);
        devTools.removePage("A");
        QSignalSpy closed(&reader, &PlayerReader::tableClosed);
        QSignalSpy live(&reader, &PlayerReader::liveTablesChanged);
        QVERIFY(tick(reader));
        QCOMPARE(reader.sessions().size(), 1);
        QCOMPARE(closed.count(), 0);
        QCOMPARE(live.count(), 0);
        QCOMPARE(devTools.evaluations("A"), 3);
    }

    // Two listings refused in a row mean the client is gone: its sessions go
    // and the live list is empty. One refusal changes nothing.
    void refusedListingsDropTheSessions()
    {
        FakeDevTools devTools;
        devTools.addPage("A", table("room_id=1"));
        devTools.addPage("B", table("room_id=2"));
        devTools.setResult("A", snapshotJson(QJsonValue::Null));
        devTools.setResult("B", snapshotJson(QJsonValue::Null));
        CDPPlayerReader reader(optionsFor(devTools));
        QSignalSpy live(&reader, &PlayerReader::liveTablesChanged);
        QSignalSpy closed(&reader, &PlayerReader::tableClosed);
        QVERIFY(tick(reader));
        QCOMPARE(reader.liveTableIDs(), (QStringList{"1", "2"}));
        QTRY_COMPARE(devTools.openSockets(), 2);

        devTools.stopListing();
        QVERIFY(tick(reader)); // even: no listing
        QVERIFY(tick(reader)); // first refusal
        QCOMPARE(reader.sessions().size(), 2);
        QCOMPARE(reader.liveTableIDs(), (QStringList{"1", "2"}));
        QVERIFY(tick(reader));
        QVERIFY(tick(reader)); // second refusal in a row
        QVERIFY(reader.sessions().isEmpty());
        QCOMPARE(reader.liveTableIDs(), QStringList());
        QCOMPARE(live.count(), 2);
        QCOMPARE(live.last().at(0).toStringList(), QStringList());
        QCOMPARE(closed.count(), 0);
        QTRY_COMPARE(devTools.openSockets(), 0);

        // Still gone: the empty list is not published again.
        QVERIFY(tick(reader));
        QVERIFY(tick(reader));
        QCOMPARE(live.count(), 2);
    }

    // A client that was never started: the empty state after two listings.
    void refusedFromTheStartPublishesEmptyList()
    {
        ReaderOptions options;
        {
            FakeDevTools gone;
            options = optionsFor(gone);
        }
        CDPPlayerReader reader(options);
        QSignalSpy live(&reader, &PlayerReader::liveTablesChanged);
        QVERIFY(tick(reader));
        QVERIFY(!reader.liveTableIDs());
        QVERIFY(tick(reader));
        QVERIFY(tick(reader));
        QCOMPARE(reader.liveTableIDs(), std::optional(QStringList()));
        QCOMPARE(live.count(), 1);
    }

    void focusedTable()
    {
        FakeDevTools devTools;
        devTools.addPage("A", table("room_id=1"));
        devTools.addPage("L", table("lobby"));
        devTools.setResult("A", snapshotJson(QJsonValue::Null, QJsonValue::Null, QJsonValue::Null, true));
        devTools.setResult("L", snapshotJson(QJsonValue::Null));
        CDPPlayerReader reader(optionsFor(devTools));
        QSignalSpy active(&reader, &PlayerReader::activeTableChanged);
        QVERIFY(tick(reader));
        QCOMPARE(reader.activeTableID(), std::optional<QString>("1"));
        QVERIFY(tick(reader));
        QCOMPARE(active.count(), 1);

        // No page has focus: the value stays.
        devTools.setResult("A", snapshotJson(QJsonValue::Null));
        QVERIFY(tick(reader));
        QCOMPARE(reader.activeTableID(), std::optional<QString>("1"));

        // The lobby has focus: the empty text.
        devTools.setResult("L", snapshotJson(QJsonValue::Null, QJsonValue::Null, QJsonValue::Null, true));
        QVERIFY(tick(reader));
        QCOMPARE(reader.activeTableID(), std::optional<QString>(""));
        QCOMPARE(active.count(), 2);
        QCOMPARE(active.at(0).at(0).toString(), QString("1"));
        QCOMPARE(active.at(1).at(0).toString(), QString(""));
    }

    // A page that never answers does not slow the others: the first tick
    // waits for it only until the next tick is due, and later ticks skip it
    // while its reading is outstanding and read the rest. No real time
    // passes: the page's time limit is an hour and the tick's wait is ended
    // by hand.
    void hungPageIsSkippedWhileOutstanding()
    {
        FakeDevTools devTools;
        devTools.addPage("A", table("room_id=1"));
        devTools.addPage("H", table("room_id=2"));
        devTools.addPage("B", table("room_id=3"));
        devTools.setResult("A", snapshotJson(ringPopup("Ann", 1, 20, 10, 100)));
        devTools.setResult("B", snapshotJson(ringPopup("Bo", 2, 30, 15, 200)));
        ManualSleep time;
        ReaderOptions options = optionsFor(devTools);
        options.requestTimeout = 1h;
        options.sleep = time.function();
        options.waitForAnswers = time.function();
        CDPPlayerReader reader(options);

        bool firstDone = false;
        QCoro::connect(reader.tick(), this, [&] { firstDone = true; });
        QTRY_COMPARE(reader.observationCount(), 2);
        QCOMPARE(devTools.evaluations("H"), 1);
        QCOMPARE(time.sleeping(), 1);
        QVERIFY(!firstDone); // still waiting for H until the next tick is due
        time.end();
        QTRY_VERIFY(firstDone);

        for (int tick = 2; tick <= 6; ++tick) {
            QVERIFY(awaitTask(reader.tick(), 10s));
            QCOMPARE(devTools.evaluations("A"), tick);
            QCOMPARE(devTools.evaluations("B"), tick);
            QCOMPARE(devTools.evaluations("H"), 1);
        }
        QVERIFY(reader.session("H")->readingInFlight);
        QCOMPARE(reader.session("H")->client->pendingCount(), 1);

        // Its answer comes late: it is handled then, and H is read again.
        devTools.setResult("A", snapshotJson(QJsonValue::Null));
        devTools.setResult("B", snapshotJson(QJsonValue::Null));
        const QJsonObject late = snapshotJson(ringPopup("Cy", 3, 1, 1, 1));
        devTools.setResult("H", late);
        // The function was installed; its call is the request still waiting.
        const qint64 waiting = reader.session("H")->client->nextId();
        const QJsonObject reply{{"id", waiting}, {"result", QJsonObject{{"result", QJsonObject{{"value", late}}}}}};
        reader.session("H")->client->handleMessage(QString::fromUtf8(QJsonDocument(reply).toJson()));
        QTRY_VERIFY(!reader.session("H")->readingInFlight);
        QCOMPARE(reader.observationCount(), 3);
        QCOMPARE(reader.lastObservation()->name, QStringLiteral("Cy"));
        QVERIFY(awaitTask(reader.tick(), 10s));
        QCOMPARE(devTools.evaluations("H"), 2);
        QCOMPARE(reader.observationCount(), 3);
    }

    // The reading function is installed once and then called by its handle.
    // When the page's context goes (a reload, a navigation), the next
    // reading installs it again and still reads once: nothing is lost or
    // counted twice, and a popup that stayed open is not reported again.
    void reinstallsAfterTheContextGoes()
    {
        FakeDevTools devTools;
        devTools.addPage("A", table("room_id=5"));
        devTools.setResult("A", snapshotJson(ringPopup("Ann", 42, 23, 17, 100), "Blinds 1/2"));
        CDPPlayerReader reader(optionsFor(devTools));
        for (int i = 0; i < 3; ++i)
            QVERIFY(tick(reader));
        QCOMPARE(devTools.installs("A"), 1);
        QCOMPARE(devTools.evaluations("A"), 3);
        QCOMPARE(reader.observationCount(), 1);
        const auto handle = reader.session("A")->sceneHandle;
        QVERIFY(handle);

        devTools.forgetHandles("A");
        QVERIFY(tick(reader));
        QCOMPARE(devTools.installs("A"), 2);
        QCOMPARE(devTools.evaluations("A"), 4);
        QVERIFY(devTools.lastCallWasFull("A")); // a new function knows nothing yet
        QVERIFY(reader.session("A")->sceneHandle != handle);
        QVERIFY(reader.session("A")->lastSnapshot);
        QCOMPARE(reader.observationCount(), 1);

        // After a reload the popup is gone; opened again, it is new.
        devTools.forgetHandles("A");
        devTools.setResult("A", snapshotJson(QJsonValue::Null, "Blinds 1/2"));
        QVERIFY(tick(reader));
        devTools.setResult("A", snapshotJson(ringPopup("Ann", 42, 23, 17, 100), "Blinds 1/2"));
        QVERIFY(tick(reader));
        QCOMPARE(devTools.installs("A"), 3);
        QCOMPARE(devTools.evaluations("A"), 6);
        QCOMPARE(reader.observationCount(), 2);
    }

    // "unchanged" repeats the last full snapshot: focus, title and popup
    // act on it as on the snapshot itself. The reader asks for a full reply
    // whenever it may not hold the function's last one.
    void unchangedRepeatsTheLastSnapshot()
    {
        FakeDevTools devTools;
        devTools.addPage("A", table("room_id=5"));
        const QJsonObject withPopup = snapshotJson(ringPopup("Ann", 42, 23, 17, 100), "Blinds 1/2", QJsonValue::Null, true);
        devTools.setResult("A", withPopup);
        CDPPlayerReader reader(optionsFor(devTools));
        QSignalSpy active(&reader, &PlayerReader::activeTableChanged);
        QVERIFY(tick(reader));
        QVERIFY(devTools.lastCallWasFull("A"));
        QCOMPARE(reader.observationCount(), 1);

        devTools.setResult("A", QJsonValue(QString::fromLatin1(sceneUnchangedReply)));
        for (int i = 0; i < 3; ++i) {
            QVERIFY(tick(reader));
            QVERIFY(!devTools.lastCallWasFull("A"));
        }
        QCOMPARE(reader.observationCount(), 1);
        QCOMPARE(reader.activeTableID(), std::optional<QString>("5"));
        QCOMPARE(active.count(), 1);
        QVERIFY(reader.session("A")->isFocusedTable());
        QCOMPARE(reader.session("A")->lastSnapshot->popup->name, QStringLiteral("Ann"));

        // Closed, unchanged for a while, opened again: a second observation.
        devTools.setResult("A", snapshotJson(QJsonValue::Null, "Blinds 1/2"));
        QVERIFY(tick(reader));
        devTools.setResult("A", QJsonValue(QString::fromLatin1(sceneUnchangedReply)));
        QVERIFY(tick(reader));
        QVERIFY(!reader.session("A")->lastSnapshot->popup);
        devTools.setResult("A", withPopup);
        QVERIFY(tick(reader));
        QCOMPARE(reader.observationCount(), 2);

        // A reading that fails loses the function's last reply: the next
        // call asks for everything, and an "unchanged" then is no reading.
        devTools.setSilent("A");
        QVERIFY(tick(reader));
        QTRY_VERIFY(!reader.session("A")->readingInFlight); // timed out
        QVERIFY(!reader.session("A")->lastSnapshot);
        devTools.setResult("A", QJsonValue(QString::fromLatin1(sceneUnchangedReply)));
        QVERIFY(tick(reader));
        QVERIFY(devTools.lastCallWasFull("A"));
        QVERIFY(!reader.session("A")->lastSnapshot);
        QCOMPARE(reader.observationCount(), 2);
    }

    // The handle is released in the page when its session closes: the page
    // left the list, or the reader went.
    void handleReleasedWhenTheSessionCloses()
    {
        FakeDevTools devTools;
        devTools.addPage("A", table("room_id=5"));
        devTools.addPage("B", table("room_id=6"));
        devTools.setResult("A", snapshotJson(QJsonValue::Null));
        devTools.setResult("B", snapshotJson(QJsonValue::Null));
        {
            CDPPlayerReader reader(optionsFor(devTools));
            QVERIFY(tick(reader));
            QVERIFY(tick(reader));
            devTools.removePage("A");
            QVERIFY(tick(reader));
            QTRY_COMPARE(devTools.releasedGroups(), QStringList{"A:tarnwick-scene"});
        }
        QTRY_COMPARE(devTools.releasedGroups(), (QStringList{"A:tarnwick-scene", "B:tarnwick-scene"}));
    }

    // The table page with keyboard focus is read every focusedInterval, the
    // others once a tick; without a focused table the loop sleeps a whole
    // tick. Time is the reader's injected clock, moved on by each sleep.
    void focusedTableIsReadFaster()
    {
        FakeDevTools devTools;
        devTools.addPage("A", table("room_id=1"));
        devTools.addPage("B", table("room_id=2"));
        devTools.addPage("L", table("lobby=1"));
        devTools.setResult("A", snapshotJson(QJsonValue::Null));
        devTools.setResult("B", snapshotJson(QJsonValue::Null));
        devTools.setResult("L", snapshotJson(QJsonValue::Null, QJsonValue::Null, QJsonValue::Null, true));

        ManualSleep held; // readings are always waited for to the end
        QDateTime now = QDateTime::fromMSecsSinceEpoch(1700000000000LL, QTimeZone::utc());
        const QDateTime start = now;
        QDateTime stopAt = start.addMSecs(3000);
        QList<qint64> sleeps;
        ManualSleep stopped;
        ReaderOptions options = optionsFor(devTools);
        options.tickInterval = 1000ms;
        options.focusedInterval = 250ms;
        options.clock = [&now] { return now; };
        options.waitForAnswers = held.function();
        options.sleep = [&](QObject *owner, std::chrono::milliseconds span) -> QCoro::Task<> {
            sleeps.append(span.count());
            now = now.addMSecs(span.count());
            if (now > stopAt)
                return stopped.function()(owner, span);
            return sleepWhileAlive(owner, 0ms);
        };
        auto reader = std::make_unique<CDPPlayerReader>(options);
        reader->startMonitoring();
        QTRY_COMPARE(stopped.sleeping(), 1);
        // The lobby's focus does not count: ticks at 0, 1000, 2000, 3000.
        QCOMPARE(sleeps, (QList<qint64>{1000, 1000, 1000, 1000}));
        QCOMPARE(devTools.evaluations("A"), 4);

        // A has focus from the tick at 4000: read at 4000, then every 250 ms.
        devTools.setResult("A", snapshotJson(QJsonValue::Null, QJsonValue::Null, QJsonValue::Null, true));
        devTools.setResult("L", snapshotJson(QJsonValue::Null));
        sleeps.clear();
        stopAt = start.addMSecs(7000);
        stopped.end();
        QTRY_COMPARE(stopped.sleeping(), 1);
        QCOMPARE(devTools.evaluations("B"), 8);
        QCOMPARE(devTools.evaluations("L"), 8);
        // 4000 to 7000: four ticks, three focused readings after each of the
        // first three.
        QCOMPARE(devTools.evaluations("A"), 4 + 4 + 9);
        QCOMPARE(sleeps, (QList<qint64>{250, 250, 250, 250, 250, 250, 250, 250, 250, 250, 250, 250, 250}));
        QCOMPARE(reader->activeTableID(), std::optional<QString>("1"));

        // Two pages claim focus: both are read fast, and only the ticks say
        // which one is active, so it does not change back and forth.
        QSignalSpy active(reader.get(), &PlayerReader::activeTableChanged);
        devTools.setResult("B", snapshotJson(QJsonValue::Null, QJsonValue::Null, QJsonValue::Null, true));
        stopAt = start.addMSecs(10000);
        stopped.end();
        QTRY_COMPARE(stopped.sleeping(), 1);
        QCOMPARE(devTools.evaluations("B"), 8 + 3 + 2 * 3);
        QCOMPARE(active.count(), 1);
        QCOMPARE(reader->activeTableID(), std::optional<QString>("2"));
        reader.reset();
    }

    // A dropped socket gets a new client at the next refresh. The session
    // keeps its popup and title, so a popup still open is not reported again.
    void droppedSocketIsReconnected()
    {
        FakeDevTools devTools;
        devTools.addPage("A", table("room_id=5"));
        devTools.setResult("A", snapshotJson(ringPopup("Ann", 42, 23, 17, 100), "Blinds 1/2"));
        CDPPlayerReader reader(optionsFor(devTools));
        QSignalSpy titles(&reader, &PlayerReader::titlesChanged);
        QVERIFY(tick(reader));
        QCOMPARE(reader.observationCount(), 1);
        QCOMPARE(titles.count(), 1);
        QTRY_COMPARE(devTools.openSockets(), 1);
        const std::shared_ptr<CDPClient> dropped = reader.session("A")->client;

        devTools.dropConnections("A");
        QTRY_VERIFY(!dropped->isConnected());
        QVERIFY(tick(reader)); // even: no refresh, the reading fails
        QCOMPARE(devTools.evaluations("A"), 1);

        QVERIFY(tick(reader)); // odd: a new client reads the page again
        QVERIFY(reader.session("A")->client != dropped);
        QVERIFY(reader.session("A")->client->isConnected());
        QCOMPARE(devTools.evaluations("A"), 2);
        QCOMPARE(reader.observationCount(), 1); // the same popup, still open
        QCOMPARE(titles.count(), 1);

        devTools.setResult("A", snapshotJson(ringPopup("Ann", 42, 23, 17, 101), "Blinds 1/2"));
        QVERIFY(tick(reader));
        QCOMPARE(reader.observationCount(), 2);
        QCOMPARE(reader.lastObservation()->stats->hands, 101);
        QCOMPARE(reader.liveTableIDs(), QStringList{"5"});
    }

    // A page that keeps sending messages over the limit closes every new
    // client, and is logged once for the session, not at each connection.
    void refusedMessageLoggedOncePerSession()
    {
        FakeDevTools devTools;
        devTools.addPage("A", table("room_id=5"));
        devTools.setResult("A", QString(5 * 1024 * 1024, QLatin1Char('x')));
        CDPPlayerReader reader(optionsFor(devTools));
        const int refusals = countMessages(QStringLiteral("Refused a message larger than"), [&] {
            for (int i = 0; i < 6; ++i) {
                QVERIFY(tick(reader));
                QTRY_VERIFY(!reader.session("A")->client->isConnected());
            }
        });
        QCOMPARE(devTools.evaluations("A"), 3); // one per refresh: each with a new client
        QCOMPARE(refusals, 1);
        QCOMPARE(reader.observationCount(), 0);
    }

    // A name or label over 256 characters is missing for that tick, and the
    // page's refusal is logged once, not every tick.
    void oversizedTextsAreMissing()
    {
        FakeDevTools devTools;
        devTools.addPage("A", table("room_id=5"));
        const QString tooLong(300, QLatin1Char('x'));
        devTools.setResult("A", snapshotJson(ringPopup(tooLong, 42, 23, 17, 100), tooLong));
        CDPPlayerReader reader(optionsFor(devTools));

        static int refusals = 0;
        refusals = 0;
        static QtMessageHandler previous = nullptr;
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            if (text.contains(QLatin1String("Ignored text longer than")))
                ++refusals;
            previous(type, context, text);
        });
        const auto restore = qScopeGuard([] { qInstallMessageHandler(previous); });

        for (int i = 0; i < 3; ++i)
            QVERIFY(tick(reader));
        QCOMPARE(reader.observationCount(), 0);
        QVERIFY(reader.tableTitles().isEmpty());
        QCOMPARE(refusals, 1);

        devTools.setResult("A", snapshotJson(ringPopup("Ann", 42, 23, 17, 100), "Blinds 1/2"));
        QVERIFY(tick(reader));
        QCOMPARE(reader.observationCount(), 1);
        QCOMPARE(reader.lastObservation()->name, QStringLiteral("Ann"));
        QCOMPARE(reader.tableTitles().value("NLHE Ring|5"), QStringLiteral("Blinds 1/2"));
    }

    void untrustedSocketURLStaysSilent()
    {
        FakeDevTools devTools;
        devTools.setTargets({CDPTarget{"E", "page", "", table("room_id=4"), "ws://203.0.113.9:9222/devtools/page/E"}});
        CDPPlayerReader reader(optionsFor(devTools));
        QVERIFY(tick(reader));
        QCOMPARE(reader.sessions().size(), 1);
        QCOMPARE(reader.sessions().first()->client->webSocketURL(), QUrl(QString::fromLatin1(silentSocketURL)));
        QCOMPARE(reader.liveTableIDs(), QStringList{"4"});
    }

    void parseFailureReportedOncePerRun()
    {
        qputenv("TARNWICK_CRASH_DSN", "https://key@crash.invalid/1");
        TestSupport::setSetting(QLatin1String(Analytics::consentCrashKey), true);
        RecordingAnalytics analytics;
        Analytics::startCrashReporting();

        FakeDevTools devTools;
        devTools.addPage("A", table("room_id=1"));
        devTools.addPage("B", table("room_id=2"));
        devTools.setResult("A", QJsonValue(QJsonValue::Undefined)); // nothing: never reported
        devTools.setResult("B", QJsonValue("not an object"));
        CDPPlayerReader reader(optionsFor(devTools));
        QVERIFY(tick(reader));
        QVERIFY(tick(reader));
        devTools.setResult("B", QJsonArray{1});
        QVERIFY(tick(reader));
        QCOMPARE(analytics.reports.size(), 1);
        QCOMPARE(analytics.reports.first().kind, QStringLiteral("event"));
        QCOMPARE(analytics.reports.first().tags.value("missingKey"), QStringLiteral("popup-read-expression-result"));
        TestSupport::clearSettings();
    }

    void firstAttachLatencyOncePerStart()
    {
        qputenv("TARNWICK_ANALYTICS_APP_ID", "app");
        TestSupport::setSetting(QLatin1String(Analytics::consentAnalyticsKey), true);
        RecordingAnalytics analytics;
        Analytics::startAnalytics();

        FakeDevTools devTools;
        CDPPlayerReader reader(loopOptionsFor(devTools));
        reader.startMonitoring();
        QTRY_VERIFY(reader.tickCount() >= 3);
        QVERIFY(!reader.firstAttachReported()); // no pages yet
        devTools.addPage("A", table("room_id=1"));
        QTRY_VERIFY(reader.firstAttachReported());
        QTRY_VERIFY(reader.tickCount() >= 10);
        QStringList names;
        for (const auto &signal : analytics.signals_)
            names.append(signal.name);
        QCOMPARE(names, QStringList{"CDP.FirstAttachLatency"});
        QCOMPARE(analytics.signals_.first().parameters.value("bucket"), QStringLiteral("<1s"));
        TestSupport::clearSettings();
    }

    // A second start while the loop runs does nothing: one loop, one count.
    void secondStartIsIgnored()
    {
        FakeDevTools devTools;
        devTools.addPage("A", table("room_id=1"));
        devTools.setResult("A", snapshotJson(QJsonValue::Null));
        CDPPlayerReader reader(loopOptionsFor(devTools));
        QVERIFY(!reader.isMonitoring());
        reader.startMonitoring();
        QVERIFY(reader.isMonitoring());
        QTRY_VERIFY(reader.tickCount() >= 4);
        const QDateTime started = *reader.monitoringStartedAt();
        reader.startMonitoring();
        QCOMPARE(*reader.monitoringStartedAt(), started);
        QVERIFY(reader.tickCount() >= 4);
        QTRY_VERIFY(reader.tickCount() >= 12);
        // One loop: one evaluation per tick, and one listing per odd tick.
        const int ticks = reader.tickCount();
        QVERIFY(devTools.evaluations("A") <= ticks);
        QVERIFY(devTools.listRequests() <= (ticks + 1) / 2 + 1);
    }
};

TARNWICK_TEST_MAIN(TestReader)
#include "tst_reader.moc"
