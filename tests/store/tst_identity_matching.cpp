// Matching a reading to a stored record, and the rename rules, on their own:
// plain records and their identity index, without a store.
#include "StoreFixture.h"
#include "store/IdentityMatching.h"
#include "store/NameKeys.h"

#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {
// One fixed instant serves as every record's date and as the start of any waiting window.
const QDateTime when = QDateTime(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc());

// "Name:0.95" -> a reading.
QList<NameReading> readingsFrom(const QStringList &texts)
{
    // Each text is split at its last colon, so "Gogo!:0.5" gives the name "Gogo!" and the
    // confidence 0.5.
    QList<NameReading> readings;
    for (const QString &text : texts) {
        const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
        readings.append(NameReading{text.left(colon), text.mid(colon + 1).toDouble()});
    }
    return readings;
}

QStringList textsOf(const QList<NameReading> &readings)
{
    QStringList texts;
    for (const NameReading &reading : readings)
        texts.append(reading.name + u':' + QString::number(reading.confidence));
    return texts;
}
} // namespace

class TestIdentityMatching : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void stages_data()
    {
        QTest::addColumn<QStringList>("stored"); // "name#id@NLHE Ring|1,PLO Ring|2"
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("playerId"); // 0: none read
        QTest::addColumn<QString>("tableID"); // "-": none given; the game type is NLHE Ring
        QTest::addColumn<int>("expected");    // position in stored, -1: none

        // Which stage wins: each case has a weaker match earlier in the list.
        QTest::newRow("player ID before an earlier equal name")
            << QStringList{u"Alice@NLHE Ring|1"_s, u"Zed#7@PLO Ring|3"_s} << u"Alice"_s << qint64(7) << u"1"_s << 1;
        // "BigFish" lower-cased equals record 1's name exactly, while record 0 matches only once
        // its space is removed, so record 1 wins although it comes later.
        QTest::newRow("lower-cased name before an earlier compact name")
            << QStringList{u"Big Fish@NLHE Ring|1"_s, u"bigfish@NLHE Ring|2"_s} << u"BigFish"_s << qint64(0)
            << u"1"_s << 1;
        // Record 0 sits at the table read, but "B0b Y" differs from "boby" even without case and
        // spaces; record 1 compacts to "boby" at table 2, and that stage comes first.
        QTest::newRow("compact name elsewhere before a match key at the table")
            << QStringList{u"B0b Y@NLHE Ring|1"_s, u"Bob Y@NLHE Ring|2"_s} << u"boby"_s << qint64(0) << u"1"_s << 1;
        // Both records sit at table 1; "SharkIe" has the same match key as "Shark1e", while
        // "Sharkles" is only near, so record 1 wins.
        QTest::newRow("exact match key before a near one")
            << QStringList{u"Sharkles@NLHE Ring|1"_s, u"SharkIe@NLHE Ring|1"_s} << u"Shark1e"_s << qint64(0)
            << u"1"_s << 1;
        // Record 0 is equal ignoring case but belongs to PLO, so it is skipped and the match-key
        // stage still finds record 1 at the NLHE table.
        QTest::newRow("a name of another game type does not stop the table stages")
            << QStringList{u"B0b@PLO Ring|1"_s, u"bob@NLHE Ring|1"_s} << u"B0B"_s << qint64(0) << u"1"_s << 1;

        // Ties go to the first in list order; at a table, a tie is none.
        QTest::newRow("two records with the read ID: the first")
            << QStringList{u"Ann#3@NLHE Ring|1"_s, u"Ann#3@NLHE Ring|1"_s} << u"x"_s << qint64(3) << u"-"_s << 0;
        // The PLO record is skipped, and of the two NLHE records with equal names the first,
        // position 1, is taken.
        QTest::newRow("two equal names: the first of the game type")
            << QStringList{u"Eve@PLO Ring|1"_s, u"EVE@NLHE Ring|4"_s, u"eve@NLHE Ring|5"_s} << u"Eve"_s
            << qint64(0) << u"-"_s << 1;
        // Both names share the reading's match key at the same table, so there is no single answer
        // and nothing is returned.
        QTest::newRow("two equal match keys at the table: none")
            << QStringList{u"Sharky1@NLHE Ring|1"_s, u"SharkyI@NLHE Ring|1"_s} << u"sharkyl"_s << qint64(0)
            << u"1"_s << -1;
        // "Sharkey" is one insertion away from both "Sharky" and "Sharke", so the tie returns
        // none.
        QTest::newRow("two near names at the table: none")
            << QStringList{u"Sharky@NLHE Ring|1"_s, u"Sharke@NLHE Ring|1"_s} << u"Sharkey"_s << qint64(0)
            << u"1"_s << -1;
        // The reading carries ID 8, so the record with ID 9 is excluded and the only remaining
        // near name, record 0, is taken.
        QTest::newRow("a near name of another player ID is no rival")
            << QStringList{u"Sharky@NLHE Ring|1"_s, u"Sharke#9@NLHE Ring|1"_s} << u"Sharkey"_s << qint64(8)
            << u"1"_s << 0;

        // Another player ID is another player, at every name stage; a record
        // without one, or a reading without one, is not excluded.
        QTest::newRow("equal name, other ID: skipped for the next record")
            << QStringList{u"Alice#5@NLHE Ring|1"_s, u"alice@NLHE Ring|2"_s} << u"Alice"_s << qint64(6) << u"-"_s
            << 1;
        QTest::newRow("compact name, other ID")
            << QStringList{u"Big Fish#5@NLHE Ring|1"_s} << u"bigfish"_s << qint64(6) << u"1"_s << -1;
        QTest::newRow("match key, other ID")
            << QStringList{u"B0b#5@NLHE Ring|1"_s} << u"bob"_s << qint64(6) << u"1"_s << -1;
        // "Mike77" and "Mike78" differ by one character, but the two IDs differ, so there is no
        // match.
        QTest::newRow("near name, other ID")
            << QStringList{u"Mike77#111111@NLHE Ring|1"_s} << u"Mike78"_s << qint64(222222) << u"1"_s << -1;
        QTest::newRow("record without an ID takes a reading with one")
            << QStringList{u"Alice@NLHE Ring|1"_s} << u"alice"_s << qint64(6) << u"-"_s << 0;
        QTest::newRow("reading without an ID finds a record with one")
            << QStringList{u"B0b#5@NLHE Ring|1"_s} << u"bob"_s << qint64(0) << u"1"_s << 0;

        // The key stages look only at the table read.
        QTest::newRow("exact match key at another table") << QStringList{u"B0b@NLHE Ring|2"_s} << u"bob"_s
                                                          << qint64(0) << u"1"_s << -1;
        // The near name is seated at table 2 and the reading is at table 1, so the table-bound
        // stage finds nothing.
        QTest::newRow("near name at another table")
            << QStringList{u"Sharky@NLHE Ring|2"_s} << u"Sharkey"_s << qint64(0) << u"1"_s << -1;
        // With no table read, the match-key and near stages never run.
        QTest::newRow("exact match key, no table read") << QStringList{u"B0b@NLHE Ring|1"_s} << u"bob"_s
                                                        << qint64(0) << u"-"_s << -1;
        // A table ID is bound to its game type, so table 1 of PLO is not table 1 of NLHE Ring.
        QTest::newRow("same table ID at another game type")
            << QStringList{u"B0b@PLO Ring|1"_s} << u"bob"_s << qint64(0) << u"1"_s << -1;
        // A leading "-" on a seating marks it inactive, and an inactive seating still places the
        // record at that table.
        QTest::newRow("an inactive seating counts") << QStringList{u"Sharky@-NLHE Ring|1"_s} << u"Sharkey"_s
                                                    << qint64(0) << u"1"_s << 0;

        // Near needs keys of four characters on both sides.
        QTest::newRow("four-character keys are near") << QStringList{u"Abcd@NLHE Ring|1"_s} << u"Abce"_s
                                                      << qint64(0) << u"1"_s << 0;
        QTest::newRow("a three-character reading is never near")
            << QStringList{u"Abcd@NLHE Ring|1"_s} << u"Abc"_s << qint64(0) << u"1"_s << -1;
        QTest::newRow("a three-character record is never near")
            << QStringList{u"Abc@NLHE Ring|1"_s} << u"Abcd"_s << qint64(0) << u"1"_s << -1;
        // Each flag is a regional-indicator pair taking four UTF-16 units; this row expects no
        // match.
        QTest::newRow("length counts characters, not code units")
            << QStringList{u"ab🇫🇷@NLHE Ring|1"_s} << u"ab🇩🇪"_s << qint64(0) << u"1"_s << -1;
        // Going from "Sharky" to "Sharkeyy" takes two insertions, one more than near allows.
        QTest::newRow("distance two is not near") << QStringList{u"Sharky@NLHE Ring|1"_s} << u"Sharkeyy"_s
                                                  << qint64(0) << u"1"_s << -1;
    }
    void stages()
    {
        QFETCH(QStringList, stored);
        QFETCH(QString, name);
        QFETCH(qint64, playerId);
        QFETCH(QString, tableID);
        QFETCH(int, expected);

        QList<Player> records;
        for (const QString &description : stored) {
            // Everything before the first '@' is the name with its optional #ID, and the rest is a
            // comma-separated list of seatings.
            const qsizetype at = description.indexOf(QLatin1Char('@'));
            records.append(makePlayer(description.left(at), description.mid(at + 1).split(QLatin1Char(',')), when));
        }
        IdentityIndex index;
        // The index is built over exactly this list, so the position returned indexes `records`.
        index.build(records);
        // 0 in the data stands for no ID read and becomes nullopt; the same holds below for "-" as
        // no table.
        const std::optional<qint64> id = playerId ? std::optional<qint64>(playerId) : std::nullopt;
        const std::optional<QString> table = tableID == u"-"_s ? std::nullopt : std::optional<QString>(tableID);

        // nlheRing is the game type of every reading in these rows.
        QCOMPARE(IdentityMatching::positionMatching(records, index, name, id, nlheRing, table), expected);
        // The same with the keys handed in, as the store does from its cache.
        int asked = 0;
        // The counter records how often the key provider is asked, standing in for the store's
        // cached keys.
        const auto cached = [&](qsizetype i) {
            ++asked;
            return IdentityMatching::matchKeyOf(records.at(i).name);
        };
        QCOMPARE(IdentityMatching::positionMatching(records, index, name, id, nlheRing, table, cached), expected);
        // Without a table the key stages are skipped, so the provider must never be called.
        if (!table)
            QCOMPARE(asked, 0);
    }

    void renameDecision_data()
    {
        QTest::addColumn<QString>("storedName");
        QTest::addColumn<bool>("manual");
        QTest::addColumn<QStringList>("superseded");
        QTest::addColumn<QString>("observed");
        QTest::addColumn<double>("confidence");
        QTest::addColumn<int>("pendingAgeMs"); // -1: a confirmed record
        QTest::addColumn<double>("pendingConfidence");
        QTest::addColumn<QStringList>("readingsBefore"); // "Name:0.95"
        QTest::addColumn<QString>("renameTo");           // empty: keeps its name
        QTest::addColumn<QVariant>("readingsAfter");     // invalid: unchanged; else the list ([] forgets)

        using Readings = QStringList;
        // An invalid QVariant means the decision leaves the reading history unset, while an empty
        // list means the history is cleared.
        const QVariant unchanged;
        const QVariant forgotten = QVariant(Readings{});

        // The same name never renames, and the readings stay unchanged even when they differ in
        // case.
        QTest::newRow("same name") << u"Alice"_s << false << Readings{} << u"Alice"_s << 0.99 << -1 << 0.0
                                   << Readings{u"ALICE:0.99"_s} << QString() << unchanged;
        QTest::newRow("named by hand, readings agreeing")
            << u"alice"_s << true << Readings{} << u"Alice"_s << 0.99 << -1 << 0.0 << Readings{u"Alice:0.99"_s}
            << QString() << unchanged;

        // A waiting record: a surer reading of any name within the window.
        QTest::newRow("waiting, surer, at once") << u"Rob"_s << false << Readings{} << u"Bob"_s << 0.9 << 0 << 0.6
                                                 << Readings{} << u"Bob"_s << unchanged;
        // The window includes its end: at 3000 ms the surer reading is adopted, and at 3001 ms it
        // is not.
        QTest::newRow("waiting, surer, at the end of the window")
            << u"Rob"_s << false << Readings{} << u"Bob"_s << 0.9 << 3000 << 0.6 << Readings{} << u"Bob"_s
            << unchanged;
        QTest::newRow("waiting, surer, after the window") << u"Rob"_s << false << Readings{} << u"Bob"_s << 0.9
                                                          << 3001 << 0.6 << Readings{} << QString() << unchanged;
        // Equal confidence is not enough; the new reading has to be strictly surer than the
        // waiting one.
        QTest::newRow("waiting, as sure") << u"Rob"_s << false << Readings{} << u"Bob"_s << 0.6 << 100 << 0.6
                                          << Readings{} << QString() << unchanged;
        QTest::newRow("waiting, named by hand") << u"Rob"_s << true << Readings{} << u"Bob"_s << 0.9 << 0 << 0.6
                                                << Readings{} << QString() << unchanged;
        QTest::newRow("waiting, similar names do not vote")
            << u"alice"_s << false << Readings{} << u"Alice"_s << 0.5 << 100 << 0.6 << Readings{u"Alice:0.99"_s}
            << QString() << unchanged;

        // A confirmed record: only a similar name that is no old name.
        QTest::newRow("another name is not remembered")
            << u"Alice"_s << false << Readings{} << u"Bob"_s << 0.99 << -1 << 0.0 << Readings{u"Bob:0.99"_s}
            << QString() << unchanged;
        // "bob" matches the old name "Bob" in supersededNames, so the record keeps "B0b" and its
        // readings stay unchanged.
        QTest::newRow("an old name read again")
            << u"B0b"_s << false << Readings{u"Bob"_s} << u"bob"_s << 0.99 << -1 << 0.0 << Readings{u"bob:0.99"_s}
            << QString() << unchanged;
        // One repeated letter added at 0.92 renames at once and clears the history; the next row,
        // at 0.91, falls just short and only records the reading.
        QTest::newRow("a repeated letter the stored name missed, sure")
            << u"Gogo"_s << false << Readings{} << u"Goggo"_s << 0.92 << -1 << 0.0 << Readings{u"Gogo!:0.5"_s}
            << u"Goggo"_s << forgotten;
        QTest::newRow("a repeated letter, not sure enough")
            << u"Gogo"_s << false << Readings{} << u"Goggo"_s << 0.91 << -1 << 0.0 << Readings{} << QString()
            << QVariant(Readings{u"Goggo:0.91"_s});
        // Dropping a repeated letter is never adopted from one reading, even at 0.99; the reading
        // is stored for later votes.
        QTest::newRow("a repeated letter fewer waits for a vote")
            << u"Goggo"_s << false << Readings{} << u"Gogo"_s << 0.99 << -1 << 0.0 << Readings{} << QString()
            << QVariant(Readings{u"Gogo:0.99"_s});
        // The earlier 0.91 and the new 0.95 for the same name average 0.93, and two such readings
        // are enough to rename.
        QTest::newRow("match key equal, second sure reading")
            << u"B0b1"_s << false << Readings{} << u"Bobl"_s << 0.95 << -1 << 0.0 << Readings{u"Bobl:0.91"_s}
            << u"Bobl"_s << forgotten;
        // 0.9 and 0.93 average 0.915, below the bar, so both are kept with the newest last.
        QTest::newRow("two readings, mean below")
            << u"alice"_s << false << Readings{} << u"Alice"_s << 0.93 << -1 << 0.0 << Readings{u"Alice:0.9"_s}
            << QString() << QVariant(Readings{u"Alice:0.9"_s, u"Alice:0.93"_s});
        // Only the "Alice" readings count, so the mean is 0.95 and "ALICE:0.1" does not pull it
        // down.
        QTest::newRow("the mean is over readings of that name only")
            << u"alice"_s << false << Readings{} << u"Alice"_s << 0.95 << -1 << 0.0
            << Readings{u"Alice:0.95"_s, u"ALICE:0.1"_s} << u"Alice"_s << forgotten;
        QTest::newRow("five readings kept: the fifth back still votes")
            << u"alice"_s << false << Readings{} << u"Alice"_s << 0.99 << -1 << 0.0
            << Readings{u"Alice:0.99"_s, u"ALICE:0.5"_s, u"ALICE:0.5"_s, u"ALICE:0.5"_s} << u"Alice"_s
            << forgotten;
        // Six readings exceed the five kept, so the oldest "Alice:0.99" drops out, the single new
        // one cannot carry the vote, and the new reading is appended last.
        QTest::newRow("five readings kept: the sixth back is gone")
            << u"alice"_s << false << Readings{} << u"Alice"_s << 0.99 << -1 << 0.0
            << Readings{u"Alice:0.99"_s, u"ALICE:0.5"_s, u"ALICE:0.5"_s, u"ALICE:0.5"_s, u"ALICE:0.5"_s}
            << QString()
            << QVariant(Readings{u"ALICE:0.5"_s, u"ALICE:0.5"_s, u"ALICE:0.5"_s, u"ALICE:0.5"_s, u"Alice:0.99"_s});
    }
    void renameDecision()
    {
        QFETCH(QString, storedName);
        QFETCH(bool, manual);
        QFETCH(QStringList, superseded);
        QFETCH(QString, observed);
        QFETCH(double, confidence);
        QFETCH(int, pendingAgeMs);
        QFETCH(double, pendingConfidence);
        QFETCH(QStringList, readingsBefore);
        QFETCH(QString, renameTo);
        QFETCH(QVariant, readingsAfter);

        Player record = makePlayer(storedName, {u"NLHE Ring|1"_s}, when);
        if (manual)
            record.isManuallyNamed = true;
        if (!superseded.isEmpty())
            record.supersededNames = superseded;
        std::optional<PendingRecord> pending;
        // A non-negative age makes the record a waiting one, created at `when` with the stored
        // name's key and the waiting confidence.
        if (pendingAgeMs >= 0)
            pending = PendingRecord{when, NameKeys::matchKey(storedName), pendingConfidence};
        // Confirmed rows pass -1, which qMax turns into 0, so for them `now` equals `when`.
        const QDateTime now = when.addMSecs(qMax(pendingAgeMs, 0));

        const IdentityMatching::RenameDecision decision = IdentityMatching::renameDecision(
            record, IdentityMatching::storedNameKeysOf(storedName), observed, confidence, pending,
            readingsFrom(readingsBefore), now);

        QCOMPARE(decision.renameTo.value_or(QString()), renameTo);
        // The reason is none exactly when no rename is made.
        QCOMPARE(decision.reason == IdentityMatching::RenameDecision::Reason::none, renameTo.isEmpty());
        // Any rename of a waiting record has to report pendingAdopt.
        if (pending && decision.renameTo)
            QCOMPARE(decision.reason, IdentityMatching::RenameDecision::Reason::pendingAdopt);
        QCOMPARE(bool(decision.readings), readingsAfter.isValid());
        if (decision.readings)
            QCOMPARE(textsOf(*decision.readings), readingsAfter.toStringList());
    }

    // Two renames in a row: the final name is the last one, and the earlier names are kept oldest
    // first.
    void renameKeepsTheOldNames()
    {
        Player record = makePlayer(u"Rob"_s, {}, when);
        IdentityMatching::rename(record, u"Bob"_s);
        IdentityMatching::rename(record, u"Bobb"_s);
        QCOMPARE(record.name, u"Bobb"_s);
        QCOMPARE(record.supersededNames, (QStringList{u"Rob"_s, u"Bob"_s}));
    }
};

TARNWICK_TEST_MAIN(TestIdentityMatching)
#include "tst_identity_matching.moc"
