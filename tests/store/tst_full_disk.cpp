// Files written while the disk is full: the old file stays whole, the failure
// is logged with its reason and the write is tried again once there is room.
#include "FullFolder.h"
#include "StoreFixture.h"
#include "services/TelemetryDeckClient.h"

using namespace Qt::StringLiterals;

namespace {
enum class Written { titles, cardOrder, settings, players, exportFile, analyticsQueue };

QJsonDocument parsed(const QString &path)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(TestSupport::readFile(path), &error);
    return error.error == QJsonParseError::NoError ? document : QJsonDocument();
}
} // namespace

class TestFullDisk : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void failedWriteKeepsTheFile_data();
    void failedWriteKeepsTheFile();
};

void TestFullDisk::failedWriteKeepsTheFile_data()
{
    QTest::addColumn<FullFolder::Kind>("kind");
    QTest::addColumn<Written>("written");
    QTest::addColumn<QString>("file");
    const QList<std::pair<const char *, FullFolder::Kind>> kinds{{"tmpfs", FullFolder::Kind::tmpfs},
                                                                 {"file size limit", FullFolder::Kind::fileSizeLimit}};
    const QList<std::tuple<const char *, Written, QString>> files{
        {"titles", Written::titles, u"table-titles.json"_s},
        {"card order", Written::cardOrder, u"table-card-order.json"_s},
        {"settings", Written::settings, u"settings.json"_s},
        {"players", Written::players, u"players.json"_s},
        {"export over a file", Written::exportFile, u"backup.json"_s},
        {"analytics queue", Written::analyticsQueue, u"analytics-queue.json"_s},
    };
    for (const auto &[kindName, kind] : kinds)
        for (const auto &[fileName, written, file] : files)
            QTest::addRow("%s, %s", kindName, fileName) << kind << written << file;
}

// Each file is written once with room, then changed on a full disk: the
// change is refused with the system's reason and the first content stays,
// whole and readable. With room again, the change is written.
void TestFullDisk::failedWriteKeepsTheFile()
{
    QFETCH(FullFolder::Kind, kind);
    QFETCH(Written, written);
    QFETCH(QString, file);
    FullFolder folder(kind);
    if (const QString why = folder.setUp(); !why.isEmpty())
        QSKIP(qPrintable(why));
    const QString path = folder.filePath(file);
    TestSupport::LogCapture log;

    QDateTime time(QDate(2025, 1, 31), QTime(14, 2, 11), QTimeZone::utc());
    const Player regular = makePlayer(u"Regular#7"_s, {u"NLHE Ring|1"_s, u"NLHE Ring|2"_s}, time);
    TestSupport::writeFile(folder.filePath(u"players.json"_s),
                           QJsonDocument(PlayerJson::toJson(QList<Player>{regular}, PlayerJson::DateForm::referenceSeconds)).toJson());
    PlayerStore store(folder.path(), [&time] { return time; });
    TelemetryDeckClient::Settings settings;
    settings.endpoint = QUrl(u"http://127.0.0.1:9/"_s);
    settings.queueFile = folder.filePath(u"analytics-queue.json"_s);
    settings.consented = [] { return true; };
    settings.sendInterval = std::chrono::hours(1);
    TelemetryDeckClient analytics(settings);
    analytics.start(u"app"_s);

    // Change number `step`; false when its write failed (the analytics
    // client says so in its log only).
    const auto change = [&](int step) {
        switch (written) {
        case Written::titles:
            store.updateTableTitles({{u"NLHE Ring|%1"_s.arg(step), u"Blinds %1/%2"_s.arg(step).arg(2 * step)}});
            break;
        case Written::cardOrder:
            store.moveTableCard(step % 2 ? u"NLHE Ring|2"_s : u"NLHE Ring|1"_s,
                                step % 2 ? u"NLHE Ring|1"_s : u"NLHE Ring|2"_s);
            break;
        case Written::settings:
            store.addPhraseTag(u"tag %1"_s.arg(step));
            break;
        case Written::players: {
            Player edited = store.players().first();
            edited.note = u"note %1"_s.arg(step);
            store.updatePlayer(edited);
            break;
        }
        case Written::exportFile:
            return store.exportData(path);
        case Written::analyticsQueue:
            analytics.send(u"Step%1"_s.arg(step), {});
            return true;
        }
        return store.flush();
    };
    QVERIFY(change(1));
    const QByteArray first = TestSupport::readFile(path);
    QVERIFY2(!parsed(path).isNull(), first.constData());

    folder.fill();
    const bool ok = change(2);
    if (written != Written::analyticsQueue)
        QVERIFY(!ok);
    const QByteArray kept = TestSupport::readFile(path);
    folder.makeRoom();
    QCOMPARE(kept, first);
    QVERIFY(!parsed(path).isNull());
    if (written == Written::exportFile)
        return; // the export's caller is told; nothing is retried
    const QString failure = log.lines.join(u'\n');
    QVERIFY2(failure.contains(u"Failed to save"_s) && failure.contains(folder.reason()), qPrintable(failure));

    // With room again the waiting write goes through; the queue file at the
    // next change, the store's at once.
    if (written == Written::analyticsQueue)
        change(3);
    QVERIFY(store.flush());
    QVERIFY(TestSupport::readFile(path) != first);
    QVERIFY(!parsed(path).isNull());
}

TARNWICK_TEST_MAIN(TestFullDisk)
#include "tst_full_disk.moc"
