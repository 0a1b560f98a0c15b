/*
 * Tests the file layer beneath the player store against one temporary folder. The helpers build
 * Player records at fixed day offsets from a single reference time and encode them with PlayerJson
 * into the exact bytes of a players file. Each test writes a file, reads it back through
 * PlayerFiles, and checks the returned players, error, log lines, per-record encodings and index.
 * init deletes the players file before every test and data row, so no case inherits another's
 * file. The clock handed to loadPlayers is the static now, which always returns the same instant,
 * so created and updated times stay predictable.
 */
#include "TestSupport.h"

#include "model/PlayerJson.h"
#include "store/PlayerFiles.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

namespace {
// Fixed UTC reference instant. Every record time and the loader's clock are offsets from it, so no
// comparison depends on the real clock.
const QDateTime t0 = QDateTime(QDate(2026, 3, 1), QTime(10, 0), QTimeZone::utc());

// Builds a record with a fresh random uuid, created daysAgo days before t0 and updated at that
// same moment. A larger daysAgo gives an older record, which decides which one a merge keeps. For
// example, record("Ann", 7, 5) is four days older than record("Ann", 7, 1).
Player record(const char *name, std::optional<qint64> playerId, int daysAgo)
{
    Player p;
    p.id = QUuid::createUuid();
    p.name = QString::fromUtf8(name);
    p.playerId = playerId;
    p.createdAt = t0.addDays(-daysAgo);
    p.updatedAt = p.createdAt;
    return p;
}

// Exact bytes of a players file in the reference-seconds date form, written compact. It is used
// both to write test input and to check that a load left the file byte-for-byte as it was.
QByteArray playersFile(const QList<Player> &players)
{
    return QJsonDocument(PlayerJson::toJson(players, PlayerJson::DateForm::referenceSeconds)).toJson(QJsonDocument::Compact);
}
} // namespace

// All slots share the one temporary folder held by m_dir for the life of the test object. path()
// names the players file inside it.
class TestPlayerFiles : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path() const { return m_dir.filePath(QStringLiteral("players.json")); }
    // Has the shape of loadPlayers' clock argument: a plain function that always returns t0.
    static QDateTime now() { return t0; }

private Q_SLOTS:
    // Runs before each test function and each data row. Removing a file that is not there simply
    // returns false.
    void init() { QFile::remove(path()); }

    // One file with a repeated id and two records of one player ID: the ids
    // are made unique, the player's records become one (the oldest, taking
    // the other's note), and what the store keeps is encoded and indexed.
    void loadRepairsMergesEncodesAndIndexes()
    {
        // The input rows, in file order, are Ann (newer), Bob, Ann (older) and Bob twin. Both Ann
        // rows carry player ID 7. Bob twin has no player ID but reuses Bob's uuid.
        Player ann = record("Ann", 7, 1);
        Player annOlder = record("Ann", 7, 5);
        annOlder.note = QStringLiteral("older");
        ann.note = QStringLiteral("newer");
        Player bob = record("Bob", 8, 2);
        Player bobTwin = record("Bob twin", std::nullopt, 2);
        bobTwin.id = bob.id; // shares Bob's id
        TestSupport::writeFile(path(), playersFile({ann, bob, annOlder, bobTwin}));

        // Two log lines are expected in this order: first the repair of the shared id, then one
        // merge line counting a single collapsed row.
        PlayerFiles::LoadedPlayers loaded = PlayerFiles::loadPlayers(path(), now);
        QVERIFY(loaded.error.isEmpty());
        QVERIFY(loaded.merged);
        QCOMPARE(loaded.logLines.size(), 2);
        QVERIFY(loaded.logLines.first().startsWith(QLatin1String("Load: 'Bob twin' shares id ")));
        QCOMPARE(loaded.logLines.last(), PlayerFiles::mergeLogLine(1));
        QCOMPARE(loaded.logLines.last(), QStringLiteral("Merge [playerId]: collapsed 1 duplicate row(s) into canonical profiles"));

        // Four rows become three because the newer Ann is folded into the older one. Bob, found
        // first, keeps the shared id at position 0. Bob twin, found later, is the row given a new
        // id.
        QCOMPARE(loaded.players.size(), 3);
        QCOMPARE(loaded.players.at(0).id, bob.id);
        QVERIFY(loaded.players.at(2).id != bob.id);
        QStringList names;
        for (const Player &p : loaded.players)
            names.append(p.name);
        // The order is the input order without the dropped row. Removing the newer Ann from Ann,
        // Bob, Ann, Bob twin leaves Bob, Ann, Bob twin.
        QCOMPARE(names, (QStringList{QStringLiteral("Bob"), QStringLiteral("Ann"), QStringLiteral("Bob twin")}));
        // The oldest of Ann's records stays where it was, with the other's note.
        QCOMPARE(loaded.players.at(1).id, annOlder.id);
        // The kept record's note comes first, then the merged-in note, separated by a blank line.
        QCOMPARE(loaded.players.at(1).note, QStringLiteral("older\n\nnewer"));

        // encoded holds one compact encoding per kept record at the same position. The index maps
        // each uuid back to its position, and player ID 7 now maps only to position 1.
        QCOMPARE(loaded.encoded.size(), loaded.players.size());
        QVERIFY(loaded.index.isBuilt());
        for (qsizetype i = 0; i < loaded.players.size(); ++i) {
            QCOMPARE(loaded.encoded.at(i), PlayerJson::compactPlayer(loaded.players.at(i)));
            QCOMPARE(loaded.index.positionOf(loaded.players.at(i).id), i);
        }
        QCOMPARE(loaded.index.withPlayerId(7), (QList<qsizetype>{1}));
        // Loading changes nothing on disk.
        QCOMPARE(TestSupport::readFile(path()), playersFile({ann, bob, annOlder, bobTwin}));
    }

    // A null content means no file is written for that row. records and failed give the expected
    // player count and whether an error string is set.
    void loadOutcomes_data()
    {
        QTest::addColumn<QByteArray>("content"); // none: no file
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<int>("records");
        QTest::addColumn<bool>("failed");
        const QByteArray two = playersFile({record("Ann", 1, 1), record("Bob", 2, 1)});
        QTest::newRow("no file") << QByteArray() << false << 0 << false;
        QTest::newRow("two records") << two << false << 2 << false;
        QTest::newRow("read-only: records alone") << two << true << 2 << false;
        // "{}" parses but is an object rather than a list. The truncated row does not parse at
        // all. Both give an error and no records.
        QTest::newRow("not a list") << QByteArray("{}") << false << 0 << true;
        QTest::newRow("truncated") << QByteArray("[{\"name\":\"Ann\"},\xff") << false << 0 << true;
    }
    // No row has repeats, so nothing merges or logs. A read-only load returns the records without
    // encodings or an index. The index is built only when a read-write load found a file and
    // parsed it.
    void loadOutcomes()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, readOnly);
        QFETCH(int, records);
        QFETCH(bool, failed);
        // The no-file row writes nothing and relies on init having removed the players file.
        if (!content.isNull())
            TestSupport::writeFile(path(), content);
        const auto use = readOnly ? PlayerFiles::Use::readOnly : PlayerFiles::Use::readWrite;
        const PlayerFiles::LoadedPlayers loaded = PlayerFiles::loadPlayers(path(), now, use);
        QCOMPARE(loaded.players.size(), records);
        QCOMPARE(!loaded.error.isEmpty(), failed);
        QVERIFY(!loaded.merged);
        QVERIFY(loaded.logLines.isEmpty());
        QCOMPARE(loaded.encoded.size(), readOnly ? 0 : records);
        QCOMPARE(loaded.index.isBuilt(), !readOnly && !failed && !content.isNull());
    }

    // The small files: absent gives nothing, a damaged one its reason.
    void smallFileReads_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content"); // null: no file
        QTest::addColumn<QString>("value");      // the read, summed up; empty: none
        QTest::addColumn<QString>("errorStart");
        const QString order = QStringLiteral("table-card-order.json");
        const QString titles = QStringLiteral("table-titles.json");
        const QString settings = QStringLiteral("settings.json");
        QTest::newRow("order absent") << order << QByteArray() << QString() << QString();
        QTest::newRow("order") << order << QByteArray(R"(["a","b"])") << QStringLiteral("a,b") << QString();
        QTest::newRow("order not a list") << order << QByteArray(R"({"a":1})") << QString() << QStringLiteral("tableCardOrder: expected an array");
        QTest::newRow("titles absent") << titles << QByteArray() << QString() << QString();
        // The key beginning with an angle-bracket tag is dropped while t1 is kept. The read
        // reports this through the dropped flag, not as an error.
        QTest::newRow("titles, one dropped") << titles << QByteArray(R"({"t1":"One","<b>t2":"Two"})") << QStringLiteral("t1=One dropped") << QString();
        QTest::newRow("titles not strings") << titles << QByteArray(R"({"t1":3})") << QString() << QStringLiteral("tableTitles.t1: expected a string");
        // A cut-off object fails in the JSON parser, whose message is expected to include an
        // offset.
        QTest::newRow("titles truncated") << titles << QByteArray(R"({"t1":)") << QString() << QStringLiteral(" at offset ");
        QTest::newRow("settings absent") << settings << QByteArray() << QString() << QString();
        QTest::newRow("settings") << settings << QByteArray(R"({"phraseTagCatalog":["x"],"enabledFlagColors":["red"]})") << QStringLiteral("x red") << QString();
        // A settings file without enabledFlagColors yields no value at all, and the error names
        // the missing key.
        QTest::newRow("settings incomplete") << settings << QByteArray(R"({"phraseTagCatalog":["x"]})") << QString() << QStringLiteral("enabledFlagColors");
    }
    // Picks the reader by file-name prefix, then flattens its optional value into one string so
    // every row compares the same way. The order is joined by commas. Titles become key=value
    // pairs plus " dropped". Settings become the tag list and the colour list separated by a
    // space.
    void smallFileReads()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(QString, value);
        QFETCH(QString, errorStart);
        const QString path = m_dir.filePath(file);
        // Needed because init clears only the players file, not these small files.
        QFile::remove(path);
        if (!content.isNull())
            TestSupport::writeFile(path, content);
        QString summary, error;
        if (file.startsWith(QLatin1String("table-card"))) {
            const auto read = PlayerFiles::readTableCardOrder(path);
            summary = read.value ? read.value->join(QLatin1Char(',')) : QString();
            error = read.error;
        } else if (file.startsWith(QLatin1String("table-titles"))) {
            const auto read = PlayerFiles::readTableTitles(path);
            if (read.value) {
                for (auto it = read.value->titles.cbegin(); it != read.value->titles.cend(); ++it)
                    summary += it.key() + QLatin1Char('=') + it.value();
                if (read.value->dropped)
                    summary += QStringLiteral(" dropped");
            }
            error = read.error;
        } else {
            const auto read = PlayerFiles::readSettings(path);
            if (read.value)
                summary = read.value->phraseTagCatalog.join(QLatin1Char(',')) + QLatin1Char(' ') + read.value->enabledFlagColors.join(QLatin1Char(','));
            error = read.error;
        }
        QCOMPARE(summary, value);
        // An empty errorStart requires no error at all; otherwise the error only has to contain
        // that text.
        if (errorStart.isEmpty())
            QCOMPARE(error, QString());
        else
            QVERIFY2(error.contains(errorStart), qPrintable(error));
    }

    // The merge alone: a pure function of the list.
    void duplicateMergesLeaveTheListAlone()
    {
        // Ann appears at positions 0 and 2 with player ID 7, and the one at 2 is two days older.
        // Cid has no player ID and Dee a different one, so only the Ann pair can merge.
        const QList<Player> players{record("Ann", 7, 1), record("Cid", std::nullopt, 1), record("Ann", 7, 3), record("Dee", 9, 1)};
        const QList<Player> before = players;
        const PlayerFiles::Merges merges = PlayerFiles::duplicateMerges(players);
        // Comparing against the copy confirms the result is returned, not applied to the list.
        QCOMPARE(players, before);
        QCOMPARE(merges.merged.size(), 1);
        // The merge is reported at the older record's position 2, carrying that record's id. The
        // newer record at position 0 is the one listed as removed.
        QCOMPARE(merges.merged.first().position, 2);
        QCOMPARE(merges.merged.first().merged.id, players.at(2).id);
        QCOMPARE(merges.removed, QSet<QUuid>{players.at(0).id});
        // A list in which no two records share a player ID removes nothing.
        QVERIFY(PlayerFiles::duplicateMerges({players.at(1), players.at(3)}).removed.isEmpty());
    }
};

// Runs the tests without a GUI application object. The .moc include supplies meta-object code for
// the Q_OBJECT class defined in this source file.
QTEST_GUILESS_MAIN(TestPlayerFiles)
#include "tst_player_files.moc"
