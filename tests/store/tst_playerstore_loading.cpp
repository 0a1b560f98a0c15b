/*
 * Checks that a PlayerStore opened with Loading::behind ends up with the same records, saved file,
 * log lines and matches as one that loads at once, while applying its load later from the event
 * loop. Each test writes a players.json into a temporary directory with writePlayers and opens the
 * store through openBehind. The delayed apply then happens either by waiting on loadedChanged or
 * by calling a method that needs the records. init empties both data directories and resets
 * settings and analytics before every test, so nothing saved by one test is read by the next.
 * Every store gets the same fixed clock t0, so stamps in saved files and file names come out the
 * same on each run.
 */
#include "../../bench/BenchPlayers.h"
#include "StoreFixture.h"
#include "TestSupport.h"

#include "services/Analytics.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <tuple>

namespace {
// The fixed clock handed to every store; the name the damaged file is moved aside to is built from
// it.
const QDateTime t0 = QDateTime(QDate(2026, 3, 1), QTime(10, 0), QTimeZone::utc());

// Records, two of them the same player (by player ID) and two sharing an id.
QList<Player> fixtureWithDuplicates()
{
    QList<Player> players;
    // Forty records, each one second older than the one before, spread over five NLHE ring tables
    // by i % 5, so "Player 12" sits at table 2 and "Player 21" at table 1.
    for (int i = 0; i < 40; ++i)
        players.append(makePlayer(QStringLiteral("Player %1#%2").arg(i).arg(1000 + i),
                                  {QStringLiteral("NLHE Ring|%1").arg(i % 5)}, t0.addSecs(-i)));
    // Carries Player 3's player ID 1003 with an older seating at another table, so the load has
    // two records of one player to merge (42 written, 41 kept).
    Player twin = makePlayer(QStringLiteral("Player 3 again#1003"), {QStringLiteral("NLHE Ring|9")}, t0.addDays(-10));
    twin.note = QStringLiteral("older");
    players.append(twin);
    Player sharer = makePlayer(QStringLiteral("Sharer"), {QStringLiteral("-NLHE Ring|1")}, t0);
    // Reusing record 7's id makes two records share an id; the load gives this one a fresh id,
    // which differs between the two stores and is masked in the comparisons below.
    sharer.id = players.at(7).id;
    players.append(sharer);
    return players;
}

QByteArray playersFile(const QList<Player> &players)
{
    // Compact JSON with dates as reference seconds; the tests write these bytes as players.json
    // and later compare them with what the store saved.
    return QJsonDocument(PlayerJson::toJson(players, PlayerJson::DateForm::referenceSeconds)).toJson(QJsonDocument::Compact);
}

PlayerObservation observation(const QString &name, const QString &tableID)
{
    // Confidence 1 at an NLHE ring table; only the name and table id vary between callers.
    PlayerObservation o;
    o.name = name;
    o.tableID = tableID;
    o.gameType = nlheRing;
    o.confidence = 1;
    return o;
}
} // namespace

class TestPlayerStoreLoading : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Both stores read byte-identical copies from separate directories, so neither one's merge
    // save changes the other's input.
    QString dataDir(const char *name = "Tarnwick") const { return m_dir.filePath(QString::fromLatin1(name)); }
    QString playersPath(const char *name = "Tarnwick") const { return QDir(dataDir(name)).filePath(QStringLiteral("players.json")); }

    void writePlayers(const QByteArray &bytes, const char *name = "Tarnwick")
    {
        // Needed because init removed the directory.
        QDir().mkpath(dataDir(name));
        TestSupport::writeFile(playersPath(name), bytes);
    }
    std::unique_ptr<PlayerStore> openBehind(const char *name = "Tarnwick")
    {
        return std::make_unique<PlayerStore>(dataDir(name), [] { return t0; }, nullptr, PlayerStore::Access::readWrite,
                                             PlayerStore::Loading::behind);
    }

private Q_SLOTS:
    void init()
    {
        // Removes files saved by an earlier test, such as the merge's save, so each test loads
        // only the bytes it wrote.
        for (const char *name : {"Tarnwick", "AtOnce"})
            QDir(dataDir(name)).removeRecursively();
        TestSupport::clearSettings();
        Analytics::resetForTesting();
    }

    // The program's load gives what the tests' and the export's load gives:
    // the same records, the same file after the merge's save, the same matches.
    void behindLoadsWhatAtOnceLoads()
    {
        const QByteArray file = playersFile(fixtureWithDuplicates());
        writePlayers(file, "AtOnce");
        writePlayers(file);
        // The at-once store's lines are kept aside and the capture is cleared, so afterwards it
        // holds only the behind store's lines.
        TestSupport::LogCapture log;
        PlayerStore atOnce(dataDir("AtOnce"), [] { return t0; });
        atOnce.flush();
        const QStringList atOnceLines = log.lines;
        log.lines.clear();

        auto behind = openBehind();
        // Reads before the load is applied see no records and apply nothing.
        QVERIFY(!behind->isLoaded());
        QCOMPARE(behind->playerCount(), 0);
        QVERIFY(behind->players().isEmpty());
        QVERIFY(behind->tableGroups().isEmpty());
        QVERIFY(behind->searchResults().isEmpty());
        QVERIFY(!behind->isLoaded());

        // The spies must exist before waiting so that the single loadedChanged is counted.
        QSignalSpy loaded(behind.get(), &PlayerStore::loadedChanged);
        QSignalSpy changed(behind.get(), &PlayerStore::playersChanged);
        QVERIFY(loaded.wait());
        QVERIFY(behind->isLoaded());
        QCOMPARE(loaded.count(), 1);
        QVERIFY(changed.count() >= 1);
        behind->flush();

        // 42 records written: the twin folds into Player 3, while the sharer stays with a new id.
        QCOMPARE(behind->playerCount(), 41);
        QCOMPARE(behind->players().size(), atOnce.players().size());
        for (qsizetype i = 0; i < atOnce.players().size(); ++i) {
            // The id given to the record that shared one is new each time.
            Player a = atOnce.players().at(i);
            Player b = behind->players().at(i);
            if (a.name == QStringLiteral("Sharer"))
                a.id = b.id;
            QCOMPARE(b, a);
        }
        // The merge was saved by both, as the same records (bar that one id).
        const QByteArray atOnceFile = TestSupport::readFile(playersPath("AtOnce"));
        QByteArray behindFile = TestSupport::readFile(playersPath());
        QVERIFY(atOnceFile != file);
        const Player sharerA = atOnce.players().last(), sharerB = behind->players().last();
        // Swaps the behind store's fresh sharer id for the at-once one, so the two saved files can
        // be compared byte for byte.
        behindFile.replace(PlayerJson::uuidText(sharerB.id).toUtf8(), PlayerJson::uuidText(sharerA.id).toUtf8());
        QCOMPARE(behindFile, atOnceFile);
        // The same log, bar that id.
        QCOMPARE(log.lines.size(), atOnceLines.size());
        // Lines holding the sharer's id can differ, so the other lines are compared only by count
        // and the last line exactly.
        QCOMPARE(log.lines.last(), atOnceLines.last());

        // Lookups by player ID, by name at a table, by a name in other case and by an unknown
        // name; both stores must agree on whether a record matches and on which one.
        for (const auto &[name, pid, table] : {std::tuple{"Player 3", std::optional<qint64>(1003), "3"},
                                               std::tuple{"Player 12", std::optional<qint64>(), "2"},
                                               std::tuple{"player 21", std::optional<qint64>(), "1"},
                                               std::tuple{"Nobody", std::optional<qint64>(), "4"}}) {
            const auto a = atOnce.playerMatching(QString::fromLatin1(name), pid, nlheRing, QString::fromLatin1(table));
            const auto b = behind->playerMatching(QString::fromLatin1(name), pid, nlheRing, QString::fromLatin1(table));
            QCOMPARE(b.has_value(), a.has_value());
            if (a)
                QCOMPARE(b->id, a->id);
        }
    }

    // The reader may deliver a reading before the load is applied: it waits
    // for the load, lands in the loaded list, and the save keeps every
    // stored record. flush() before the load applied does the same.
    void operationsBeforeTheLoadWaitForIt_data()
    {
        QTest::addColumn<bool>("import");
        // importObservation and flush are each called before the load is applied and must apply it
        // themselves.
        QTest::newRow("import") << true;
        QTest::newRow("flush") << false;
    }
    void operationsBeforeTheLoadWaitForIt()
    {
        QFETCH(bool, import);
        const QList<Player> stored = BenchPlayers::make({.count = 3000, .seed = 7});
        const QByteArray file = playersFile(stored);
        writePlayers(file);
        auto store = openBehind();
        QSignalSpy loaded(store.get(), &PlayerStore::loadedChanged);
        QVERIFY(!store->isLoaded());
        if (import) {
            const ImportResult result = store->importObservation(observation(QStringLiteral("Zed Newcomer"), QStringLiteral("77")), true);
            QCOMPARE(result.outcome, ImportResult::Outcome::Confirmed);
        } else {
            QVERIFY(store->flush());
        }
        // The call applied the load synchronously: no wait, exactly one loadedChanged.
        QVERIFY(store->isLoaded());
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(store->playerCount(), stored.size() + (import ? 1 : 0));
        QVERIFY(store->flush());
        // The queued apply that follows changes nothing.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(store->playerCount(), stored.size() + (import ? 1 : 0));

        if (!import) {
            QCOMPARE(TestSupport::readFile(playersPath()), file); // nothing was due a save
            return;
        }
        PlayerJson::Reader reader;
        // value_or gives an empty list if reading fails, which then fails the size check.
        const QList<Player> saved = reader.players(QJsonDocument::fromJson(TestSupport::readFile(playersPath())).array()).value_or(QList<Player>{});
        QCOMPARE(saved.size(), stored.size() + 1);
        // The stored records keep their order and ids, and the imported one is appended at the
        // end.
        for (qsizetype i = 0; i < stored.size(); ++i)
            QCOMPARE(saved.at(i).id, stored.at(i).id);
        QCOMPARE(saved.last().name, QStringLiteral("Zed Newcomer"));
    }

    // Quitting while the file still loads: no crash, no leak, and nothing
    // written, not even the merge's save (the next start merges again).
    void destroyedWhileLoading()
    {
        QList<Player> players = BenchPlayers::make({.count = 3000, .seed = 3});
        // The fixture's duplicates make a merge save due, had the load been applied.
        players.append(fixtureWithDuplicates());
        const QByteArray file = playersFile(players);
        writePlayers(file);
        {
            // The store is destroyed before its load is applied.
            auto store = openBehind();
            QVERIFY(!store->isLoaded());
        }
        // Posted events run after destruction; they must not write anything.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(TestSupport::readFile(playersPath()), file);
        // No temporary or moved-aside file matching players.json* is left behind.
        QCOMPARE(QDir(dataDir()).entryList({QStringLiteral("players.json*")}, QDir::Files), QStringList{QStringLiteral("players.json")});
    }

    // A damaged file is handled as at once: logged, reported, remembered and
    // moved aside before anything replaces it.
    void unreadableFileBehind()
    {
        // Consent plus the environment value turn crash reporting on, with reports captured by
        // RecordingAnalytics; the variable is removed again right after start.
        TestSupport::setSetting(QLatin1String(Analytics::consentCrashKey), true);
        qputenv("TARNWICK_CRASH_DSN", "https://key@crash.invalid/1");
        TestSupport::RecordingAnalytics analytics;
        Analytics::startCrashReporting();
        qunsetenv("TARNWICK_CRASH_DSN");

        // Bytes that do not parse as a player list.
        const QByteArray corrupt = "[{\"name\":\"Ann\"},\xff truncated";
        writePlayers(corrupt);
        TestSupport::LogCapture log;
        auto store = openBehind();
        QSignalSpy loaded(store.get(), &PlayerStore::loadedChanged);
        // A failed load still finishes: loadedChanged fires and the store is empty.
        QVERIFY(loaded.wait());
        QVERIFY(store->players().isEmpty());
        QCOMPARE(log.lines.size(), 1);
        QVERIFY(log.lines.first().startsWith(QLatin1String("Failed to load players: ")));
        QCOMPARE(analytics.reports.size(), 1);
        QCOMPARE(analytics.reports.first().tags.value(QStringLiteral("category")), QStringLiteral("playerStore.load"));
        QCOMPARE(store->unreadableFiles(), QStringList{playersPath()});
        // The damaged file stays in place until a save replaces it.
        QCOMPARE(TestSupport::readFile(playersPath()), corrupt);

        // The import makes a save due; flush first moves the damaged file to a name suffixed with
        // ".unreadable-" and t0, then writes only Ann.
        store->importObservation(observation(QStringLiteral("Ann"), QStringLiteral("1")), true);
        QVERIFY(store->flush());
        QCOMPARE(TestSupport::readFile(playersPath() + QStringLiteral(".unreadable-20260301T100000Z")), corrupt);
        QCOMPARE(store->players().size(), 1);
        QVERIFY(store->unreadableFiles().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPlayerStoreLoading)
#include "tst_playerstore_loading.moc"
