// The store's indexes against the plain definitions: after every step of a
// seeded run of imports, edits, renames, closing tables and searches, the
// table sections and the search results are what a scan of every record
// gives.
#include "StoreFixture.h"
#include "store/NameKeys.h"
#include "store/NameSearch.h"
#include "store/RecordSweep.h"
#include "store/TableSections.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
QList<TableGroup> scannedTableGroups(const PlayerStore &store)
{
    QList<const Player *> players;
    for (const Player &player : store.players())
        if (PlayerStore::nameMatchesQuery(player.name, store.searchQuery()))
            players.append(&player);
    QList<TableGroup> groups = TableSections::build(players, store.tableCardOrder(), store.tableTitles(),
                                                    [](const Player &player) { return NameKeys::lowercased(player.name); });
    // Rows of records that wait for a confirmation say so.
    for (TableGroup &group : groups)
        for (TableRow &row : group.rows)
            row.waiting = store.pendingByID().contains(row.player.id);
    return groups;
}

QStringList scannedSearch(const PlayerStore &store)
{
    QStringList ids;
    for (const Player &player : store.players())
        if (PlayerStore::nameMatchesQuery(player.name, store.searchQuery()))
            ids.append(player.id.toString());
    return ids;
}

QStringList ids(const QList<Player> &players)
{
    QStringList list;
    for (const Player &player : players)
        list.append(player.id.toString());
    return list;
}
} // namespace

class TestStoreIndexes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // With a slice of one record, clearing inactive seatings goes on from
    // the event loop between the other steps.
    void indexesAgreeWithAScanOfEveryRecord_data()
    {
        QTest::addColumn<qsizetype>("slice");
        QTest::newRow("whole changes") << PlayerStore::defaultSweepSlice;
        QTest::newRow("one record per slice") << qsizetype(1);
    }

    void indexesAgreeWithAScanOfEveryRecord()
    {
        QFETCH(qsizetype, slice);
        static const QStringList names{u"Zoë"_s, u"zoe_1"_s, u"ZOE 2"_s, u"Ab Cd"_s, u"abcd"_s, u"Müller"_s,
                                       u"muller"_s, u"Ølaf"_s, u"x"_s, u"Straße"_s};
        static const QStringList queries{QString(), u"zo"_s, u"oe"_s, u"ë"_s, u"ab c"_s, u"MÜ"_s, u"ss"_s, u"z"_s};
        StoreFixture f;
        QList<Player> seed;
        for (int i = 0; i < 30; ++i)
            seed.append(makePlayer(names.at(i % names.size()) + QString::number(i),
                                   {u"NLHE Ring|%1"_s.arg(i % 5), u"-PLO Ring|%1"_s.arg(i % 3)}, f.time));
        PlayerStore &store = f.openWith(seed);
        store.setSweepSlice(slice);
        QRandomGenerator random(1107);
        int sections = 0, found = 0;
        for (int step = 0; step < 400; ++step) {
            f.advance(1000);
            const QString table = QString::number(random.bounded(6));
            switch (random.bounded(7)) {
            case 0:
            case 1: {
                PlayerObservation o = observation(names.at(random.bounded(int(names.size()))) + QString::number(random.bounded(40)),
                                                  std::nullopt, random.bounded(2) ? nlheRing : ploRing, table);
                store.importObservation(o, random.bounded(2) == 1);
                break;
            }
            case 2: store.markTablesClosed({table}); break;
            case 3: store.syncLiveTables({table, QString::number(random.bounded(6))}); break;
            case 4: {
                Player edited = store.players().at(random.bounded(int(store.playerCount())));
                edited.name = names.at(random.bounded(int(names.size()))) + u"-renamed"_s;
                store.updatePlayer(edited);
                break;
            }
            case 5: store.setSearchQuery(queries.at(random.bounded(int(queries.size())))); break;
            case 6: store.clearInactiveSeatings(random.bounded(2) ? nlheRing : ploRing); break;
            }
            if (random.bounded(3) == 0)
                QCoreApplication::processEvents();
            const QList<TableGroup> groups = store.tableGroups();
            QCOMPARE(groups, scannedTableGroups(store));
            sections += int(groups.size());
            if (!store.searchQuery().isEmpty()) {
                QCOMPARE(ids(store.searchResults()), scannedSearch(store));
                found += int(store.searchResults().size());
            }
        }
        // The run exercised both, not only empty answers.
        QVERIFY(sections > 100);
        QVERIFY(found > 400);
        // Whatever was still under way is finished and written.
        store.flush();
        QVERIFY(!store.sweeping());
        QList<Player> confirmed = store.players();
        confirmed.removeIf([&](const Player &player) { return store.pendingByID().contains(player.id); });
        QCOMPARE(f.savedPlayers(), confirmed);
    }

    // Records removed while a sweep is under way: the sweep goes on at the
    // record it would have visited next, skipping none and visiting none twice.
    void recordSweepKeepsItsPlaceWhenRecordsGo()
    {
        QList<Player> players;
        for (int i = 0; i < 8; ++i)
            players.append(makePlayer(u"P%1"_s.arg(i), {}, QDateTime()));
        QStringList visited;
        RecordSweep sweep([](const Player &) { return true; }, [&](Player &player) { visited.append(player.name); });
        QCOMPARE(sweep.runSlice(players, 3), (QList<qsizetype>{0, 1, 2}));
        // P1, P4 and P6 go.
        sweep.recordsRemoved({1, 4, 6});
        for (const qsizetype i : {6, 4, 1})
            players.removeAt(i);
        QCOMPARE(sweep.runSlice(players, 2), (QList<qsizetype>{2, 3}));
        QVERIFY(!sweep.done(players));
        QCOMPARE(sweep.runSlice(players, 9), (QList<qsizetype>{4}));
        QVERIFY(sweep.done(players));
        QCOMPARE(visited, (QStringList{u"P0"_s, u"P1"_s, u"P2"_s, u"P3"_s, u"P5"_s, u"P7"_s}));
    }

    // Renamed records are found by their new names only, in record order,
    // however often they are renamed.
    void nameSearchFollowsRenames()
    {
        NameSearch search;
        search.start();
        for (const QString &name : {u"anna"_s, u"bert"_s, u"carl"_s})
            search.append({name, name, name});
        search.replace(0, {u"zed"_s, u"zed"_s, u"zed"_s});
        search.replace(2, {u"annabel"_s, u"annabel"_s, u"annabel"_s});
        QCOMPARE(search.find(u"ann"_s, QString()), std::optional(QList<qsizetype>{2}));
        QCOMPARE(search.find(u"e"_s, u"e"_s), std::optional(QList<qsizetype>{0, 1, 2}));
        for (int i = 0; i < 50; ++i)
            search.replace(1, {u"b%1"_s.arg(i), u"b%1"_s.arg(i), u"b%1"_s.arg(i)});
        QCOMPARE(search.find(u"b49"_s, QString()), std::optional(QList<qsizetype>{1}));
        QCOMPARE(search.find(u"b4"_s, QString()), std::optional(QList<qsizetype>{1}));
        QCOMPARE(search.find(u"b1"_s, QString()), std::optional(QList<qsizetype>{}));
        // Blanked keys outnumbering the records: it asks to be built again.
        for (int i = 0; i < 50; ++i)
            search.replace(1, {u"b"_s, u"b"_s, u"b"_s});
        QVERIFY(!search.isBuilt());
    }

    // A query spanning the end of one name and the start of the next finds
    // neither; a query holding the separator is left to the caller.
    void nameSearchKeepsRecordsApart()
    {
        NameSearch search;
        search.start();
        search.append({u"abc"_s, u"abc"_s, u"abc"_s});
        search.append({u"def"_s, u"def"_s, u"def"_s});
        search.append({u"cde"_s, u"cde"_s, u"cde"_s});
        QCOMPARE(search.find(u"cd"_s, u"cd"_s), std::optional(QList<qsizetype>{2}));
        QCOMPARE(search.find(u"c"_s, QString()), std::optional(QList<qsizetype>{0, 2}));
        QCOMPARE(search.find(u"bcd"_s, u"bcd"_s), std::optional(QList<qsizetype>{}));
        QCOMPARE(search.find(QString(QChar(0)), QString()), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestStoreIndexes)
#include "tst_store_indexes.moc"
