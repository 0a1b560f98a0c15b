// The export's bytes: a golden file for a small data folder, and the encoder
// side by side with Qt's own JSON writer on many generated records.
#include "TestSupport.h"
#include "common/BuildConfig.h"
#include "model/PlayerJson.h"
#include "store/ExportJob.h"
#include "store/PlayerStore.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <cmath>
#include <cstring>
#include <limits>

using namespace Qt::StringLiterals;

namespace {
// What the export wrote when it was built from QJsonObject: the reference
// the encoder must match byte for byte.
QByteArray referenceEncode(const ExportJob::Snapshot &snapshot)
{
    // Builds the players array in list order and leaves out every record whose id is in
    // `snapshot.waiting`, so the reference and the encoder must drop exactly the same records.
    QJsonArray players;
    for (const Player &player : snapshot.players)
        if (!snapshot.waiting.contains(player.id))
            players.append(PlayerJson::toJson(player, PlayerJson::DateForm::iso8601));
    // A QJsonObject keeps its keys sorted, so the reference writes appVersion, exportedAt,
    // players, schemaVersion, settings in that order whatever the insertion order, and the encoder
    // must emit the same order.
    QJsonObject envelope;
    envelope.insert("exportedAt"_L1, PlayerJson::toJson(snapshot.exportedAt, PlayerJson::DateForm::iso8601));
    // An empty version is written as "?", so the field is never an empty string.
    envelope.insert("appVersion"_L1, snapshot.appVersion.isEmpty() ? u"?"_s : snapshot.appVersion);
    envelope.insert("schemaVersion"_L1, 1);
    envelope.insert("settings"_L1, snapshot.settings.toJson());
    envelope.insert("players"_L1, players);
    // The Indented form fixes every space and newline that the encoder has to reproduce.
    return QJsonDocument(envelope).toJson(QJsonDocument::Indented);
}

// Text that exercises every escaping rule: controls, quotes, backslashes,
// two- three- and four-byte UTF-8, and surrogates that have no pair.
QString awkwardText(QRandomGenerator &random)
{
    static const char16_t pool[] = {u'a', u'Z', u'0', u' ', u'"', u'\\', u'/', 0x01, 0x08, 0x09, 0x0a, 0x0c, 0x0d,
                                    0x1f, 0x7f, 0xe9, 0x7ff, 0x800, 0x65e5, 0xfffd, 0xffff, 0xd83d, 0xdc1f, 0xdbff};
    QString text;
    // Lengths run from 0 to 11, so the empty string is drawn about one time in twelve.
    const int length = random.bounded(12);
    for (int i = 0; i < length; ++i)
        text.append(QChar(pool[random.bounded(int(std::size(pool)))]));
    return text;
}

double awkwardNumber(QRandomGenerator &random)
{
    // Besides ordinary values, the table holds -0.0, the largest finite double, infinity and NaN;
    // the last two have no JSON form, so both writers have to agree on whatever they emit for
    // them.
    static const double edges[] = {0.0, -0.0, 1.0, -1.0, 0.1, 0.5, 99.9, 12.345678901234567, 1e-3, 9.99e-4, 1e-4,
                                   1e-7, 5e-324, 1e15, 1e15 + 0.5, 9007199254740992.0, 9007199254740994.0, 1e16,
                                   1e21, 1.5e300, std::numeric_limits<double>::max(),
                                   std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
    // The four branches are equally likely; branch 3 falls to the default.
    switch (random.bounded(4)) {
    case 0: return edges[random.bounded(int(std::size(edges)))];
    // Prices in hundredths from 0 to 999.99; for example 12345 becomes 123.45.
    case 1: return double(random.bounded(100000)) / 100.0;
    // Tenths from -100.0 (0 drawn) to 99.9 (1999 drawn), which covers negatives and values near
    // zero.
    case 2: return double(random.bounded(2000)) / 10.0 - 100.0;
    default: {
        // Any finite bit pattern.
        double d;
        // Bit patterns that decode to infinity or NaN are drawn again, so subnormals, negatives
        // and huge magnitudes all pass and only non-finite values are excluded.
        do {
            const quint64 bits = random.generate64();
            // memcpy reinterprets the 64 bits as a double without breaking aliasing rules.
            std::memcpy(&d, &bits, sizeof d);
        } while (!std::isfinite(d));
        return d;
    }
    }
}

QDateTime awkwardDate(QRandomGenerator &random)
{
    switch (random.bounded(5)) {
    // An invalid date checks how both writers treat a missing timestamp.
    case 0: return QDateTime();
    // 3e14 ms is about 9506 years before 1970, and the drawn part adds at most 2e12 ms (about 63
    // years), so every value here lies near year -7500 and exercises clamping to year 1.
    case 1: return QDateTime::fromMSecsSinceEpoch(qint64(random.bounded(2000000)) * 1000000 - 300000000000000LL, QTimeZone::utc());
    // Years 1 to 11999 at the last millisecond of the day; day 29 in a non-leap year gives an
    // invalid QDate, and years above 9999 exercise the upper clamp.
    case 2: return QDateTime(QDate(random.bounded(1, 12000), 2, 29 - random.bounded(2)), QTime(23, 59, 59, 999), QTimeZone::utc());
    // A fixed UTC-05:00 offset, so a date that is not in UTC goes through both writers.
    case 3: return QDateTime(QDate(2025, 3, 30), QTime(2, 30), QTimeZone(-3600 * 5));
    // The unsigned modulo keeps the drawn value in 0 to 4e12, so the result spans -1e12 to 3e12
    // ms, roughly 1938 to 2065.
    default: return QDateTime::fromMSecsSinceEpoch(qint64(random.generate64() % 4000000000000LL) - 1000000000000LL, QTimeZone::utc());
    }
}

QStringList awkwardList(QRandomGenerator &random)
{
    QStringList list;
    for (int i = random.bounded(3); i > 0; --i)
        list.append(awkwardText(random));
    return list;
}

// Each optional field is set half the time and otherwise keeps its default, so both the present
// and the absent form are encoded.
Player awkwardPlayer(QRandomGenerator &random)
{
    Player p;
    // fromRfc4122 needs exactly 16 bytes; the hex form of a 64-bit value has at most 16 digits,
    // and zero-padding on the left makes it exactly 16.
    p.id = QUuid::fromRfc4122(QByteArray::number(random.generate64(), 16).rightJustified(16, '0'));
    p.name = awkwardText(random);
    if (random.bounded(2))
        p.playerId = random.bounded(2) ? qint64(random.generate64()) : qint64(random.bounded(1000));
    if (random.bounded(2))
        p.stats = PlayerStats{awkwardNumber(random), awkwardNumber(random), qint64(random.generate64()) >> random.bounded(64)};
    if (random.bounded(2))
        p.colorIndicator = PlayerColor(random.bounded(8));
    for (int i = random.bounded(3); i > 0; --i)
        p.tags.append(PlayerTag(random.bounded(12)));
    if (random.bounded(2))
        p.phraseTags = awkwardList(random);
    if (random.bounded(2))
        p.villainTypes = awkwardList(random);
    p.note = awkwardText(random);
    p.createdAt = awkwardDate(random);
    p.updatedAt = awkwardDate(random);
    for (int i = random.bounded(3); i > 0; --i)
        p.seatings.append(Seating{GameType{GameVariant(random.bounded(2)), GameMode(random.bounded(2))}, awkwardText(random),
                                  random.bounded(2) == 1, awkwardDate(random)});
    if (random.bounded(2))
        p.isManuallyNamed = random.bounded(2) == 1;
    if (random.bounded(2))
        p.supersededNames = awkwardList(random);
    return p;
}
} // namespace

class TestExportEncoding : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A small data folder, exported: the bytes are exactly those of the
    // golden file ("@VERSION@" standing for the program's version).
    void exportMatchesTheGoldenFile()
    {
        QTemporaryDir dir;
        // QFINDTESTDATA returns an empty path when the folder is not found, and that makes the
        // check fail.
        const QDir fixture(QFINDTESTDATA("golden/export-data"));
        QVERIFY(fixture.exists());
        // Only plain files are copied, so any subfolders of the fixture are not seen by the store.
        for (const QString &name : fixture.entryList(QDir::Files))
            QVERIFY(QFile::copy(fixture.filePath(name), dir.filePath(name)));
        // A fixed clock keeps exportedAt, and with it the bytes, the same on every run.
        const QDateTime exportedAt(QDate(2026, 3, 4), QTime(5, 6, 7, 890), QTimeZone::utc());
        PlayerStore store(dir.path(), [&] { return exportedAt; }, nullptr, PlayerStore::Access::readOnly);
        QCOMPARE(store.players().size(), 4);

        const QString goldenPath = QFINDTESTDATA("golden/export.json");
        QVERIFY(!goldenPath.isEmpty());
        // Wrapping the version in a one-element array and cutting off the brackets leaves it as a
        // quoted, escaped JSON string; for example a version of 1.2 gives ["1.2"] and then "1.2".
        const QByteArray version = QJsonDocument(QJsonArray{BuildConfig::version()}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
        // Putting the placeholder in place of the real version keeps the golden file the same
        // across releases.
        const QByteArray actual = store.exportJson().replace("\"appVersion\": " + version, "\"appVersion\": \"@VERSION@\"");
        if (actual != TestSupport::readFile(goldenPath)) {
            // The actual bytes are saved next to the golden file so the difference can be
            // inspected with diff.
            TestSupport::writeFile(goldenPath + u".fail"_s, actual);
            QFAIL(qPrintable(u"export differs from %1; see %1.fail (diff -u)"_s.arg(goldenPath)));
        }
    }

    // Generated records with every optional field, odd text, dates and
    // numbers: the same bytes as Qt's writer, and the waiting ones left out.
    void encodingMatchesQtsWriter()
    {
        // A fixed seed makes every round repeat exactly, so a failing round can be reproduced.
        QRandomGenerator random(20260304);
        for (int round = 0; round < 40; ++round) {
            ExportJob::Snapshot snapshot;
            for (int i = 0; i < 100; ++i) {
                snapshot.players.append(awkwardPlayer(random));
                // About one record in ten is marked waiting and must be missing from both outputs.
                if (random.bounded(10) == 0)
                    snapshot.waiting.insert(snapshot.players.last().id);
            }
            snapshot.settings.phraseTagCatalog = awkwardList(random);
            snapshot.settings.enabledFlagColors = awkwardList(random);
            // The type catalog is set only on odd rounds, so even rounds encode its default.
            if (round % 2)
                snapshot.settings.playerTypeCatalog = QList<PlayerType>{{awkwardText(random)}, {awkwardText(random)}};
            snapshot.exportedAt = awkwardDate(random);
            // Rounds 0, 3, 6 and so on use an empty version, which goes through the "?" branch.
            snapshot.appVersion = round % 3 ? awkwardText(random) : QString();
            const QByteArray expected = referenceEncode(snapshot);
            const QByteArray actual = ExportJob::encode(snapshot);
            if (actual != expected) {
                // Finds the first differing byte; if one output is a prefix of the other, `at`
                // stops at the shorter length.
                qsizetype at = 0;
                while (at < actual.size() && at < expected.size() && actual.at(at) == expected.at(at))
                    ++at;
                QFAIL(qPrintable(u"round %1 differs at byte %2:\n  got      %3\n  expected %4"_s.arg(round).arg(at)
                                     .arg(QString::fromUtf8(actual.mid(qMax(0, at - 60), 120)),
                                          QString::fromUtf8(expected.mid(qMax(0, at - 60), 120)))));
            }
        }
    }

    // Dates outside years 1 to 9999 are written as the nearest end of that
    // range: every date of an export reads back.
    void datesOutsideFourDigitYearsAreClamped()
    {
        ExportJob::Snapshot snapshot;
        snapshot.exportedAt = QDateTime(QDate(2026, 1, 1), QTime(0, 0), QTimeZone::utc());
        Player p;
        p.id = QUuid::createUuid();
        p.name = u"Timeless"_s;
        // Year 33689 lies beyond 9999 and is expected to come out as the last second of 9999, with
        // the milliseconds dropped.
        p.createdAt = QDateTime(QDate(33689, 9, 27), QTime(1, 46, 39), QTimeZone::utc());
        // Year -5 lies before year 1 and is expected to come out as the first instant of year 1.
        p.updatedAt = QDateTime(QDate(-5, 3, 1), QTime(12, 0), QTimeZone::utc());
        // A date inside the range at the last millisecond checks that only whole seconds are
        // written, giving 23:59:59Z.
        p.seatings.append(Seating{GameType{GameVariant::nlhe, GameMode::ring}, u"1"_s, true,
                                  QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), QTimeZone::utc())});
        snapshot.players.append(p);
        const QByteArray bytes = ExportJob::encode(snapshot);
        QCOMPARE(bytes, referenceEncode(snapshot));
        const QJsonObject player = QJsonDocument::fromJson(bytes).object()[u"players"_s].toArray().at(0).toObject();
        const QString created = player[u"createdAt"_s].toString();
        const QString updated = player[u"updatedAt"_s].toString();
        // The seating's date is stored under the key "updatedAt".
        const QString seated = player[u"seatings"_s].toArray().at(0)[u"updatedAt"_s].toString();
        QCOMPARE(created, u"9999-12-31T23:59:59Z"_s);
        QCOMPARE(updated, u"0001-01-01T00:00:00Z"_s);
        QCOMPARE(seated, u"9999-12-31T23:59:59Z"_s);
        // Every written date must parse back as a valid ISO date, which dates outside four-digit
        // years could not.
        for (const QString &text : {created, updated, seated})
            QVERIFY2(QDateTime::fromString(text, Qt::ISODate).isValid(), qPrintable(text));
    }

    // No records at all: empty arrays are written as Qt writes them.
    void emptyExportMatchesQtsWriter()
    {
        ExportJob::Snapshot snapshot;
        snapshot.exportedAt = QDateTime(QDate(2026, 1, 1), QTime(0, 0), QTimeZone::utc());
        // With no players the array is empty, and its bytes must still match Qt's layout for an
        // empty array.
        QCOMPARE(ExportJob::encode(snapshot), referenceEncode(snapshot));
    }
};

QTEST_GUILESS_MAIN(TestExportEncoding)
#include "tst_export_encoding.moc"
