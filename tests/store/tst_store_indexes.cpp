// The store's indexes against the plain definitions: after every step of a
// seeded run of imports, edits, renames, closing tables and searches, the
// table sections and the search results are what a scan of every record
// gives.
#include "StoreFixture.h"
#include "store/NameKeys.h"
#include "store/NameSearch.h"
#include "store/TableSections.h"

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
    return TableSections::build(players, store.tableCardOrder(), store.tableTitles(),
                                [](const Player &player) { return NameKeys::lowercased(player.name); });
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
    void indexesAgreeWithAScanOfEveryRecord()
    {
        static const QStringList names{u"Zoë"_s, u"zoe_1"_s, u"ZOE 2"_s, u"Ab Cd"_s, u"abcd"_s, u"Müller"_s,
                                       u"muller"_s, u"Ølaf"_s, u"x"_s, u"Straße"_s};
        static const QStringList queries{QString(), u"zo"_s, u"oe"_s, u"ë"_s, u"ab c"_s, u"MÜ"_s, u"ss"_s, u"z"_s};
        StoreFixture f;
        QList<Player> seed;
        for (int i = 0; i < 30; ++i)
            seed.append(makePlayer(names.at(i % names.size()) + QString::number(i),
                                   {u"NLHE Ring|%1"_s.arg(i % 5), u"-PLO Ring|%1"_s.arg(i % 3)}, f.time));
        PlayerStore &store = f.openWith(seed);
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
