// The fast players-file loader side by side with the general QJsonDocument
// path: same acceptance, same records, same errors.
#include "../../bench/BenchPlayers.h"
#include "TestSupport.h"
#include "model/PlayerFileLoader.h"
#include "model/PlayerJson.h"

#include <QTimeZone>

using namespace Qt::StringLiterals;

// Checks PlayerFileLoader::load against PlayerFileLoader::loadGeneral on the same bytes, and
// checks that files written by PlayerJson::compactPlayersFile read back to records that write out
// to the same bytes.
class TestPlayerFileLoader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sameAsTheGeneralPath_data();
    void sameAsTheGeneralPath();
    void roundTripIsByteForByte();
};

namespace {
// Both loaders get this clock, so anything they read from it is equal between the two runs and
// does not depend on when the test runs.
const QDateTime fixedNow(QDate(2026, 3, 1), QTime(10, 0), QTimeZone::utc());
QDateTime fixedClock() { return fixedNow; }

// The one well-formed record that every row starts from; each substring a row replaces occurs in
// it exactly once, so a replacement changes only the member it names.
const QByteArray record =
    R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","name":"Ann","playerId":42,)"
    R"("stats":{"vpip":25.5,"pfr":18,"hands":300},"colorIndicator":"red","tags":["fish"],)"
    R"("phraseTags":["aggro"],"note":"n","createdAt":757000000.5,"updatedAt":757000100,)"
    R"("seatings":[{"gameType":{"variant":"NLHE","mode":"Ring"},"tableID":"7","isActive":true,"updatedAt":757000100}]})";

// QByteArray::replace changes every occurrence of from; the result is wrapped as a one-element
// top-level array, the shape a players file has.
QByteArray withRecord(const QByteArray &from, const QByteArray &to)
{
    QByteArray changed = record;
    changed.replace(from, to);
    return '[' + changed + ']';
}
} // namespace

void TestPlayerFileLoader::sameAsTheGeneralPath_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("fast"); // whether the fast parser should take it

    // In every row the combined loader must match the general one. The second column only records
    // whether the fast parser took the file or handed it to the general path.
    QTest::newRow("a record as written") << ('[' + record + ']') << true;
    QTest::newRow("empty list") << QByteArray("[]") << true;
    QTest::newRow("white space around") << ("\n [" + record + "] \n") << true;
    QTest::newRow("unknown member") << withRecord(R"("note":"n")", R"("note":"n","extra":{"a":[1,{}]})") << true;
    QTest::newRow("null optional members") << withRecord(R"("playerId":42)", R"("playerId":null,"villainTypes":null)") << true;
    // A number written with a fraction or exponent part is still taken by the fast parser when its
    // value is integral, as 42.0 and 1e3 are.
    QTest::newRow("integral double playerId") << withRecord("42,", "42.0,") << true;
    QTest::newRow("playerId 1e3") << withRecord("42,", "1e3,") << true;
    // The expected flags mark where the fast parser stops: 2^53+1 stays on the fast path, while
    // 2^63-1 and anything past 2^64 go to the general path.
    QTest::newRow("playerId near 2^63") << withRecord("42,", "9223372036854775807,") << false;
    QTest::newRow("playerId beyond 2^64") << withRecord("42,", "18446744073709551616,") << false;
    QTest::newRow("playerId 2^53+1") << withRecord("42,", "9007199254740993,") << true;
    QTest::newRow("fractional playerId") << withRecord("42,", "42.5,") << false;
    QTest::newRow("date 1e400") << withRecord("757000000.5", "1e400") << false;
    QTest::newRow("date out of range") << withRecord("757000000.5", "1e13") << false;
    QTest::newRow("string playerId") << withRecord("42,", R"("42",)") << false;
    QTest::newRow("escapes") << withRecord(R"("Ann")", R"("A\n\"\\\/\u00e9\ud83d\ude00")") << true;
    QTest::newRow("lone surrogate escape") << withRecord(R"("Ann")", R"("A\ud800")") << false;
    QTest::newRow("raw control character") << withRecord(R"("Ann")", "\"A\x01\"") << false;
    QTest::newRow("invalid UTF-8") << withRecord(R"("Ann")", "\"A\xff\"") << false;
    QTest::newRow("overlong UTF-8") << withRecord(R"("Ann")", "\"A\xc0\xaf\"") << false;
    QTest::newRow("UTF-8 surrogate") << withRecord(R"("Ann")", "\"A\xed\xa0\x80\"") << false;
    QTest::newRow("byte order mark") << ("\xef\xbb\xbf[" + record + ']') << false;
    QTest::newRow("duplicate key") << withRecord(R"("name":"Ann")", R"("name":"Ann","name":"Bob")") << false;
    QTest::newRow("duplicate key, other type") << withRecord(R"("name":"Ann")", R"("name":"Ann","name":7)") << false;
    // Older shapes, such as missing dates or one table in place of a seatings list, are never read
    // by the fast parser.
    QTest::newRow("missing dates (older file)") << withRecord(R"("createdAt":757000000.5,)", "") << false;
    QTest::newRow("legacy single table")
        << withRecord(R"("seatings":[{"gameType":{"variant":"NLHE","mode":"Ring"},"tableID":"7","isActive":true,"updatedAt":757000100}])",
                      R"("gameType":{"variant":"PLO","mode":"Ring"},"tableID":"9","isActive":false)")
        << false;
    QTest::newRow("unknown tag") << withRecord(R"(["fish"])", R"(["shark"])") << false;
    QTest::newRow("unknown colour") << withRecord(R"("red")", R"("teal")") << false;
    QTest::newRow("short id") << withRecord("0F8FAD5B-", "0F8FAD5") << false;
    QTest::newRow("stats without hands") << withRecord(R"(,"hands":300)", "") << false;
    QTest::newRow("seating without isActive") << withRecord(R"("isActive":true,)", "") << false;
    QTest::newRow("truncated") << ('[' + record.left(120)) << false;
    QTest::newRow("trailing comma") << ('[' + record + ",]") << false;
    QTest::newRow("garbage after") << ('[' + record + "] x") << false;
    QTest::newRow("two documents") << ('[' + record + "][]") << false;
    QTest::newRow("NaN") << withRecord("25.5", "NaN") << false;
    QTest::newRow("leading zero") << withRecord("25.5", "025.5") << false;
    QTest::newRow("single quotes") << QByteArray("['a']") << false;
    QTest::newRow("top-level object") << QByteArray(R"({"players":[]})") << false;
    QTest::newRow("top-level number") << QByteArray("5") << false;
    QTest::newRow("top-level string") << QByteArray(R"("x")") << false;
    QTest::newRow("empty file") << QByteArray() << false;
    QTest::newRow("white space only") << QByteArray(" \n") << false;
    QTest::newRow("not an object") << QByteArray("[1]") << false;
    // The same unknown member nested 2000 deep and 500 deep; both rows expect the general path to
    // take over.
    QByteArray deep = withRecord(R"("note":"n")", R"("note":"n","deep":)" + QByteArray(2000, '[') + QByteArray(2000, ']'));
    QTest::newRow("deep nesting") << deep << false;
    QByteArray medium = withRecord(R"("note":"n")", R"("note":"n","deep":)" + QByteArray(500, '[') + QByteArray(500, ']'));
    QTest::newRow("medium nesting") << medium << false;
}

void TestPlayerFileLoader::sameAsTheGeneralPath()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, fast);
    // The general path is the reference. The combined result must match it on whether players were
    // produced, on the error text, and on the records themselves when there are any.
    const PlayerFileLoader::Result general = PlayerFileLoader::loadGeneral(bytes, fixedClock);
    const PlayerFileLoader::Result combined = PlayerFileLoader::load(bytes, fixedClock);
    QCOMPARE(combined.players.has_value(), general.players.has_value());
    QCOMPARE(combined.error, general.error);
    if (general.players)
        QCOMPARE(*combined.players, *general.players);
    QCOMPARE(combined.fast, fast);
}

// A file this program wrote reads back to the same records and, written
// again, to the same bytes.
void TestPlayerFileLoader::roundTripIsByteForByte()
{
    // At least four generated players are needed, because the first four are then changed: escapes
    // and an emoji in a name, a lone surrogate in a note, manual naming with a superseded name,
    // and a playerId past 32 bits.
    QList<Player> players = BenchPlayers::make({2000, 0, 0, nullptr, 50, 3});
    players[0].name = u"Zoë \"Q\" \\ 😀 \t"_s;
    players[1].note = u"lone "_s + QChar(0xd800);
    players[2].isManuallyNamed = true;
    players[2].supersededNames = QStringList{u"Old"_s};
    // 2147483647 × 1000 = 2147483647000, which is above the 32-bit range but below 2^53, so it is
    // still exact as a double.
    players[3].playerId = std::numeric_limits<qint32>::max() * qint64(1000);
    const QByteArray written = PlayerJson::compactPlayersFile(players);
    const PlayerFileLoader::Result loaded = PlayerFileLoader::load(written, fixedClock);
    QVERIFY2(loaded.players, qPrintable(loaded.error));
    // Byte equality after a second write shows that nothing was lost or reordered in the read.
    QCOMPARE(PlayerJson::compactPlayersFile(*loaded.players), written);
    // The lone surrogate sends this file to the general path; without
    // it the fast parser reads it, to the same bytes.
    players[1].note = u"fine"_s;
    const QByteArray plain = PlayerJson::compactPlayersFile(players);
    const PlayerFileLoader::Result fast = PlayerFileLoader::load(plain, fixedClock);
    QVERIFY(fast.fast);
    QCOMPARE(PlayerJson::compactPlayersFile(*fast.players), plain);
    // On the plain file the fast records must also equal what the general path reads.
    QCOMPARE(*fast.players, *PlayerFileLoader::loadGeneral(plain, fixedClock).players);
}

TARNWICK_TEST_MAIN(TestPlayerFileLoader)
#include "tst_player_file_loader.moc"
