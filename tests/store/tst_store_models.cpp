/*
 * Tests that the store's list models follow store changes with row signals (insert, remove, move,
 * dataChanged) and never a reset, so that persistent indexes, such as the one an open editor
 * holds, keep pointing at the same record. A small string model tests the keyed refresh alone
 * against random reorderings. The other tests build a PlayerStore through a StoreFixture, attach a
 * TableSectionModel or SearchResultModel, and drive imports, edits, table moves, closures, search
 * queries, sweeps and merges. Each model runs under QAbstractItemModelTester in QtTest mode, so
 * any inconsistent signal sequence fails the test, and ResetWatch counts resets, which every test
 * expects to stay at zero.
 */
#include "StoreFixture.h"
#include "store/SearchResultModel.h"
#include "store/TableSectionModel.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>

using namespace Qt::StringLiterals;

namespace {
// The keyed refresh on its own, over plain strings.
class StringModel : public KeyedListModel {
public:
    // The rows the model shows; refreshRows brings this list to the target, and the test checks
    // that it equals the target after each call.
    QStringList items;
    int updates = 0;

    void set(const QStringList &next)
    {
        // The same identity function is passed for all three key arguments, so two rows count as
        // the same only when their strings are equal.
        const auto key = [](const QString &s) { return s; };
        // The last lambda is the callback refreshRows calls with a row and a string; here it only
        // counts calls in updates.
        refreshRows(items, next, key, key, key, [this](int, const QString &) { ++updates; });
    }
    // A flat list: a valid parent has no children, which QAbstractItemModelTester checks.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(items.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Only DisplayRole carries data, and the persistent indexes in the test read it through
        // the default role of data().
        return role == Qt::DisplayRole ? QVariant(items.at(index.row())) : QVariant();
    }
};

// Reads one role from every top-level row of column 0, in row order, so a model's contents can be
// compared with a QStringList.
QStringList column(const QAbstractItemModel &model, int role)
{
    QStringList values;
    for (int i = 0; i < model.rowCount(); ++i)
        values.append(model.data(model.index(i, 0), role).toString());
    return values;
}

// The spy counts modelReset from construction on; the tests require zero to show that every change
// went through row signals.
struct ResetWatch {
    QSignalSpy resets;
    explicit ResetWatch(QAbstractItemModel *model) : resets(model, &QAbstractItemModel::modelReset) {}
};
} // namespace

class TestStoreModels : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keyedRefreshReachesAnyOrder();
    void importIntoTheSamePlayerKeepsRows();
    void sectionsFollowTablesAndOrder();
    void sectionHeaderRoles();
    void sectionTitles_data();
    void sectionTitles();
    void searchResults();
    void everyRecordIsFollowedRowByRow();
};

// Over 300 rounds, random subsets of eight keys in random order make refreshRows handle
// insertions, removals and any reordering within one call, starting from an empty model.
void TestStoreModels::keyedRefreshReachesAnyOrder()
{
    StringModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    ResetWatch watch(&model);
    // A fixed seed makes every run produce the same rounds, so a failure can be reproduced.
    QRandomGenerator seeded(20261212);
    auto *random = &seeded;
    const QStringList pool{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s, u"g"_s, u"h"_s};
    for (int round = 0; round < 300; ++round) {
        QStringList next;
        // A key is kept when bounded(3) gives 1 or 2, so about two thirds of the pool survive each
        // round; an empty list can also come up, which removes every row.
        for (const QString &key : pool)
            if (random->bounded(3) != 0)
                next.append(key);
        // QRandomGenerator meets the uniform random bit generator requirements, so std::shuffle
        // can use it directly.
        std::shuffle(next.begin(), next.end(), *random);
        QList<QPersistentModelIndex> kept;
        // Persistent indexes are taken before the refresh, so kept[i] belongs to before[i].
        for (int i = 0; i < model.rowCount(); ++i)
            kept.append(QPersistentModelIndex(model.index(i, 0)));
        const QStringList before = model.items;
        model.set(next);
        QCOMPARE(model.items, next);
        // Rows that stayed are still reached through their old indexes.
        for (qsizetype i = 0; i < kept.size(); ++i) {
            if (next.contains(before.at(i))) {
                QVERIFY(kept.at(i).isValid());
                QCOMPARE(kept.at(i).data().toString(), before.at(i));
            } else {
                // A row whose key is gone must have been removed, and removal invalidates its
                // persistent index.
                QVERIFY(!kept.at(i).isValid());
            }
        }
    }
    QCOMPARE(watch.resets.size(), 0);
}

// An import for a player already in a section must change the row in place or move it, never
// remove and reinsert it, so an index held on that row keeps following the same record.
void TestStoreModels::importIntoTheSamePlayerKeepsRows()
{
    StoreFixture f;
    const Player neo = makePlayer(u"Neo#1"_s, {u"NLHE Ring|5"_s}, f.time);
    // Ann was seen ten seconds before Neo, and rows run newest first, so Neo starts at row 0.
    const Player ann = makePlayer(u"Ann#2"_s, {u"NLHE Ring|5"_s}, f.time.addSecs(-10));
    PlayerStore &store = f.openWith({neo, ann});
    TableSectionModel sections(&store);
    QAbstractItemModelTester sectionTester(&sections, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(column(sections, TableSectionModel::TableKeyRole), QStringList{u"NLHE Ring|5"_s});
    // The row model of one table; the section's RowsRole hands out this same object.
    TableRowModel *rows = sections.rowsOf(u"NLHE Ring|5"_s);
    QVERIFY(rows);
    QCOMPARE(sections.data(sections.index(0), TableSectionModel::RowsRole).value<QObject *>(), rows);
    QAbstractItemModelTester rowTester(rows, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(column(*rows, PlayerRoles::NameRole), (QStringList{u"Neo"_s, u"Ann"_s}));

    ResetWatch sectionResets(&sections);
    ResetWatch rowResets(rows);
    QSignalSpy rowsRemoved(rows, &QAbstractItemModel::rowsRemoved);
    QSignalSpy rowsInserted(rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy rowsMoved(rows, &QAbstractItemModel::rowsMoved);
    QSignalSpy rowChanged(rows, &QAbstractItemModel::dataChanged);
    // Plays the part of an editor open on Neo's row.
    const QPersistentModelIndex editorRow(rows->index(0));

    // The editor is open on Neo; new figures arrive for Neo.
    f.advance(1000);
    PlayerObservation o = observation(u"Neo"_s, 1, nlheRing, u"5"_s);
    // The first figure comes back through VpipRole as 31, which is checked below.
    o.stats = PlayerStats{31, 22, 400};
    store.importObservation(o);
    QCOMPARE(rowsRemoved.size(), 0);
    QCOMPARE(rowsInserted.size(), 0);
    QCOMPARE(rowsMoved.size(), 0);
    // An update for a known player gives exactly one dataChanged and no structural signal.
    QCOMPARE(rowChanged.size(), 1);
    QVERIFY(editorRow.isValid());
    QCOMPARE(editorRow.row(), 0);
    QCOMPARE(editorRow.data(PlayerRoles::VpipRole).toDouble(), 31.0);
    // The row ID joins the player's UUID text and the table key with "|".
    QCOMPARE(editorRow.data(TableRowModel::RowIdRole).toString(),
             PlayerJson::uuidText(neo.id) + u"|NLHE Ring|5"_s);
    QCOMPARE(sections.rowsOf(u"NLHE Ring|5"_s), rows);

    // Ann is seen now: she becomes the most recent row and moves up.
    f.advance(1000);
    // Ann's new import makes her the newest, so one rowsMoved lifts her to row 0 and the editor's
    // index follows Neo to row 1.
    store.importObservation(observation(u"Ann"_s, 2, nlheRing, u"5"_s));
    QCOMPARE(column(*rows, PlayerRoles::NameRole), (QStringList{u"Ann"_s, u"Neo"_s}));
    QCOMPARE(rowsMoved.size(), 1);
    QCOMPARE(editorRow.row(), 1);
    QCOMPARE(editorRow.data(PlayerRoles::NameRole).toString(), u"Neo"_s);

    // A newcomer is inserted; nobody is removed.
    f.advance(1000);
    // Zoe is unknown and the newest, so she is inserted at row 0.
    store.importObservation(observation(u"Zoe"_s, 3, nlheRing, u"5"_s));
    QCOMPARE(rowsInserted.size(), 1);
    QCOMPARE(column(*rows, PlayerRoles::NameRole), (QStringList{u"Zoe"_s, u"Ann"_s, u"Neo"_s}));
    QCOMPARE(rowsRemoved.size(), 0);
    QCOMPARE(sectionResets.resets.size(), 0);
    QCOMPARE(rowResets.resets.size(), 0);
    // RowCountRole of the section counts its rows, now three.
    QCOMPARE(sections.data(sections.index(0), TableSectionModel::RowCountRole).toInt(), 3);
}

void TestStoreModels::sectionsFollowTablesAndOrder()
{
    StoreFixture f;
    // Sections start ordered newest first by their players' times: C at +3 s, A at +2 s, B at +1
    // s.
    PlayerStore &store = f.openWith({makePlayer(u"a"_s, {u"NLHE Ring|A"_s}, f.time.addSecs(2)),
                                     makePlayer(u"b"_s, {u"NLHE Ring|B"_s}, f.time.addSecs(1)),
                                     makePlayer(u"c"_s, {u"PLO Tournament|C"_s}, f.time.addSecs(3))});
    TableSectionModel sections(&store);
    QAbstractItemModelTester tester(&sections, QAbstractItemModelTester::FailureReportingMode::QtTest);
    ResetWatch watch(&sections);
    QCOMPARE(column(sections, TableSectionModel::TableKeyRole),
             (QStringList{u"PLO Tournament|C"_s, u"NLHE Ring|A"_s, u"NLHE Ring|B"_s}));
    TableRowModel *rowsOfB = sections.rowsOf(u"NLHE Ring|B"_s);
    // Persistent index on section B, at row 2 before the move.
    const QPersistentModelIndex sectionB(sections.index(2));

    QSignalSpy moved(&sections, &QAbstractItemModel::rowsMoved);
    // B is dropped onto C's place, giving B, C, A through a single rowsMoved; B's index goes from
    // row 2 to 0 and its row model object is kept.
    store.moveTableCard(u"NLHE Ring|B"_s, u"PLO Tournament|C"_s);
    QCOMPARE(column(sections, TableSectionModel::TableKeyRole),
             (QStringList{u"NLHE Ring|B"_s, u"PLO Tournament|C"_s, u"NLHE Ring|A"_s}));
    QCOMPARE(moved.size(), 1);
    QCOMPARE(sectionB.row(), 0);
    QCOMPARE(sections.rowsOf(u"NLHE Ring|B"_s), rowsOfB);

    QSignalSpy removed(&sections, &QAbstractItemModel::rowsRemoved);
    // markTablesClosed takes table IDs rather than keys; closing table C removes its section with
    // one rowsRemoved.
    store.markTablesClosed({u"C"_s});
    QCOMPARE(column(sections, TableSectionModel::TableKeyRole), (QStringList{u"NLHE Ring|B"_s, u"NLHE Ring|A"_s}));
    QCOMPARE(removed.size(), 1);

    QSignalSpy inserted(&sections, &QAbstractItemModel::rowsInserted);
    f.advance(10'000);
    store.importObservation(observation(u"d"_s, 4, ploRing, u"D"_s));
    // The drag listed every table then shown; a new table comes after them.
    QCOMPARE(column(sections, TableSectionModel::TableKeyRole),
             (QStringList{u"NLHE Ring|B"_s, u"NLHE Ring|A"_s, u"PLO Ring|D"_s}));
    // The new table arrives as one insert, at the end.
    QCOMPARE(inserted.size(), 1);

    // Only player a matches, so only that player's section stays; clearing the query brings back
    // all three sections without a reset.
    store.setSearchQuery(u"a"_s);
    QCOMPARE(column(sections, TableSectionModel::TableKeyRole), QStringList{u"NLHE Ring|A"_s});
    store.setSearchQuery(QString());
    QCOMPARE(sections.rowCount(), 3);
    QCOMPARE(watch.resets.size(), 0);
}

void TestStoreModels::sectionHeaderRoles()
{
    StoreFixture f;
    // Written before openWith, so the store opening reads the window title kept for this table
    // key.
    TestSupport::writeFile(f.dir.filePath(u"table-titles.json"_s),
                           R"({"NLHE Tournament|9":"Sunday | 2500 chips | turbo"})");
    // A leading "-" marks a seat that is not active: both players sit at both tables, but at table
    // 9 only a is active, which the counts below show as 2 rows and 1 active.
    PlayerStore &store = f.openWith({makePlayer(u"a"_s, {u"NLHE Tournament|9"_s, u"-NLHE Ring|1"_s}, f.time),
                                     makePlayer(u"b"_s, {u"-NLHE Tournament|9"_s, u"NLHE Ring|1"_s}, f.time)});
    TableSectionModel sections(&store);
    QAbstractItemModelTester tester(&sections, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const int i = sections.indexOfSection(u"NLHE Tournament|9"_s);
    QVERIFY(i >= 0);
    const QModelIndex index = sections.index(i);
    QCOMPARE(index.data(TableSectionModel::TableIDRole).toString(), u"9"_s);
    QCOMPARE(index.data(TableSectionModel::GameTypeRole).toString(), u"NLHE Tournament"_s);
    QCOMPARE(index.data(TableSectionModel::ModeRole).toString(), u"Tournament"_s);
    QCOMPARE(index.data(TableSectionModel::WindowTitleRole).toString(), u"Sunday | 2500 chips | turbo"_s);
    // The short title drops the first "|" part and capitalises the rest: "Sunday | 2500 chips |
    // turbo" gives "2500 Chips Turbo".
    QCOMPARE(index.data(TableSectionModel::ShortTitleRole).toString(), u"2500 Chips Turbo"_s);
    QCOMPARE(index.data(TableSectionModel::RowCountRole).toInt(), 2);
    QCOMPARE(index.data(TableSectionModel::ActiveCountRole).toInt(), 1);
    QCOMPARE(sections.roleNames().value(TableSectionModel::RowsRole), QByteArray("rows"));
    // TitleRole puts the first word of the game type in front of the short title: "NLHE | 2500
    // Chips Turbo".
    QCOMPARE(index.data(TableSectionModel::TitleRole).toString(), u"NLHE | 2500 Chips Turbo"_s);
    // indexOfTable looks a section up by table ID and gives -1 for an ID with no section.
    QCOMPARE(sections.indexOfTable(u"9"_s), i);
    QCOMPARE(sections.indexOfTable(u"404"_s), -1);
    // Delegates read the record's UUID as "playerID" (QML keeps "id").
    const QModelIndex row = sections.rowsOf(u"NLHE Tournament|9"_s)->index(0);
    QCOMPARE(row.data(PlayerRoles::PlayerIDRole), row.data(PlayerRoles::IdRole));
    QCOMPARE(row.data(PlayerRoles::AnyActiveRole).toBool(), true);

    QSignalSpy changed(&sections, &QAbstractItemModel::dataChanged);
    PlayerObservation o = observation(u"a"_s, std::nullopt, nlheTournament, u"9"_s);
    // A new window title arrives with the import; the section reports it through dataChanged, and
    // "Monday | hyper" shortens to "Hyper".
    o.tableTitle = u"Monday | hyper"_s;
    store.importObservation(o);
    QVERIFY(!changed.isEmpty());
    QCOMPARE(sections.index(sections.indexOfSection(u"NLHE Tournament|9"_s)).data(TableSectionModel::ShortTitleRole)
                 .toString(),
             u"Hyper"_s);
}

void TestStoreModels::sectionTitles_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("hasTitle");
    QTest::addColumn<QString>("windowTitle");
    QTest::addColumn<QString>("expected");
    // Ring titles are reduced to their stakes: "NL Hold'em 0.5/1 - Table 3" gives "NLHE | 0.5/1".
    QTest::newRow("ring stakes") << u"NLHE Ring"_s << true << u"NL Hold'em 0.5/1 - Table 3"_s << u"NLHE | 0.5/1"_s;
    QTest::newRow("ring three-part stakes") << u"PLO Ring"_s << true << u"PLO 1/2/4 ante"_s << u"PLO | 1/2/4"_s;
    // With no stakes in the title, or no title at all, a ring table falls back to the short game
    // name, a middle dot and the lower-case mode.
    QTest::newRow("ring no stakes") << u"NLHE Ring"_s << true << u"Main room"_s << u"NLHE · ring"_s;
    QTest::newRow("ring no title") << u"NLHE Ring"_s << false << QString() << u"NLHE · ring"_s;
    // A tournament title with no "|" is kept whole after the short game name.
    QTest::newRow("tournament") << u"PLO Tournament"_s << true << u"Sunday 10K"_s << u"PLO | Sunday 10K"_s;
    QTest::newRow("tournament labels") << u"NLHE Tournament"_s << true << u"Sunday | 2500 chips | turbo"_s
                                       << u"NLHE | 2500 Chips Turbo"_s;
    // A title that is present but empty falls back the same way a missing one does.
    QTest::newRow("tournament empty title") << u"NLHE Tournament"_s << true << QString() << u"NLHE · tournament"_s;
}

void TestStoreModels::sectionTitles()
{
    QFETCH(QString, type);
    QFETCH(bool, hasTitle);
    QFETCH(QString, windowTitle);
    QFETCH(QString, expected);
    // hasTitle keeps "no title" (nullopt) apart from an empty title.
    const std::optional<QString> title = hasTitle ? std::optional(windowTitle) : std::nullopt;
    // sectionTitle is static, so the titles are tested without a store.
    QCOMPARE(PlayerStore::sectionTitle(gameTypeFromLabel(type), title), expected);
}

void TestStoreModels::searchResults()
{
    StoreFixture f;
    PlayerStore &store = f.openWith({makePlayer(u"Bob"_s, {u"NLHE Ring|1"_s}, f.time),
                                     makePlayer(u"José"_s, {}, f.time),
                                     makePlayer(u"Bobby"_s, {u"-NLHE Ring|1"_s}, f.time)});
    SearchResultModel results(&store);
    QAbstractItemModelTester tester(&results, QAbstractItemModelTester::FailureReportingMode::QtTest);
    ResetWatch watch(&results);
    // With no query every record is listed, José included though he has no seat.
    QCOMPARE(column(results, PlayerRoles::NameRole), (QStringList{u"Bob"_s, u"José"_s, u"Bobby"_s}));

    store.setSearchQuery(u"b0b"_s);
    // Under "b0b" the results are Bob and Bobby, in the order they had before.
    QCOMPARE(column(results, PlayerRoles::NameRole), (QStringList{u"Bob"_s, u"Bobby"_s}));
    const QPersistentModelIndex bobby(results.index(1));
    QCOMPARE(results.indexOfPlayer(bobby.data(PlayerRoles::IdRole).toString()), 1);

    QSignalSpy changed(&results, &QAbstractItemModel::dataChanged);
    // PlayerRole hands out the whole Player, so an edit can go back through updatePlayer and come
    // out as one dataChanged on Bobby's row.
    Player edited = bobby.data(PlayerRoles::PlayerRole).value<Player>();
    edited.note = u"check-raises flops"_s;
    store.updatePlayer(edited);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(bobby.data(PlayerRoles::NoteRole).toString(), u"check-raises flops"_s);
    // Bobby's one seat counts even though it is marked inactive with "-".
    QCOMPARE(bobby.data(SearchResultModel::SeatingCountRole).toInt(), 1);

    store.setSearchQuery(u"jose"_s);
    QCOMPARE(column(results, PlayerRoles::NameRole), QStringList{u"José"_s});
    // The unaccented query finds José alone, and removing Bobby's row invalidates his persistent
    // index.
    QVERIFY(!bobby.isValid());
    store.setSearchQuery(QString());
    QCOMPARE(results.rowCount(), 3);
    QCOMPARE(watch.resets.size(), 0);
}

// With no query the model holds every record and follows each change row by
// row: an edit changes one row, an import adds one at the end, a change
// going on from the event loop updates rows as it goes, and records merged
// away leave the list.
void TestStoreModels::everyRecordIsFollowedRowByRow()
{
    StoreFixture f;
    QList<Player> seed;
    for (const QString &name : {u"Ann"_s, u"Bea"_s, u"Cy"_s, u"Di"_s}) {
        seed.append(makePlayer(name, {u"NLHE Ring|1"_s}, f.time));
        // Every seeded player carries the tag "aggro", so removing it from the catalogue touches
        // each of them.
        seed.last().phraseTags = QStringList{u"aggro"_s};
    }
    PlayerStore &store = f.openWith(seed);
    // Small sweep slices make the tag removal below go on across event-loop turns, which
    // QTRY_VERIFY then waits out.
    store.setSweepSlice(1);
    SearchResultModel results(&store);
    QAbstractItemModelTester tester(&results, QAbstractItemModelTester::FailureReportingMode::QtTest);
    ResetWatch watch(&results);
    QSignalSpy inserted(&results, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&results, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&results, &QAbstractItemModel::dataChanged);

    Player edited = store.players().at(1);
    edited.note = u"limps"_s;
    store.updatePlayer(edited);
    QCOMPARE(changed.size(), 1);
    // The first argument of dataChanged is the top-left index; row 1 is Bea, the record just
    // edited.
    QCOMPARE(changed.first().at(0).toModelIndex().row(), 1);
    QCOMPARE(results.players(), store.players());

    f.advance(1000);
    store.importObservation(observation(u"Eve"_s, 77, nlheRing, u"1"_s), true);
    QCOMPARE(inserted.size(), 1);
    // rowsInserted passes parent, first and last; first is 4, after the four seeded rows.
    QCOMPARE(inserted.first().at(1).toInt(), 4);
    QCOMPARE(results.indexOfPlayer(store.players().last().id.toString()), 4);
    QCOMPARE(results.players(), store.players());

    changed.clear();
    // removePhraseTag takes the tag's position in the catalogue.
    store.removePhraseTag(store.phraseTagCatalog().indexOf(u"aggro"_s));
    QCOMPARE(results.players(), store.players()); // the first slice, already shown
    QTRY_VERIFY(!store.sweeping());
    // Four dataChanged, one for each seeded record that had the tag; Eve never had it.
    QCOMPARE(changed.size(), 4);
    QCOMPARE(results.players(), store.players());

    // Bea takes Eve's player ID: the merge leaves one of them.
    edited = store.players().at(1);
    // Bea now has Eve's player ID, 77, so the two records are duplicates.
    edited.playerId = 77;
    store.updatePlayer(edited);
    store.mergeDuplicatePlayers();
    QCOMPARE(store.playerCount(), 4);
    // The merge goes from five records to four with one rowsRemoved, and adds no row.
    QCOMPARE(removed.size(), 1);
    QCOMPARE(results.players(), store.players());
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(watch.resets.size(), 0);
}

TARNWICK_TEST_MAIN(TestStoreModels)
#include "tst_store_models.moc"
