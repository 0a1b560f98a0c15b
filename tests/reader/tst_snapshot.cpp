/*
 * Checks the scene script's text and decodeSnapshot, which turns the script's JSON result into a
 * TableSnapshot. Rows build their expected snapshots through the snapshot and popup helpers.
 * decode compares field by field before the whole-value equality, so a failure names the member
 * that differs. The rows pin the decoding rules: a non-object gives no snapshot; a missing or
 * mistyped field is absent; fractions are truncated; a popup without a name or a finite vpip and
 * pfr is dropped; an id outside qint64 is missing; and a text over 256 characters is left out and
 * listed in oversizedFields.
 */
#include "TestSupport.h"
#include "reader/TableSnapshot.h"

#include <QJsonDocument>
#include <QJsonObject>

// Lets an optional TableSnapshot serve as a QTest data column.
Q_DECLARE_METATYPE(std::optional<TableSnapshot>)

namespace {
QJsonValue json(const char *text)
{
    // Wrapped in an array so scalars and null parse too.
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0);
}

// The arguments follow the order of TableSnapshot's members. oversized holds the names of fields
// dropped for length.
TableSnapshot snapshot(std::optional<QString> blind, std::optional<QString> room, std::optional<PopupSnapshot> popup,
                       bool focus, QStringList oversized = {})
{
    return TableSnapshot{std::move(blind), std::move(room), std::move(popup), focus, std::move(oversized)};
}

// hands is the plain count the decoder produces; rows expect 0 where the JSON count is null,
// missing or out of range.
PopupSnapshot popup(const QString &name, std::optional<qint64> id, double vpip, double pfr, qint64 hands)
{
    return PopupSnapshot{name, id, PlayerStats{vpip, pfr, hands}};
}
} // namespace

class TestSnapshot : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void scriptIsOneExpression()
    {
        const QString &script = sceneScript();
        // After its leading comment, one arrow function called at once.
        QStringList lines = script.split(QLatin1Char('\n'));
        // Only whole // lines at the top are removed, so a blank first line or any other preamble
        // makes the opening check fail.
        while (!lines.isEmpty() && lines.first().startsWith(QLatin1String("//")))
            lines.removeFirst();
        QVERIFY(lines.join(QLatin1Char('\n')).startsWith(QLatin1String("(() => {")));
        QVERIFY(script.endsWith(QLatin1String("})()")));
        // Each name the script reads from the page must appear in its text, and QVERIFY2 reports
        // which one is absent.
        for (const char *member : {"getScene", "_components", "_children", "activeInHierarchy", "vPipRateLable",
                                   "nicknameLable", "pfrRateLable", "totalHandsLable", "idLable", "playerNickName",
                                   "_player", "userId", "blindInfoLabel", "roomName", "hasFocus"})
            QVERIFY2(script.contains(QLatin1String(member)), member);
    }

    void decode_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<std::optional<TableSnapshot>>("expected");

        // A top-level value that is not an object gives no snapshot at all.
        QTest::newRow("array") << json("[1]") << std::optional<TableSnapshot>();
        QTest::newRow("string") << json("\"x\"") << std::optional<TableSnapshot>();
        QTest::newRow("null") << json("null") << std::optional<TableSnapshot>();
        QTest::newRow("empty page") << json(R"({"popup":null,"blind":null,"roomName":null,"hasFocus":false})")
                                    << std::optional(snapshot({}, {}, {}, false));
        // Any object decodes, even an empty one, with every field absent and hasFocus false.
        QTest::newRow("empty object") << json("{}") << std::optional(snapshot({}, {}, {}, false));
        QTest::newRow("ring")
            << json(R"({"popup":{"kind":"ring","name":"Ann","playerId":1234567,"vpip":23,"pfr":17,"hands":412},"blind":"Blinds 1/2","roomName":null,"hasFocus":true})")
            << std::optional(snapshot(QStringLiteral("Blinds 1/2"), {}, popup("Ann", 1234567, 23, 17, 412), true));
        // An empty blind is kept as an empty string, not treated as absent. A null hands becomes
        // 0, and a missing hasFocus becomes false.
        QTest::newRow("tournament hands null")
            << json(R"({"popup":{"kind":"tournament","name":"Bo","playerId":9,"vpip":30,"pfr":20,"hands":null},"blind":"","roomName":"Sunday Million"})")
            << std::optional(snapshot(QString(), QStringLiteral("Sunday Million"), popup("Bo", 9, 30, 20, 0), false));
        // Fractions are truncated toward zero, so 23.7 gives 23, -1.9 gives -1 and 5.5 gives 5. A
        // missing playerId is absent, and a missing hands gives 0.
        QTest::newRow("fractions dropped")
            << json(R"({"popup":{"name":"C","vpip":23.7,"pfr":-1.9,"hands":5.5}})")
            << std::optional(snapshot({}, {}, popup("C", {}, 23, -1, 5), false));
        // 2^53 + 1 has no exact double, so this row passes only if the id is read as a 64-bit
        // integer.
        QTest::newRow("64-bit id exact")
            << json(R"({"popup":{"name":"D","playerId":9007199254740993,"vpip":1,"pfr":1}})")
            << std::optional(snapshot({}, {}, popup("D", Q_INT64_C(9007199254740993), 1, 1, 0), false));
        QTest::newRow("huge id is missing") << json(R"({"popup":{"name":"E","playerId":1e20,"vpip":1,"pfr":1}})")
                                            << std::optional(snapshot({}, {}, popup("E", {}, 1, 1, 0), false));
        // 2^63 is one past qint64's maximum, so the id is missing. A hands of -1e19 is below
        // qint64's minimum and becomes 0, just as a missing count does.
        QTest::newRow("2^63 is missing")
            << json(R"({"popup":{"name":"E","playerId":9223372036854775808,"vpip":1,"pfr":1,"hands":-1e19}})")
            << std::optional(snapshot({}, {}, popup("E", {}, 1, 1, 0), false));
        // Unlike an out-of-range id, which only goes missing, an out-of-range vpip removes the
        // whole popup.
        QTest::newRow("huge vpip drops the popup") << json(R"({"popup":{"name":"F","vpip":1e300,"pfr":1}})")
                                                   << std::optional(snapshot({}, {}, {}, false));
        // These values are built directly as QJsonValues because JSON text cannot express infinity
        // or NaN.
        const auto withNumbers = [](double vpip, double playerId) {
            return QJsonValue(QJsonObject{{"popup", QJsonObject{{"name", "F"}, {"vpip", vpip}, {"pfr", 1},
                                                                {"playerId", playerId}}}});
        };
        QTest::newRow("infinite vpip drops the popup") << withNumbers(qInf(), 1)
                                                       << std::optional(snapshot({}, {}, {}, false));
        QTest::newRow("NaN vpip drops the popup") << withNumbers(qQNaN(), 1)
                                                  << std::optional(snapshot({}, {}, {}, false));
        // An infinite id is handled like an out-of-range one: the id is missing, but the popup
        // stays.
        QTest::newRow("infinite id is missing") << withNumbers(2, -qInf())
                                                << std::optional(snapshot({}, {}, popup("F", {}, 2, 1, 0), false));
        // vpip and pfr must be numbers and the name must be present. A null, a numeric string or a
        // missing name drops only the popup.
        QTest::newRow("vpip null drops the popup") << json(R"({"popup":{"name":"G","vpip":null,"pfr":3}})")
                                                   << std::optional(snapshot({}, {}, {}, false));
        QTest::newRow("pfr text drops the popup") << json(R"({"popup":{"name":"G","vpip":3,"pfr":"3"}})")
                                                  << std::optional(snapshot({}, {}, {}, false));
        QTest::newRow("name missing drops the popup") << json(R"({"popup":{"vpip":3,"pfr":3}})")
                                                      << std::optional(snapshot({}, {}, {}, false));
        // Each field of the wrong type is absent, and a hasFocus given as text reads as false.
        QTest::newRow("popup not an object") << json(R"({"popup":"Ann","blind":7,"hasFocus":"yes"})")
                                             << std::optional(snapshot({}, {}, {}, false));
        // An empty roomName becomes absent, while an empty blind stays an empty string.
        QTest::newRow("empty room name is none") << json(R"({"roomName":"","blind":""})")
                                                 << std::optional(snapshot(QString(), {}, {}, false));

        // Texts up to 256 characters are kept; a character outside the BMP
        // counts once. A longer text is missing, and noted.
        const auto page = [](const QString &name, const QString &blind, const QString &room) {
            return QJsonValue(QJsonObject{{"popup", QJsonObject{{"name", name}, {"vpip", 3}, {"pfr", 2}}},
                                          {"blind", blind}, {"roomName", room}});
        };
        // These four UTF-8 bytes make one character outside the BMP, which takes two QChar units.
        const QString emoji = QString::fromUtf8("\xF0\x9F\x82\xA1");
        const QString longest(256, QLatin1Char('a'));
        // Each field is exactly 256 characters long. The blind is 512 UTF-16 units, so length is
        // counted in characters, not units.
        QTest::newRow("256 characters kept")
            << page(longest, emoji.repeated(256), longest)
            << std::optional(snapshot(emoji.repeated(256), longest, popup(longest, {}, 3, 2, 0), false));
        const QString tooLong(257, QLatin1Char('a'));
        // All three fields are too long, so all three are absent and their names are listed as
        // blind, name and roomName. Losing the name also drops the popup. A roomName of 2^20
        // characters is likewise only noted.
        QTest::newRow("257 characters are missing")
            << page(tooLong, emoji.repeated(257), QString(1 << 20, QLatin1Char('r')))
            << std::optional(snapshot({}, {}, {}, false, {"blind", "name", "roomName"}));
        // Only the name is over length: the popup goes, the blind and room stay, and the oversized
        // list holds just name.
        QTest::newRow("long name alone drops the popup")
            << page(tooLong, "Blinds 1/2", "Room")
            << std::optional(snapshot(QStringLiteral("Blinds 1/2"), QStringLiteral("Room"), {}, false, {"name"}));
    }

    void decode()
    {
        QFETCH(QJsonValue, value);
        QFETCH(std::optional<TableSnapshot>, expected);
        const auto decoded = decodeSnapshot(value);
        QCOMPARE(decoded.has_value(), expected.has_value());
        // For rows that expect no snapshot, matching has_value is the whole check.
        if (!expected)
            return;
        QCOMPARE(decoded->blindLabel, expected->blindLabel);
        QCOMPARE(decoded->roomName, expected->roomName);
        QCOMPARE(decoded->hasFocus, expected->hasFocus);
        QCOMPARE(decoded->oversizedFields, expected->oversizedFields);
        QCOMPARE(decoded->popup.has_value(), expected->popup.has_value());
        if (expected->popup) {
            QCOMPARE(decoded->popup->name, expected->popup->name);
            QCOMPARE(decoded->popup->playerId, expected->popup->playerId);
            QCOMPARE(decoded->popup->stats.vpip, expected->popup->stats.vpip);
            QCOMPARE(decoded->popup->stats.pfr, expected->popup->stats.pfr);
            QCOMPARE(decoded->popup->stats.hands, expected->popup->stats.hands);
        }
        // Once the individual members match, this confirms that operator== agrees with them.
        QVERIFY(*decoded == *expected);
    }
};

TARNWICK_TEST_MAIN(TestSnapshot)
#include "tst_snapshot.moc"
