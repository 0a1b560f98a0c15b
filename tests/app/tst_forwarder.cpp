/*
 * Checks that ReaderForwarder passes each kind of reader event to a PlayerStore and reports it
 * with its own signal. ScriptedReader exposes the reader's protected publish calls, so the test
 * sends observations, closed tables, live table lists and titles by hand. The store writes to a
 * temporary directory per test, and its players file is read back after flush().
 */
#include "TestSupport.h"
#include "reader/PlayerReader.h"
#include "app/ReaderForwarder.h"
#include "store/PlayerStore.h"
#include "store/TableGroup.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {
// A reader whose events the test publishes.
class ScriptedReader : public PlayerReader {
public:
    using PlayerReader::publishClosedTable;
    using PlayerReader::publishLiveTables;
    using PlayerReader::publishTitles;

    // Publishes directly, as though the reader had seen this player.
    void publish(const PlayerObservation &observation) { publishObservation(observation); }
    // Empty, so nothing but the test produces events.
    void startMonitoring() override {}
};

// Builds a ring NLHE reading with fixed stats and title. Its table key is NLHE Ring followed by
// "|" and the table.
PlayerObservation seen(const QString &name, qint64 id, const QString &table, bool needsConfirmation = false)
{
    PlayerObservation observation;
    observation.name = name;
    observation.stats = PlayerStats{25, 20, 300};
    observation.gameType = GameType{GameVariant::nlhe, GameMode::ring};
    observation.tableID = table;
    observation.tableTitle = QStringLiteral("Blinds 1/2");
    observation.playerId = id;
    observation.needsConfirmation = needsConfirmation;
    return observation;
}

// Looks at the first player with this name and that player's first seating at the table. False
// both when that seating is inactive and when there is none.
bool isActiveAt(const PlayerStore &store, const QString &name, const QString &table)
{
    for (const Player &player : store.players()) {
        if (player.name != name)
            continue;
        for (const Seating &seating : player.seatings) {
            if (seating.tableID == table)
                return seating.isActive;
        }
    }
    return false;
}

QJsonArray playersFile(const PlayerStore &store)
{
    // An empty array when the file is missing or is not a JSON array.
    return QJsonDocument::fromJson(TestSupport::readFile(store.storageURL())).array();
}
} // namespace

class TestForwarder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void observationsAreImportedAndResolved()
    {
        using Outcome = ImportResult::Outcome;
        QTemporaryDir dir;
        PlayerStore store(dir.path());
        ScriptedReader reader;
        ReaderForwarder forwarder(&reader, &store);
        QSignalSpy resolved(&forwarder, &ReaderForwarder::observationImported);
        // The signal's second argument is the ImportResult; its first is the observation.
        const auto resultAt = [&resolved](int i) { return resolved.at(i).at(1).value<ImportResult>(); };

        reader.publish(seen(QStringLiteral("Ann"), 42, QStringLiteral("55")));
        QCOMPARE(store.players().size(), 1);
        QCOMPARE(resolved.count(), 1);
        const QUuid ann = store.players().first().id;
        QCOMPARE(resolved.at(0).at(0).value<PlayerObservation>().name, QStringLiteral("Ann"));
        // The row key joins the player's ID with the table key.
        QCOMPARE(resultAt(0), (ImportResult{ann, rowKey(ann, QStringLiteral("NLHE Ring|55")), Outcome::CreatedWaiting}));
        // The first sighting waits for confirmation: nothing written yet.
        QVERIFY(playersFile(store).isEmpty());

        // A reading that needs confirmation is not imported.
        reader.publish(seen(QStringLiteral("Bob"), 7, QStringLiteral("55"), true));
        // No record is made and no signal is sent.
        QCOMPARE(store.players().size(), 1);
        QCOMPARE(resolved.count(), 1);

        // The second sighting confirms and saves the record.
        reader.publish(seen(QStringLiteral("Ann"), 42, QStringLiteral("55")));
        QCOMPARE(resolved.count(), 2);
        QCOMPARE(resultAt(1).outcome, Outcome::Confirmed);
        QCOMPARE(resultAt(1).id, ann);
        // flush() is called before the file is read so that the read sees the confirmed record.
        QVERIFY(store.flush());
        const QJsonArray saved = playersFile(store);
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.at(0).toObject().value("name").toString(), QStringLiteral("Ann"));
        QCOMPARE(saved.at(0).toObject().value("playerId").toInteger(), 42);
    }

    // A table closed twice is two closings for the store.
    void identicalClosedTablesReachTheStoreTwice()
    {
        QTemporaryDir dir;
        PlayerStore store(dir.path());
        ScriptedReader reader;
        ReaderForwarder forwarder(&reader, &store);
        QSignalSpy closed(&forwarder, &ReaderForwarder::tablesClosed);

        reader.publish(seen(QStringLiteral("Ann"), 42, QStringLiteral("8")));
        QVERIFY(isActiveAt(store, QStringLiteral("Ann"), QStringLiteral("8")));
        reader.publishClosedTable(QStringLiteral("8"));
        QVERIFY(!isActiveAt(store, QStringLiteral("Ann"), QStringLiteral("8")));

        reader.publish(seen(QStringLiteral("Ann"), 42, QStringLiteral("8")));
        QVERIFY(isActiveAt(store, QStringLiteral("Ann"), QStringLiteral("8")));
        reader.publishClosedTable(QStringLiteral("8"));
        QVERIFY(!isActiveAt(store, QStringLiteral("Ann"), QStringLiteral("8")));
        // The same table closed twice gives two signals; repeats are not merged.
        QCOMPARE(closed.count(), 2);
        QCOMPARE(closed.at(1).at(0).toStringList(), QStringList{QStringLiteral("8")});

        // A page without a table ID is not a closing.
        reader.publishClosedTable(QString());
        // An empty table ID gives no signal.
        QCOMPARE(closed.count(), 2);
    }

    void liveTablesAndTitles()
    {
        QTemporaryDir dir;
        PlayerStore store(dir.path());
        ScriptedReader reader;
        ReaderForwarder forwarder(&reader, &store);
        QSignalSpy live(&forwarder, &ReaderForwarder::liveTablesSynced);

        reader.publish(seen(QStringLiteral("Ann"), 42, QStringLiteral("8")));
        QVERIFY(isActiveAt(store, QStringLiteral("Ann"), QStringLiteral("8")));
        reader.publishLiveTables(QStringList{QStringLiteral("8")});
        // A live list that includes table 8 leaves Ann active.
        QVERIFY(isActiveAt(store, QStringLiteral("Ann"), QStringLiteral("8")));
        reader.publishLiveTables(QStringList{});
        // The empty list is forwarded too, and it marks Ann inactive at table 8.
        QCOMPARE(live.count(), 2);
        QCOMPARE(live.at(1).at(0).toStringList(), QStringList{});
        QVERIFY(!isActiveAt(store, QStringLiteral("Ann"), QStringLiteral("8")));

        // Titles are keyed by table key. The table need not have any records yet.
        reader.publishTitles({{QStringLiteral("NLHE Ring|9"), QStringLiteral("Blinds 5/10")}});
        QCOMPARE(store.tableTitles().value(QStringLiteral("NLHE Ring|9")), QStringLiteral("Blinds 5/10"));
        QVERIFY(store.flush());
        QVERIFY(TestSupport::readFile(store.tableTitlesURL()).contains("Blinds 5/10"));
    }
};

TARNWICK_TEST_MAIN(TestForwarder)
#include "tst_forwarder.moc"
