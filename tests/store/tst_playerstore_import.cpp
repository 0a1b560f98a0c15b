/*
 * Tests how PlayerStore turns name readings into player records. They cover the NameKeys
 * normalisations and edit distance, and how a reading is matched to a stored record by player ID,
 * name, compact key, match key or near name within one game type. They also cover staging a new
 * record as waiting until it is seen again, rejection on low confidence and a small ambiguity gap,
 * renaming driven by recent readings, table titles, change signals and the ImportResult each
 * import returns. Each test builds a StoreFixture whose clock f.time moves only through f.advance,
 * and opens a PlayerStore empty or seeded with makePlayer records. It then feeds observations
 * through importObservation and checks store state, captured log lines, spied signals and what the
 * fixture reads back as saved.
 */
#include "StoreFixture.h"
#include "store/NameKeys.h"

#include <QSignalSpy>

using namespace Qt::StringLiterals;

// QtTest runs each private slot as a test; a slot ending in _data supplies the rows that the slot
// of the same name without the suffix reads with QFETCH.
class TestPlayerStoreImport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void nameKeys_data();
    void nameKeys();
    void editDistanceCountsCharacters();
    void logNumbers();
    void matching_data();
    void matching();
    void newOpponentWaitsUntilSeenAgain();
    void lowConfidenceIsRejectedOrStaged_data();
    void lowConfidenceIsRejectedOrStaged();
    void userConfirmedPersistsImmediately();
    void tournamentSeatingKeepsRingStats();
    void renameRules_data();
    void renameRules();
    void recentReadingsKeepFive();
    void waitingRecordAdoptsBetterName_data();
    void waitingRecordAdoptsBetterName();
    void waitingRecordIsConfirmedByEdit();
    void updatePlayerIgnoresUnknownRecord();
    void titlesAreStoredOnlyWhenNewOrChanged();
    void changeSignalsNameTheRecord();
    void fallbackTitleNeverReplacesATitle();
    void anotherPlayerIdGetsItsOwnRecord();
    void importSaysWhatItDid();
    void recordAdoptsTheIdItIsReadWith();
};

// Each row gives one input name and the expected output of four NameKeys functions, so each
// normalisation is checked on its own against the same input.
void TestPlayerStoreImport::nameKeys_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("lower");
    QTest::addColumn<QString>("compact");
    QTest::addColumn<QString>("matchKey");
    QTest::addColumn<QString>("squeezed");

    // Lower-casing keeps digits, and compact keeps them too. The match key also folds look-alikes:
    // traced on this row, 0 becomes o, i becomes l and 8 becomes b, giving "bobllb". The squeezed
    // key then collapses the run "ll" to one letter, giving "boblb".
    QTest::newRow("confusables") << u"B0b IL8"_s << u"b0b il8"_s << u"b0bil8"_s << u"bobllb"_s << u"boblb"_s;
    // Tab, no-break space, em space and newline are all dropped by compact and the later keys,
    // while lowercased leaves them in place.
    QTest::newRow("white space of every kind") << u"A\tb\u00a0c\u2003d\ne"_s << u"a\tb\u00a0c\u2003d\ne"_s
                                               << u"abcde"_s << u"abcde"_s << u"abcde"_s;
    // Lower-casing must handle non-ASCII capitals such as É, not only A to Z.
    QTest::newRow("full lower-casing") << u"ÉCOLE"_s << u"école"_s << u"école"_s << u"école"_s << u"école"_s;
    // Only the squeezed key collapses a run of one repeated character. A surrogate-pair emoji
    // counts as one character, so the two fish become one.
    QTest::newRow("runs of one emoji") << u"🐟🐟x"_s << u"🐟🐟x"_s << u"🐟🐟x"_s << u"🐟🐟x"_s << u"🐟x"_s;
    // At code-point level this flag pair has no two equal neighbours, so collapsing it to one flag
    // needs whole flags compared as single characters.
    QTest::newRow("runs of one flag") << u"🇫🇷🇫🇷"_s << u"🇫🇷🇫🇷"_s << u"🇫🇷🇫🇷"_s << u"🇫🇷🇫🇷"_s << u"🇫🇷"_s;
    // Two different flags are different characters and both stay.
    QTest::newRow("different flags stay") << u"🇫🇷🇩🇪"_s << u"🇫🇷🇩🇪"_s << u"🇫🇷🇩🇪"_s << u"🇫🇷🇩🇪"_s << u"🇫🇷🇩🇪"_s;
}

void TestPlayerStoreImport::nameKeys()
{
    QFETCH(QString, name);
    QFETCH(QString, lower);
    QFETCH(QString, compact);
    QFETCH(QString, matchKey);
    QFETCH(QString, squeezed);
    QCOMPARE(NameKeys::lowercased(name), lower);
    QCOMPARE(NameKeys::compact(name), compact);
    QCOMPARE(NameKeys::matchKey(name), matchKey);
    QCOMPARE(NameKeys::squeezedKey(name), squeezed);
}

void TestPlayerStoreImport::editDistanceCountsCharacters()
{
    // Classic case of 3: substitute k with s, substitute e with i, insert g. A distance against an
    // empty string equals the other string's length.
    QCOMPARE(NameKeys::editDistance(u"kitten"_s, u"sitting"_s), 3);
    QCOMPARE(NameKeys::editDistance(QString(), u"abc"_s), 3);
    QCOMPARE(NameKeys::editDistance(u"abcd"_s, QString()), 4);
    // A flag is one character made of four UTF-16 units.
    QCOMPARE(NameKeys::editDistance(u"fran🇫🇷"_s, u"fran🇩🇪"_s), 1);
    // A family emoji joined by zero-width joiners counts as one character, so its distance from
    // the empty string is 1.
    QCOMPARE(NameKeys::editDistance(u"👨‍👩‍👧"_s, QString()), 1);
    // Two letters plus one flag gives 3, although the flag alone is four UTF-16 units.
    QCOMPARE(NameKeys::characterCount(u"ab🇫🇷"_s), 3);
}

void TestPlayerStoreImport::logNumbers()
{
    // Whole numbers keep a trailing ".0", so a full confidence logs as "1.0" and not "1".
    QCOMPARE(NameKeys::formatNumber(1.0), u"1.0"_s);
    QCOMPARE(NameKeys::formatNumber(0.93), u"0.93"_s);
    // A float is printed by its own shortest form. Widened to double, 0.05f would print as a long
    // tail of digits instead of "0.05".
    QCOMPARE(NameKeys::formatNumber(0.05f), u"0.05"_s);
    QCOMPARE(NameKeys::formatNumber(1.0f), u"1.0"_s);
    // The shortest round-trip form is printed, not a fixed number of decimals, so 0.1 + 0.2 shows
    // its full binary error.
    QCOMPARE(NameKeys::formatNumber(0.1 + 0.2), u"0.30000000000000004"_s);
}

void TestPlayerStoreImport::matching_data()
{
    // The name part may carry "#id" for a stored player ID. The seatings after '@' are "game
    // type|table ID", and a leading '-' marks an inactive seating (see the "inactive seatings
    // count" row).
    QTest::addColumn<QStringList>("stored"); // "name#id@NLHE Ring|1,PLO Ring|2"
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("playerId"); // 0: none
    QTest::addColumn<QString>("gameType");
    QTest::addColumn<QString>("tableID"); // "-": none given
    QTest::addColumn<int>("expected");    // index in stored, -1: none

    // A known player ID decides alone: neither the name nor the game type of the reading matters.
    QTest::newRow("player ID wins whatever the game type")
        << QStringList{u"Alice@NLHE Ring|1"_s, u"Zed#7@NLHE Ring|1"_s} << u"Alice"_s << qint64(7)
        << u"PLO Tournament"_s << u"9"_s << 1;
    // An ID that no record carries does not block the name steps, which still find Alice.
    QTest::newRow("unknown player ID falls back to the name")
        << QStringList{u"Alice@NLHE Ring|1"_s} << u"alice"_s << qint64(99) << u"NLHE Ring"_s << u"2"_s << 0;
    // Matching a full name ignores letter case and the table, but stays within the reading's game
    // type.
    QTest::newRow("lower-cased name at another table of the game type")
        << QStringList{u"Alice@NLHE Ring|1"_s} << u"ALICE"_s << qint64(0) << u"NLHE Ring"_s << u"2"_s << 0;
    // Game type covers both variant and mode, so changing either one finds nothing.
    QTest::newRow("same name, other game type")
        << QStringList{u"Alice@NLHE Ring|1"_s} << u"Alice"_s << qint64(0) << u"PLO Ring"_s << u"1"_s << -1;
    QTest::newRow("same name, other mode")
        << QStringList{u"Alice@NLHE Ring|1"_s} << u"Alice"_s << qint64(0) << u"NLHE Tournament"_s << u"1"_s << -1;
    // Index 0 is excluded by game type. Of the two NLHE Ring names equal up to case, the first in
    // store order wins.
    QTest::newRow("first of two equal names")
        << QStringList{u"Eve@PLO Ring|1"_s, u"Eve@NLHE Ring|4"_s, u"eve@NLHE Ring|5"_s} << u"EVE"_s << qint64(0)
        << u"NLHE Ring"_s << u"9"_s << 1;
    // The compact key drops spaces and case, and like a full name it matches at another table (7
    // against 1).
    QTest::newRow("compact name")
        << QStringList{u"Big Fish@NLHE Ring|1"_s} << u"bigfish"_s << qint64(0) << u"NLHE Ring"_s << u"7"_s << 0;
    // A match through look-alike folding alone is accepted only at the same table ID. The next two
    // rows show another table, or no table ID, finds nothing.
    QTest::newRow("match key at the same table")
        << QStringList{u"B0b@NLHE Ring|1"_s} << u"bob"_s << qint64(0) << u"NLHE Ring"_s << u"1"_s << 0;
    QTest::newRow("match key at another table")
        << QStringList{u"B0b@NLHE Ring|1"_s} << u"bob"_s << qint64(0) << u"NLHE Ring"_s << u"2"_s << -1;
    QTest::newRow("match key without a table ID")
        << QStringList{u"B0b@NLHE Ring|1"_s} << u"bob"_s << qint64(0) << u"NLHE Ring"_s << u"-"_s << -1;
    // Both records fold to the key "bob" at table 1, and the expected result is no match. The name
    // is also too short for the near step.
    QTest::newRow("two equal match keys, too short to be near")
        << QStringList{u"B0b@NLHE Ring|1"_s, u"Bob@NLHE Ring|1"_s} << u"bo8"_s << qint64(0) << u"NLHE Ring"_s
        << u"1"_s << -1;
    // Ann and Anm differ by one character, but names this short are never treated as near.
    QTest::newRow("short names are never near") << QStringList{u"Ann@NLHE Ring|1"_s} << u"Anm"_s << qint64(0)
                                                << u"NLHE Ring"_s << u"1"_s << -1;
    // Sharkey is one edit from Sharky and more than one from Minnow, so the single near candidate
    // is taken.
    QTest::newRow("one near name") << QStringList{u"Sharky@NLHE Ring|1"_s, u"Minnow@NLHE Ring|1"_s} << u"Sharkey"_s
                                   << qint64(0) << u"NLHE Ring"_s << u"1"_s << 0;
    // With two records one edit away, the near step cannot choose and returns nothing.
    QTest::newRow("two near names") << QStringList{u"Sharky@NLHE Ring|1"_s, u"Sharke@NLHE Ring|1"_s}
                                    << u"Sharkey"_s << qint64(0) << u"NLHE Ring"_s << u"1"_s << -1;
    QTest::newRow("distance two is not near") << QStringList{u"Sharky@NLHE Ring|1"_s} << u"Sharkeyy"_s << qint64(0)
                                              << u"NLHE Ring"_s << u"1"_s << -1;
    // The two names differ only in the flag, one character, and at five characters they are long
    // enough for the near step.
    QTest::newRow("near counts a flag as one character")
        << QStringList{u"Fran🇫🇷@NLHE Ring|1"_s} << u"Fran🇩🇪"_s << qint64(0) << u"NLHE Ring"_s << u"1"_s << 0;
    // "ab" plus a flag is three characters, which counts as short even though it is six UTF-16
    // units.
    QTest::newRow("a flag makes a short key")
        << QStringList{u"ab🇫🇷@NLHE Ring|1"_s} << u"ab🇩🇪"_s << qint64(0) << u"NLHE Ring"_s << u"1"_s << -1;
    // The reading is long enough but the stored key "abc" is short, so that candidate is skipped.
    QTest::newRow("near candidate with a short key is skipped")
        << QStringList{u"Abc@NLHE Ring|1"_s} << u"Abcd"_s << qint64(0) << u"NLHE Ring"_s << u"1"_s << -1;
    // A stored player ID that differs from the observed one vetoes a near name, an equal name or
    // an equal match key. The next two rows cover the latter two.
    QTest::newRow("near name with another player ID is another player")
        << QStringList{u"Mike77#111111@NLHE Ring|1"_s} << u"Mike78"_s << qint64(222222) << u"NLHE Ring"_s << u"1"_s
        << -1;
    QTest::newRow("same name with another player ID is another player")
        << QStringList{u"Alice#5@NLHE Ring|1"_s} << u"alice"_s << qint64(6) << u"NLHE Ring"_s << u"1"_s << -1;
    QTest::newRow("match key with another player ID is another player")
        << QStringList{u"B0b#5@NLHE Ring|1"_s} << u"bob"_s << qint64(6) << u"NLHE Ring"_s << u"1"_s << -1;
    // A stored ID does not block a reading that carries no ID at all.
    QTest::newRow("same name, no player ID observed")
        << QStringList{u"Alice#5@NLHE Ring|1"_s} << u"alice"_s << qint64(0) << u"NLHE Ring"_s << u"1"_s << 0;
    // An inactive seating still places the record at its game type and table.
    QTest::newRow("inactive seatings count")
        << QStringList{u"B0b@-NLHE Ring|1"_s} << u"bob"_s << qint64(0) << u"NLHE Ring"_s << u"1"_s << 0;
}

void TestPlayerStoreImport::matching()
{
    QFETCH(QStringList, stored);
    QFETCH(QString, name);
    QFETCH(qint64, playerId);
    QFETCH(QString, gameType);
    QFETCH(QString, tableID);
    QFETCH(int, expected);

    StoreFixture f;
    QList<Player> players;
    // The text before '@' (name and optional "#id") and the comma-split seatings after it are
    // handed to makePlayer; the list keeps the stored order that expected indexes into.
    for (const QString &description : stored) {
        const qsizetype at = description.indexOf(QLatin1Char('@'));
        players.append(makePlayer(description.left(at), description.mid(at + 1).split(QLatin1Char(',')), f.time));
    }
    PlayerStore &store = f.openWith(players);
    // A player ID of 0 and a table of "-" are turned into empty optionals, so the "none" cases
    // reach playerMatching as nullopt.
    const auto found = store.playerMatching(name, playerId ? std::optional<qint64>(playerId) : std::nullopt,
                                            gameTypeFromLabel(gameType),
                                            tableID == u"-"_s ? std::nullopt : std::optional<QString>(tableID));
    if (expected < 0) {
        // On failure the message shows the name of the record that matched when none should have.
        QVERIFY2(!found, qPrintable(found ? found->name : QString()));
    } else {
        QVERIFY(found);
        // The comparison is by record id, so a record whose name was normalised still counts as
        // the expected one.
        QCOMPARE(found->id, players.at(expected).id);
    }
}

// A first, unconfirmed reading creates a waiting record that the store holds in memory but keeps
// out of every file. A second reading confirms it and saves it.
void TestPlayerStoreImport::newOpponentWaitsUntilSeenAgain()
{
    StoreFixture f;
    PlayerStore &store = f.open();
    TestSupport::LogCapture log;

    PlayerObservation first = observation(u"Neo"_s, 42, nlheRing, u"77"_s);
    first.stats = PlayerStats{23.5, 12, 140};
    store.importObservation(first);
    // The waiting record is indexed by its match key, "neo", which the log shows next to the
    // confidence printed by formatNumber.
    QCOMPARE(log.lines, QStringList{u"Import [pending]: 'Neo' staged (conf=1.0, key=neo)"_s});
    QCOMPARE(store.players().size(), 1);
    const Player waiting = store.players().first();
    QCOMPARE(waiting.stats, first.stats);
    QCOMPARE(waiting.createdAt, f.time);
    // The reading's game type and table become one active seating stamped with the fixture time.
    QCOMPARE(waiting.seatings, (QList<Seating>{Seating{nlheRing, u"77"_s, true, f.time}}));
    QVERIFY(store.pendingByID().contains(waiting.id));
    QCOMPARE(store.pendingByKey().value(u"neo"_s), waiting.id);
    store.flush();
    // Each file check follows flush. Here no players file exists at all while the only record is
    // waiting.
    QVERIFY(!QFile::exists(f.playersPath()));
    QString error;
    QVERIFY(store.exportData(f.dir.filePath(u"export.json"_s), &error));
    store.flush();
    QVERIFY(!TestSupport::readFile(f.dir.filePath(u"export.json"_s)).contains("Neo"));

    // A save made for another reason still leaves the waiting record out.
    store.savePlayers();
    // savePlayers writes the file, but the waiting record is not in it.
    QCOMPARE(f.savedPlayers().size(), 0);

    log.lines.clear();
    // The clock is moved 10 s, so the confirming reading gets a later time that updatedAt must
    // show.
    f.advance(10'000);
    PlayerObservation second = first;
    second.stats = PlayerStats{24, 12.5, 150};
    store.importObservation(second);
    // The confirming reading logs the combined label and leaves both pending indexes empty.
    QCOMPARE(log.lines, QStringList{u"Import [fuzzy-match/pending→confirmed]: 'Neo' → 'Neo' (conf=1.0)"_s});
    QVERIFY(store.pendingByID().isEmpty());
    QVERIFY(store.pendingByKey().isEmpty());
    const QList<Player> saved = f.savedPlayers();
    QCOMPARE(saved.size(), 1);
    QCOMPARE(saved.first().id, waiting.id);
    // The confirmed record is saved under its original id, but with the second reading's stats and
    // both timestamps moved to the new time.
    QCOMPARE(saved.first().stats, second.stats);
    QCOMPARE(saved.first().updatedAt, f.time);
    QCOMPARE(saved.first().seatings.first().updatedAt, f.time);

    // Later readings of a confirmed record log the plain label.
    log.lines.clear();
    store.importObservation(second);
    QCOMPARE(log.lines, QStringList{u"Import [fuzzy-match]: 'Neo' → 'Neo' (conf=1.0)"_s});
}

// The rows bracket the rejection limits. A reading at confidence 0.8 with gap 0.02 is rejected,
// while raising the gap to 0.05 or the confidence to 0.85 stages it, so both limits are inclusive.
void TestPlayerStoreImport::lowConfidenceIsRejectedOrStaged_data()
{
    QTest::addColumn<double>("confidence");
    QTest::addColumn<float>("gap");
    QTest::addColumn<QString>("expectedLog");

    // The rejection log gives confidence, gap and name height, and the float gap prints as 0.02
    // through formatNumber.
    QTest::newRow("rejected") << 0.8 << 0.02f << u"Import [rejected]: 'Vex' — conf=0.8, gap=0.02, h=14px"_s;
    QTest::newRow("gap at the limit") << 0.8 << 0.05f << u"Import [pending]: 'Vex' staged (conf=0.8, key=vex)"_s;
    QTest::newRow("confidence at the limit")
        << 0.85 << 0.0f << u"Import [pending]: 'Vex' staged (conf=0.85, key=vex)"_s;
}

void TestPlayerStoreImport::lowConfidenceIsRejectedOrStaged()
{
    QFETCH(double, confidence);
    QFETCH(float, gap);
    QFETCH(QString, expectedLog);

    StoreFixture f;
    PlayerStore &store = f.open();
    TestSupport::LogCapture log;
    PlayerObservation o = observation(u"Vex"_s, std::nullopt, nlheRing, u"5"_s, confidence);
    // The gap is a float field, so the rows' float column is assigned to it directly.
    o.ambiguityGap = gap;
    o.nameHeightPx = 14;
    o.tableTitle = u"Table Five"_s;
    store.importObservation(o);
    QCOMPARE(log.lines, QStringList{expectedLog});
    // A rejected reading must leave no record and no pending entry; a staged one leaves exactly
    // one of each.
    const bool rejected = expectedLog.contains(u"rejected"_s);
    QCOMPARE(store.players().size(), rejected ? 0 : 1);
    QCOMPARE(store.pendingByID().size(), rejected ? 0 : 1);
    // The title is kept either way.
    QCOMPARE(store.tableTitles().value(u"NLHE Ring|5"_s), u"Table Five"_s);
}

void TestPlayerStoreImport::userConfirmedPersistsImmediately()
{
    StoreFixture f;
    PlayerStore &store = f.open();
    TestSupport::LogCapture log;
    PlayerObservation o = observation(u"Trinity"_s, std::nullopt, nlheTournament, u"8"_s);
    o.stats = PlayerStats{30, 20, 10};
    // The second argument marks the reading as confirmed by the user, so it skips the waiting
    // stage and is saved at once.
    store.importObservation(o, true);
    QCOMPARE(log.lines, QStringList{u"Import [new/user-confirmed]: 'Trinity' persists immediately"_s});
    QVERIFY(store.pendingByID().isEmpty());
    const QList<Player> saved = f.savedPlayers();
    QCOMPARE(saved.size(), 1);
    // Tournament figures are never stored as the record's statistics.
    QVERIFY(!saved.first().stats);
    // None of the optional fields is set by a fresh import.
    QVERIFY(!saved.first().phraseTags && !saved.first().villainTypes && !saved.first().isManuallyNamed
            && !saved.first().supersededNames);
}

// Reading a ring player at a tournament table adds a tournament seating but leaves the ring stats
// alone. A later ring reading reactivates the old seating and replaces the stats.
void TestPlayerStoreImport::tournamentSeatingKeepsRingStats()
{
    StoreFixture f;
    // The seeded ring seating is inactive and dated a day back, so a change to it is visible.
    Player ring = makePlayer(u"Morph#11"_s, {u"-NLHE Ring|3"_s}, f.time.addDays(-1));
    ring.stats = PlayerStats{40, 30, 500};
    PlayerStore &store = f.openWith({ring});

    // The reading carries player ID 11, so it finds the seeded record by ID although the game type
    // differs.
    PlayerObservation o = observation(u"Morph"_s, 11, nlheTournament, u"900"_s);
    o.stats = PlayerStats{10, 5, 20};
    store.importObservation(o);
    Player stored = store.players().first();
    QCOMPARE(stored.stats, ring.stats);
    QCOMPARE(stored.seatings.size(), 2);
    // The new seating is appended after the old one, active and stamped with the current time.
    QCOMPARE(stored.seatings.at(1), (Seating{nlheTournament, u"900"_s, true, f.time}));
    QCOMPARE(stored.seatings.at(0).isActive, false);

    // Back at the ring table: that seating is reactivated, the figures replaced.
    f.advance(1000);
    o = observation(u"Morph"_s, 11, nlheRing, u"3"_s);
    o.stats = PlayerStats{41, 31, 510};
    store.importObservation(o);
    stored = store.players().first();
    QCOMPARE(stored.stats, o.stats);
    // The existing ring seating at table 3 is reused, made active and re-stamped, rather than
    // added again.
    QCOMPARE(stored.seatings.at(0), (Seating{nlheRing, u"3"_s, true, f.time}));
    // The saved record must equal the in-memory one, so the ring update was written out.
    QCOMPARE(f.savedPlayers().first(), stored);
}

// Rows describe the rules for renaming a confirmed record from the readings that match it by
// player ID 5.
void TestPlayerStoreImport::renameRules_data()
{
    QTest::addColumn<QString>("storedName");
    QTest::addColumn<QStringList>("superseded");
    QTest::addColumn<bool>("manual");
    QTest::addColumn<QStringList>("readings"); // "name@confidence", each with player ID 5
    QTest::addColumn<QString>("expectedName");
    QTest::addColumn<QStringList>("expectedSuperseded");
    QTest::addColumn<int>("expectedReadings");

    // "Kinn" squeezes to the same key as "Kin" and is longer. One reading at 0.95 renames, but 0.9
    // only keeps the reading for later.
    QTest::newRow("longer squeezed match, confident") << u"Kin"_s << QStringList{} << false
                                                      << QStringList{u"Kinn@0.95"_s} << u"Kinn"_s
                                                      << QStringList{u"Kin"_s} << 0;
    QTest::newRow("longer squeezed match, not confident enough")
        << u"Kin"_s << QStringList{} << false << QStringList{u"Kinn@0.9"_s} << u"Kin"_s << QStringList{} << 1;
    // A shorter name whose squeezed key matches is stored as a reading but never renames, even at
    // 0.99.
    QTest::newRow("shorter squeezed match is only recorded")
        << u"Kinn"_s << QStringList{} << false << QStringList{u"Kin@0.99"_s} << u"Kinn"_s << QStringList{} << 1;
    // With equal match keys, the rows show the mean confidence of readings of that exact name
    // deciding. 0.95 and 0.95 rename; 0.9 and 0.93 (mean 0.915) do not; adding 0.95 lifts the mean
    // to about 0.927 and renames.
    QTest::newRow("equal match keys, two strong readings")
        << u"Bo1t"_s << QStringList{} << false << QStringList{u"Bolt@0.95"_s, u"Bolt@0.95"_s} << u"Bolt"_s
        << QStringList{u"Bo1t"_s} << 0;
    QTest::newRow("equal match keys, two weak readings")
        << u"Bo1t"_s << QStringList{} << false << QStringList{u"Bolt@0.9"_s, u"Bolt@0.93"_s} << u"Bo1t"_s
        << QStringList{} << 2;
    QTest::newRow("equal match keys, third reading tips the mean")
        << u"Bo1t"_s << QStringList{} << false << QStringList{u"Bolt@0.9"_s, u"Bolt@0.93"_s, u"Bolt@0.95"_s}
        << u"Bolt"_s << QStringList{u"Bo1t"_s} << 0;
    // "Bolt" and "BoIt" share a key but are different strings, so their readings are not pooled
    // and no rename happens.
    QTest::newRow("only readings of exactly that name count")
        << u"Bo1t"_s << QStringList{} << false << QStringList{u"Bolt@0.95"_s, u"BoIt@0.95"_s} << u"Bo1t"_s
        << QStringList{} << 2;
    // Readings that differ from the stored name only in letter case can rename it.
    QTest::newRow("letter case only") << u"neo"_s << QStringList{} << false
                                      << QStringList{u"Neo@0.99"_s, u"Neo@0.99"_s} << u"Neo"_s
                                      << QStringList{u"neo"_s} << 0;
    // A name already in supersededNames is never taken back. In this row no reading is even kept.
    QTest::newRow("an old name is never taken back")
        << u"Kinn"_s << QStringList{u"Kin"_s} << false << QStringList{u"Kin@0.99"_s, u"Kin@0.99"_s, u"K1n@0.99"_s}
        << u"Kinn"_s << QStringList{u"Kin"_s} << 0;
    // A manually named record keeps its name and keeps no readings.
    QTest::newRow("manually named") << u"Kin"_s << QStringList{} << true
                                    << QStringList{u"Kinn@0.99"_s, u"Kinn@0.99"_s} << u"Kin"_s << QStringList{} << 0;
    // Readings that match only by player ID, with an unrelated name, neither rename nor get kept.
    QTest::newRow("different names never rename")
        << u"Alice"_s << QStringList{} << false << QStringList{u"Bob@1.0"_s, u"Bob@1.0"_s} << u"Alice"_s
        << QStringList{} << 0;
    // Each rename appends the replaced name, so older names stay first.
    QTest::newRow("superseded names pile up, oldest first")
        << u"Kin"_s << QStringList{u"Kim"_s} << false << QStringList{u"Kinn@0.95"_s} << u"Kinn"_s
        << QStringList{u"Kim"_s, u"Kin"_s} << 0;
}

void TestPlayerStoreImport::renameRules()
{
    QFETCH(QString, storedName);
    QFETCH(QStringList, superseded);
    QFETCH(bool, manual);
    QFETCH(QStringList, readings);
    QFETCH(QString, expectedName);
    QFETCH(QStringList, expectedSuperseded);
    QFETCH(int, expectedReadings);

    StoreFixture f;
    // The "#5" suffix gives the record player ID 5, the same ID as every reading below.
    Player p = makePlayer(storedName + u"#5"_s, {u"NLHE Ring|1"_s}, f.time);
    if (!superseded.isEmpty())
        p.supersededNames = superseded;
    if (manual)
        p.isManuallyNamed = true;
    PlayerStore &store = f.openWith({p});
    TestSupport::LogCapture log;
    for (const QString &reading : readings) {
        const qsizetype at = reading.indexOf(QLatin1Char('@'));
        // Each reading is 1 s after the last, so the readings carry distinct times.
        f.advance(1000);
        store.importObservation(observation(reading.left(at), 5, nlheRing, u"1"_s, reading.mid(at + 1).toDouble()));
    }
    const Player stored = store.players().first();
    QCOMPARE(stored.name, expectedName);
    QCOMPARE(stored.supersededNames.value_or(QStringList{}), expectedSuperseded);
    // A rename clears the record's kept readings, which is why the renaming rows expect 0.
    QCOMPARE(store.recentReadings().value(p.id).size(), expectedReadings);
    QCOMPARE(f.savedPlayers().first().name, expectedName);
    // Every matched reading is logged with the name the record has after it.
    QCOMPARE(log.lines.size(), readings.size());
    const QString lastName = readings.last().left(readings.last().indexOf(QLatin1Char('@')));
    QVERIFY2(log.lines.last().startsWith(u"Import [fuzzy-match]: '%1' → '%2' (conf="_s.arg(lastName, expectedName)),
             qPrintable(log.lines.last()));
}

// Six low-confidence readings are imported; only the newest five are kept, oldest first.
void TestPlayerStoreImport::recentReadingsKeepFive()
{
    StoreFixture f;
    const Player p = makePlayer(u"Bo1t#5"_s, {u"NLHE Ring|1"_s}, f.time);
    PlayerStore &store = f.openWith({p});
    const QStringList names{u"BoIt"_s, u"Bolt"_s, u"B0lt"_s, u"BOLT"_s, u"bo1t "_s, u"BoIt"_s};
    for (const QString &name : names)
        store.importObservation(observation(name, 5, nlheRing, u"1"_s, 0.5));
    const QList<NameReading> readings = store.recentReadings().value(p.id);
    QCOMPARE(readings.size(), 5);
    // The first "BoIt" was dropped, so "Bolt", the second reading, now comes first.
    QCOMPARE(readings.first().name, u"Bolt"_s);
    QCOMPARE(readings.last().name, u"BoIt"_s);
    QCOMPARE(readings.last().confidence, 0.5);
}

// A waiting record takes a later reading's name only when that reading comes within 3 s inclusive
// and with higher confidence. Otherwise the reading just confirms the record under its first name.
void TestPlayerStoreImport::waitingRecordAdoptsBetterName_data()
{
    QTest::addColumn<qint64>("afterMs");
    QTest::addColumn<double>("confidence");
    QTest::addColumn<QString>("expectedName");

    QTest::newRow("within 3 s, more confident") << qint64(2000) << 0.9 << u"Bob"_s;
    QTest::newRow("exactly 3 s") << qint64(3000) << 0.9 << u"Bob"_s;
    QTest::newRow("after 3 s") << qint64(4000) << 0.9 << u"Rob"_s;
    QTest::newRow("not more confident") << qint64(1000) << 0.6 << u"Rob"_s;
}

void TestPlayerStoreImport::waitingRecordAdoptsBetterName()
{
    QFETCH(qint64, afterMs);
    QFETCH(double, confidence);
    QFETCH(QString, expectedName);

    StoreFixture f;
    PlayerStore &store = f.open();
    PlayerObservation o = observation(u"Rob"_s, 2, nlheRing, u"1"_s, 0.6);
    // A wide ambiguity gap lets the 0.6 reading be staged instead of rejected.
    o.ambiguityGap = 0.5f;
    store.importObservation(o);
    // The capture starts after the first import, so only the second reading's lines are compared.
    TestSupport::LogCapture log;
    f.advance(afterMs);
    store.importObservation(observation(u"Bob"_s, 2, nlheRing, u"1"_s, confidence));

    QStringList expected;
    if (expectedName == u"Bob"_s)
        expected.append(u"Import [pending-adopt]: 'Bob' supersedes earlier 'Rob' (conf 0.6 → 0.9)"_s);
    expected.append(u"Import [fuzzy-match/pending→confirmed]: 'Bob' → '%1' (conf=%2)"_s.arg(
        expectedName, NameKeys::formatNumber(confidence)));
    QCOMPARE(log.lines, expected);
    QCOMPARE(f.savedNames(), QStringList{expectedName});
    // supersededNames is set only when the name was adopted, holding the replaced name.
    QCOMPARE(store.players().first().supersededNames.has_value(), expectedName == u"Bob"_s);
    QVERIFY(store.pendingByID().isEmpty());
    QVERIFY(store.pendingByKey().isEmpty());
    // A confirmed record does not take names the way a waiting one does.
    QVERIFY(store.recentReadings().isEmpty());
}

// Editing a waiting record through updatePlayer confirms it and saves the edit, while a second
// waiting record at the same table stays pending.
void TestPlayerStoreImport::waitingRecordIsConfirmedByEdit()
{
    StoreFixture f;
    PlayerStore &store = f.open();
    store.importObservation(observation(u"Cypher"_s, std::nullopt, nlheRing, u"3"_s));
    store.importObservation(observation(u"Switch"_s, std::nullopt, nlheRing, u"3"_s));
    // Both readings lack a player ID and have different names, so each creates its own waiting
    // record.
    QCOMPARE(store.pendingByID().size(), 2);

    Player edited = store.players().first();
    edited.note = u"limps a lot"_s;
    f.advance(5000);
    store.updatePlayer(edited);
    QCOMPARE(f.savedNames(), QStringList{u"Cypher"_s});
    QCOMPARE(f.savedPlayers().first().note, u"limps a lot"_s);
    // updatePlayer stamps updatedAt with the current time, here 5 s later.
    QCOMPARE(f.savedPlayers().first().updatedAt, f.time);
    QCOMPARE(store.pendingByID().size(), 1);
    // The remaining waiting record is indexed under the match key of "Switch", with i folded to l.
    QCOMPARE(store.pendingByKey().keys(), QStringList{u"swltch"_s});

    const QString exportPath = f.dir.filePath(u"export.json"_s);
    QVERIFY(store.exportData(exportPath));
    store.flush();
    const QJsonArray exported = QJsonDocument::fromJson(TestSupport::readFile(exportPath)).object()[u"players"_s].toArray();
    // The export holds only confirmed records, so the one still waiting is left out.
    QCOMPARE(exported.size(), 1);
    QCOMPARE(exported.first()[u"name"_s].toString(), u"Cypher"_s);
}

// updatePlayer with an id the store does not hold changes nothing: no record is added, no signal
// fires and no file is written.
void TestPlayerStoreImport::updatePlayerIgnoresUnknownRecord()
{
    StoreFixture f;
    PlayerStore &store = f.open();
    QSignalSpy changed(&store, &PlayerStore::playersChanged);
    Player stranger = makePlayer(u"Ghost"_s, {u"NLHE Ring|1"_s}, f.time);
    store.updatePlayer(stranger);
    QVERIFY(store.players().isEmpty());
    QCOMPARE(changed.size(), 0);
    store.flush();
    QVERIFY(!QFile::exists(f.playersPath()));
}

// A table title is written and signalled only when it is new or differs from the stored one.
void TestPlayerStoreImport::titlesAreStoredOnlyWhenNewOrChanged()
{
    StoreFixture f;
    PlayerStore &store = f.open();
    const QString titlesPath = f.dir.filePath(u"table-titles.json"_s);
    QSignalSpy titlesChanged(&store, &PlayerStore::tableTitlesChanged);

    store.importObservation(observation(u"Neo"_s, 1, nlheRing, u"5"_s));
    // A reading without a title stores nothing and creates no titles file.
    QVERIFY(store.tableTitles().isEmpty());
    store.flush();
    QVERIFY(!QFile::exists(titlesPath));

    PlayerObservation o = observation(u"Neo"_s, 1, nlheRing, u"5"_s);
    o.tableTitle = u"NL 1/2 | Table 5"_s;
    store.importObservation(o);
    store.flush();
    // The file is a JSON object of "game type|table ID" to title.
    QCOMPARE(TestSupport::readFile(titlesPath), QByteArray(R"({"NLHE Ring|5":"NL 1/2 | Table 5"})"));
    QCOMPARE(titlesChanged.size(), 1);

    // The file is deleted before the same title is read again; its absence afterwards proves no
    // rewrite took place.
    QFile::remove(titlesPath);
    store.importObservation(o);
    store.flush();
    QVERIFY(!QFile::exists(titlesPath));
    QCOMPARE(titlesChanged.size(), 1);

    o.tableTitle = u"NL 2/4 | Table 5"_s;
    store.importObservation(o);
    QCOMPARE(store.tableTitles().value(u"NLHE Ring|5"_s), o.tableTitle);
    store.flush();
    QVERIFY(QFile::exists(titlesPath));
    // A changed title for the same table is stored, written and signalled a second time.
    QCOMPARE(titlesChanged.size(), 2);
}

// playerAdded and playerUpdated carry the record's QUuid, and playersChanged fires for both
// imports.
void TestPlayerStoreImport::changeSignalsNameTheRecord()
{
    StoreFixture f;
    PlayerStore &store = f.open();
    QSignalSpy added(&store, &PlayerStore::playerAdded);
    QSignalSpy updated(&store, &PlayerStore::playerUpdated);
    QSignalSpy changed(&store, &PlayerStore::playersChanged);
    // The first reading only creates a waiting record, yet it still emits playerAdded.
    store.importObservation(observation(u"Neo"_s, 1));
    QCOMPARE(added.size(), 1);
    const QUuid id = added.first().first().value<QUuid>();
    QCOMPARE(id, store.players().first().id);
    store.importObservation(observation(u"Neo"_s, 1));
    QCOMPARE(updated.size(), 1);
    QCOMPARE(updated.first().first().value<QUuid>(), id);
    QCOMPARE(changed.size(), 2);
}

// A title equal to the table ID is the reader's fallback: it is stored
// when there is none, and never replaces a real one.
void TestPlayerStoreImport::fallbackTitleNeverReplacesATitle()
{
    StoreFixture f;
    PlayerStore &store = f.open();
    PlayerObservation o = observation(u"Neo"_s, 1, nlheRing, u"5"_s);
    o.tableTitle = u"5"_s;
    store.importObservation(o);
    QCOMPARE(store.tableTitles().value(u"NLHE Ring|5"_s), u"5"_s);
    o.tableTitle = u"NL 1/2 | Table 5"_s;
    store.importObservation(o);
    // The spy is attached after the real title is stored, so it counts only what the fallback
    // reading does.
    QSignalSpy titlesChanged(&store, &PlayerStore::tableTitlesChanged);
    o.tableTitle = u"5"_s;
    store.importObservation(o);
    QCOMPARE(store.tableTitles().value(u"NLHE Ring|5"_s), u"NL 1/2 | Table 5"_s);
    QCOMPARE(titlesChanged.size(), 0);
}

// "Mike78" (222222) read at Mike77's (111111) table is a different player:
// Mike77 keeps his statistics, and Mike78 gets a record of his own.
void TestPlayerStoreImport::anotherPlayerIdGetsItsOwnRecord()
{
    // Mike78 is one edit from Mike77 and long enough to be near, but the different player ID keeps
    // them apart.
    StoreFixture f;
    Player mike = makePlayer(u"Mike77#111111"_s, {u"NLHE Ring|1"_s}, f.time);
    mike.stats = PlayerStats{20, 15, 500};
    PlayerStore &store = f.openWith({mike});
    PlayerObservation o = observation(u"Mike78"_s, 222222, nlheRing, u"1"_s);
    o.stats = PlayerStats{55, 40, 12};
    store.importObservation(o, true);
    // The new record is appended after the seeded one, and the seeded stats stay unchanged.
    QCOMPARE(store.playerCount(), 2);
    QCOMPARE(store.players().at(0).name, u"Mike77"_s);
    QCOMPARE(store.players().at(0).stats, mike.stats);
    QCOMPARE(store.players().at(1).name, u"Mike78"_s);
    QCOMPARE(store.players().at(1).playerId, 222222);
}

// Each import returns the record's id, a row key and an outcome: CreatedWaiting, Confirmed,
// Updated, or an empty result for a rejection.
void TestPlayerStoreImport::importSaysWhatItDid()
{
    using Outcome = ImportResult::Outcome;
    StoreFixture f;
    PlayerStore &store = f.open();
    // A row key is the record's uuid text plus the reading's game type and table, so the same
    // record gets a different key at each table.
    const auto rowKeyOf = [](const QUuid &id, const QString &table) { return PlayerJson::uuidText(id) + u"|NLHE Ring|"_s + table; };

    const ImportResult waiting = store.importObservation(observation(u"Neo"_s, std::nullopt, nlheRing, u"7"_s));
    QCOMPARE(waiting.outcome, Outcome::CreatedWaiting);
    QCOMPARE(waiting.id, store.players().first().id);
    QCOMPARE(waiting.rowKey, rowKeyOf(waiting.id, u"7"_s));

    f.advance(10'000);
    const ImportResult confirmed = store.importObservation(observation(u"Neo"_s, std::nullopt, nlheRing, u"8"_s));
    // A waiting record confirmed by a reading at table 8 reports Confirmed and the row key for
    // table 8, not its first table 7.
    QCOMPARE(confirmed, (ImportResult{waiting.id, rowKeyOf(waiting.id, u"8"_s), Outcome::Confirmed}));
    const ImportResult updated = store.importObservation(observation(u"Neo"_s, std::nullopt, nlheRing, u"8"_s));
    QCOMPARE(updated.outcome, Outcome::Updated);

    // A user-confirmed reading of a new name also reports Confirmed, for a new record.
    const ImportResult byUser = store.importObservation(observation(u"Trinity"_s, 5, nlheRing, u"8"_s), true);
    QCOMPARE(byUser.outcome, Outcome::Confirmed);
    QVERIFY(byUser.id != waiting.id);

    PlayerObservation unsure = observation(u"Unsure"_s, std::nullopt, nlheRing, u"8"_s, 0.5);
    unsure.ambiguityGap = 0.01f;
    const ImportResult rejected = store.importObservation(unsure);
    // Confidence 0.5 with gap 0.01 is below both limits, so the result is default-constructed.
    QCOMPARE(rejected, ImportResult{});

    // A record that learns the poker ID of an older one is merged into it:
    // the result names the record that stays.
    f.advance(1000);
    // This user-confirmed Morpheus record is created without a player ID.
    store.importObservation(observation(u"Morpheus"_s, std::nullopt, nlheRing, u"9"_s), true);
    PlayerObservation adopting = observation(u"Morpheus"_s, 5, nlheRing, u"9"_s);
    // The reading carries ID 5, already held by the Trinity record, so both records become one and
    // the result names Trinity's id with this reading's table 9.
    const ImportResult merged = store.importObservation(adopting);
    QCOMPARE(merged.id, byUser.id);
    QCOMPARE(merged.rowKey, rowKeyOf(byUser.id, u"9"_s));
}

// A record read before its player ID was known takes the ID from a reading
// found by name; it stays one record, and the ID finds it from then on.
void TestPlayerStoreImport::recordAdoptsTheIdItIsReadWith()
{
    StoreFixture f;
    const Player morpheus = makePlayer(u"Morpheus"_s, {u"NLHE Ring|9"_s}, f.time);
    // Trinity is stored first and dated a minute earlier.
    const Player trinity = makePlayer(u"Trinity#5"_s, {u"NLHE Ring|9"_s}, f.time.addSecs(-60));
    PlayerStore &store = f.openWith({trinity, morpheus});
    QSignalSpy removed(&store, &PlayerStore::playersRemoved);
    QSignalSpy updated(&store, &PlayerStore::playerUpdated);

    // ID 6 belongs to no record, so the name steps find Morpheus, which adopts the ID.
    const ImportResult adopted = store.importObservation(observation(u"Morpheus"_s, 6, nlheRing, u"9"_s));
    QCOMPARE(adopted.id, morpheus.id);
    QCOMPARE(adopted.outcome, ImportResult::Outcome::Updated);
    QCOMPARE(store.playerCount(), 2);
    QCOMPARE(store.players().at(1).playerId, 6);
    QCOMPARE(store.players().at(0).playerId, 5);
    QCOMPARE(updated.size(), 1);
    // Adopting an unused ID updates one record and removes none.
    QCOMPARE(removed.size(), 0);

    // The ID now finds Morpheus despite a different name and game type, since an ID match ignores
    // both.
    const auto byId = store.playerMatching(u"someone else"_s, 6, ploRing);
    QVERIFY(byId);
    QCOMPARE(byId->id, morpheus.id);
}

TARNWICK_TEST_MAIN(TestPlayerStoreImport)
#include "tst_playerstore_import.moc"
