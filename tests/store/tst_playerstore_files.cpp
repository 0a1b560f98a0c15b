/*
 * Exercises PlayerStore against real files in a temporary data folder, covering the four JSON
 * files it reads at construction and writes through its save and flush calls. Each test first
 * writes the files it needs with the helpers below, then builds a store and checks what was
 * loaded, what was logged through LogCapture, and the bytes left on disk afterwards. init clears
 * the folder, settings and analytics before every test, so no file or report carries over from one
 * test to the next. Some tests pass a clock that returns t0, so that time-stamped file names are
 * fixed.
 */
#include "../../bench/BenchPlayers.h"
#include "TestSupport.h"

#include "model/PlayerJson.h"
#include "services/Analytics.h"
#include "store/PlayerStore.h"

#include <QDir>
#include <QJsonDocument>
#include <QTimeZone>

namespace {
// A fixed UTC instant that tests give the store as its clock, so names made from the current time,
// such as the ".unreadable-" suffix, can be compared as exact strings.
const QDateTime t0 = QDateTime(QDate(2026, 3, 1), QTime(10, 0), QTimeZone::utc());

// Builds a minimal record with a fresh random id on every call, so two records never share an id
// by accident; updatedAt starts equal to createdAt.
Player record(const char *name, std::optional<qint64> playerId, QDateTime createdAt)
{
    Player p;
    p.id = QUuid::createUuid();
    p.name = QString::fromUtf8(name);
    p.playerId = playerId;
    p.createdAt = createdAt;
    p.updatedAt = createdAt;
    return p;
}

// Builds a seating whose game type defaults to a value-initialised GameType, so tests that only
// care about the table name and active flag can omit it.
Seating seat(const char *table, bool active, QDateTime when, GameType type = {})
{
    return Seating{type, QString::fromLatin1(table), active, when};
}

// Produces a players file in the compact, reference-seconds form the store writes itself, so a
// load followed by a save can reproduce it exactly.
QByteArray playersFile(const QList<Player> &players)
{
    return QJsonDocument(PlayerJson::toJson(players, PlayerJson::DateForm::referenceSeconds)).toJson(QJsonDocument::Compact);
}

// Parses a players file with the same reader the store uses; a parse failure yields an empty list,
// so comparing it with a non-empty store list then fails the test.
QList<Player> readPlayersFile(const QString &path)
{
    PlayerJson::Reader reader;
    const auto players = reader.players(QJsonDocument::fromJson(TestSupport::readFile(path)).array());
    return players.value_or(QList<Player>{});
}
} // namespace

class TestPlayerStoreFiles : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // The store folder is a subfolder of the temporary directory, so init can remove it whole and
    // firstStart-style tests can check that it gets created.
    QString dataDir() const { return m_dir.filePath(QStringLiteral("Tarnwick")); }
    QString file(const char *name) const { return QDir(dataDir()).filePath(QString::fromLatin1(name)); }

private Q_SLOTS:
    // Runs before every test: the data folder, stored settings and analytics state are reset, so a
    // file, setting or report left by one test cannot change the outcome of the next.
    void init()
    {
        QDir(dataDir()).removeRecursively();
        TestSupport::clearSettings();
        Analytics::resetForTesting();
    }

    void firstStartCreatesTheFolderAndWritesNothing()
    {
        // Three levels that do not exist yet, to check that the constructor creates the whole
        // chain, not just the last folder.
        const QString nested = m_dir.filePath(QStringLiteral("deep/er/Tarnwick"));
        PlayerStore store(nested, [] { return t0; });
        QVERIFY(QFileInfo(nested).isDir());
        // With no files present, construction must only create the folder; any file here would
        // mean defaults were written eagerly.
        QVERIFY(QDir(nested).entryList(QDir::Files).isEmpty());
        QVERIFY(store.players().isEmpty());
        QCOMPARE(store.phraseTagCatalog(), PlayerStore::defaultPhraseTagCatalog());
        QCOMPARE(store.playerTypeCatalog(), PlayerStore::defaultPlayerTypeCatalog());
        QCOMPARE(store.enabledFlagColors(), PlayerStore::defaultEnabledFlagColors());
        QCOMPARE(store.storageURL(), QDir(nested).filePath(QStringLiteral("players.json")));
        QCOMPARE(QFileInfo(store.settingsURL()).fileName(), QStringLiteral("settings.json"));
        QCOMPARE(QFileInfo(store.tableCardOrderURL()).fileName(), QStringLiteral("table-card-order.json"));
        QCOMPARE(QFileInfo(store.tableTitlesURL()).fileName(), QStringLiteral("table-titles.json"));
    }

    void savesAreCompactAtomicAndReadBack()
    {
        // A player with one active seating, so the seatings list also goes through the write and
        // the read back.
        Player p = record("Ann", 3, t0);
        p.seatings = {seat("5", true, t0)};
        TestSupport::writeFile(file("players.json"), playersFile({p}));
        {
            // Scoped so the store is destroyed before the files are inspected below.
            PlayerStore store(dataDir());
            QCOMPARE(store.players().size(), 1);
            QVERIFY(store.players().first() == p);
            store.savePlayers();
            store.saveSettings();
            store.saveTableCardOrder();
            store.saveTableTitles();
        }
        for (const char *name : {"players.json", "settings.json", "table-card-order.json", "table-titles.json"}) {
            const QByteArray bytes = TestSupport::readFile(file(name));
            QVERIFY2(!bytes.isEmpty(), name);
            // Compact output has no newlines and no runs of two spaces; indented JSON from
            // QJsonDocument would contain both.
            QVERIFY2(!bytes.contains('\n') && !bytes.contains("  "), name); // compact
            QVERIFY2(!QJsonDocument::fromJson(bytes).isNull(), name);
        }
        // Only the four files: the temporary file was renamed over the target.
        QCOMPARE(QDir(dataDir()).entryList(QDir::Files | QDir::Hidden).size(), 4);
        // The card order was never set, so it is saved as an empty JSON array.
        QCOMPARE(TestSupport::readFile(file("table-card-order.json")), QByteArray("[]"));
        const QJsonObject settings = QJsonDocument::fromJson(TestSupport::readFile(file("settings.json"))).object();
        // With no settings file present, the saved catalogs are the defaults: six player types and
        // three enabled flag colours.
        QCOMPARE(settings.value(QLatin1String("playerTypeCatalog")).toArray().size(), 6);
        QCOMPARE(settings.value(QLatin1String("enabledFlagColors")).toArray().size(), 3);

        // A second store over the same folder must read the saved players back equal to the
        // original record.
        PlayerStore again(dataDir());
        QVERIFY(again.players() == QList<Player>{p});
    }

    void mergesDuplicatesByPlayerId()
    {
        // This duplicate is created later (10:00) than the canonical record (09:00), so the older
        // record is chosen as canonical even though it comes last in the file.
        Player later = record("Seven", 7, t0);                // 10:00
        later.seatings = {seat("1", true, t0.addSecs(60)), seat("2", false, t0)};
        later.note = QStringLiteral("B");
        later.tags = {PlayerTag::fish, PlayerTag::nit};
        later.phraseTags = QStringList{QStringLiteral("aggro"), QStringLiteral("station")};
        later.colorIndicator = PlayerColor::red;
        later.supersededNames = QStringList{QStringLiteral("Sev")};
        later.stats = PlayerStats{1, 2, 3};
        // Shares playerId 7 with later; the name differs only in case, and the merged record keeps
        // this lower-case name because the duplicate is not marked as manually named.
        Player canonical = record("seven", 7, t0.addSecs(-3600)); // 09:00
        canonical.seatings = {seat("1", false, t0)};
        canonical.note = QStringLiteral("A");
        canonical.tags = {PlayerTag::nit};
        canonical.villainTypes = QStringList{QStringLiteral("\U0001F422")};
        Player other = record("Other", 8, t0);

        // Order in the file is later, other, canonical; after the merge the canonical record keeps
        // its third place, which becomes index 1 once the duplicate is removed.
        TestSupport::writeFile(file("players.json"), playersFile({later, other, canonical}));
        TestSupport::LogCapture log;
        PlayerStore store(dataDir());

        // The merged record keeps the canonical record's place.
        QCOMPARE(store.players().size(), 2);
        QCOMPARE(store.players().at(0).id, other.id);
        const Player &merged = store.players().at(1);
        QCOMPARE(merged.id, canonical.id);
        QCOMPARE(merged.name, QStringLiteral("seven"));
        QCOMPARE(merged.createdAt, canonical.createdAt);
        QCOMPARE(merged.updatedAt, canonical.updatedAt);
        // The later seating at table 1 wins; table 2 is appended.
        QCOMPARE(merged.seatings.size(), 2);
        QCOMPARE(merged.seatings[0], seat("1", true, t0.addSecs(60)));
        QCOMPARE(merged.seatings[1], seat("2", false, t0));
        QCOMPARE(merged.note, QStringLiteral("A\n\nB"));
        // The canonical record's tags come first and the duplicate's new tag is appended; nit,
        // which both records hold, appears once.
        QCOMPARE(merged.tags, (QList<PlayerTag>{PlayerTag::nit, PlayerTag::fish}));
        // Fields the canonical record leaves empty or unset (phrase tags, colour, superseded
        // names, stats) are taken from the duplicate, while villainTypes, set only on the
        // canonical record, is kept.
        QCOMPARE(merged.phraseTags, (QStringList{QStringLiteral("aggro"), QStringLiteral("station")}));
        QCOMPARE(merged.colorIndicator, PlayerColor::red);
        QCOMPARE(merged.supersededNames, QStringList{QStringLiteral("Sev")});
        QCOMPARE(merged.stats, (PlayerStats{1, 2, 3}));
        QCOMPARE(merged.villainTypes, QStringList{QStringLiteral("\U0001F422")});

        // flush completes the pending write of the merged list; the single log line reports one
        // duplicate collapsed, and the file then reads back equal to the in-memory list.
        store.flush();
        QCOMPARE(log.lines, QStringList{QStringLiteral("Merge [playerId]: collapsed 1 duplicate row(s) into canonical profiles")});
        QCOMPARE(readPlayersFile(store.storageURL()), store.players());
    }

    void mergeFoldsNotesAndFlags_data()
    {
        QTest::addColumn<QString>("canonicalNote");
        QTest::addColumn<QString>("duplicateNote");
        QTest::addColumn<QString>("mergedNote");
        // Notes that are equal after trimming are not joined, and the canonical text is kept as it
        // was.
        QTest::newRow("same note with spaces around") << "calls light" << "  calls light \n" << "calls light";
        // Two different non-blank notes are joined in canonical-then-duplicate order, separated by
        // a blank line.
        QTest::newRow("two notes") << "A" << "B" << "A\n\nB";
        // A blank canonical note is replaced by the duplicate's note, untrimmed.
        QTest::newRow("canonical empty") << " \n" << " B " << " B ";
        // A blank duplicate note leaves the canonical note unchanged.
        QTest::newRow("duplicate empty") << "A" << "   " << "A";
    }

    void mergeFoldsNotesAndFlags()
    {
        QFETCH(QString, canonicalNote);
        QFETCH(QString, duplicateNote);
        QFETCH(QString, mergedNote);
        Player canonical = record("a", 1, t0);
        canonical.note = canonicalNote;
        // Both records have the same createdAt, so the tie is broken by file order, and the first
        // record stays canonical.
        Player duplicate = record("A manual", 1, t0); // same time: the earlier in the list is canonical
        duplicate.note = duplicateNote;
        // The duplicate's manual name wins over the canonical automatic name, and the
        // isManuallyNamed flag is carried across with it.
        duplicate.isManuallyNamed = true;
        // An older seating that is active reactivates the canonical one without touching its time.
        canonical.seatings = {seat("9", false, t0)};
        // This seating is ten seconds older than the canonical one, yet because it is active the
        // merged seating at table 9 is active, still stamped with the canonical time t0.
        duplicate.seatings = {seat("9", true, t0.addSecs(-10))};
        TestSupport::writeFile(file("players.json"), playersFile({canonical, duplicate}));

        PlayerStore store(dataDir());
        QCOMPARE(store.players().size(), 1);
        const Player &merged = store.players().first();
        QCOMPARE(merged.id, canonical.id);
        QCOMPARE(merged.note, mergedNote);
        QCOMPARE(merged.name, QStringLiteral("A manual"));
        QCOMPARE(merged.isManuallyNamed, std::optional<bool>(true));
        QCOMPARE(merged.seatings, QList<Seating>{seat("9", true, t0)});
    }

    void noDuplicatesMeansNoWriteAndNoLog()
    {
        // Records c and d have no playerId, so they are never merged even though neither has one;
        // only a and b carry ids, and those differ.
        const QByteArray original = playersFile({record("a", 1, t0), record("b", 2, t0), record("c", std::nullopt, t0), record("d", std::nullopt, t0)});
        TestSupport::writeFile(file("players.json"), original);
        TestSupport::LogCapture log;
        PlayerStore store(dataDir());
        QCOMPARE(store.players().size(), 4);
        QVERIFY(log.lines.isEmpty());
        store.flush();
        // Byte equality proves no save happened: the store writes nothing back when the load found
        // nothing to merge.
        QCOMPARE(TestSupport::readFile(file("players.json")), original);
    }

    // A record seated at table 5, whose title is kept (titles of tables no
    // record sits at are dropped at start-up).
    void seatAtTableFive()
    {
        Player p;
        p.id = QUuid::createUuid();
        p.name = QStringLiteral("Five");
        p.createdAt = p.updatedAt = t0;
        // Inactive seating at table "5" in an NLHE ring game, which matches the title key "NLHE
        // Ring|5" used by the title tests.
        p.seatings.append(Seating{GameType{GameVariant::nlhe, GameMode::ring}, QStringLiteral("5"), false, t0});
        // Written with QJsonDocument's default indented output, so the store must also accept
        // non-compact files.
        TestSupport::writeFile(file("players.json"),
                               QJsonDocument(PlayerJson::toJson(QList<Player>{p}, PlayerJson::DateForm::referenceSeconds)).toJson());
    }

    void titleKeysWithMarkupAreDroppedAndRewritten()
    {
        seatAtTableFive();
        // Only the first key survives: the other two contain markup characters and also name
        // tables that no record sits at.
        TestSupport::writeFile(file("table-titles.json"),
                               R"({"NLHE Ring|5":"Blinds 1/2","PLO Ring|<b>6</b>":"x","NLHE Tournament|7>":"y"})");
        PlayerStore store(dataDir());
        QCOMPARE(store.tableTitles(), (QMap<QString, QString>{{QStringLiteral("NLHE Ring|5"), QStringLiteral("Blinds 1/2")}}));
        store.flush();
        // Dropping entries at load leads to a rewrite, so the file on disk afterwards holds the
        // single kept title.
        QCOMPARE(QJsonDocument::fromJson(TestSupport::readFile(file("table-titles.json"))).object(),
                 (QJsonObject{{QLatin1String("NLHE Ring|5"), QLatin1String("Blinds 1/2")}}));
    }

    // Titles of tables that no record is seated at any more (the sidebar can
    // never show them) are dropped at start-up, so the file does not grow
    // with every table ever seen; those of tables with only inactive
    // seatings stay. Either way of loading does it.
    void titlesOfTablesNoRecordSitsAtAreDropped_data()
    {
        QTest::addColumn<bool>("behind");
        QTest::newRow("at once") << false;
        QTest::newRow("behind") << true;
    }

    void titlesOfTablesNoRecordSitsAtAreDropped()
    {
        QFETCH(bool, behind);
        seatAtTableFive();
        TestSupport::writeFile(file("table-titles.json"),
                               R"({"NLHE Ring|5":"Blinds 1/2","NLHE Ring|6":"Gone","PLO Tournament|5":"Other game"})");
        // The same drop is expected whether the store loads at once or behind; flush is called
        // before checking so that both the loading and the rewrite have finished.
        PlayerStore store(dataDir(), [] { return t0; }, nullptr, PlayerStore::Access::readWrite,
                          behind ? PlayerStore::Loading::behind : PlayerStore::Loading::atOnce);
        store.flush();
        // "NLHE Ring|6" has no seated record, and "PLO Tournament|5" shares the table name but not
        // the game type, so only the exact key "NLHE Ring|5" stays.
        const QMap<QString, QString> kept{{QStringLiteral("NLHE Ring|5"), QStringLiteral("Blinds 1/2")}};
        QCOMPARE(store.tableTitles(), kept);
        QCOMPARE(QJsonDocument::fromJson(TestSupport::readFile(file("table-titles.json"))).object(),
                 (QJsonObject{{QLatin1String("NLHE Ring|5"), QLatin1String("Blinds 1/2")}}));
    }

    void cleanTitlesAreNotRewritten()
    {
        seatAtTableFive();
        // Spaces around the colon make this differ from the store's compact output, so an
        // unchanged file after flush shows that nothing was written.
        const QByteArray original = R"({"NLHE Ring|5" : "Blinds 1/2"})";
        TestSupport::writeFile(file("table-titles.json"), original);
        PlayerStore store(dataDir());
        QCOMPARE(store.tableTitles().size(), 1);
        store.flush();
        QCOMPARE(TestSupport::readFile(file("table-titles.json")), original);
    }

    void settingsFileRules_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("phraseTags");
        QTest::addColumn<QStringList>("colors");
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<bool>("failed");

        // Expected values when the settings file is rejected or a field falls back to its
        // defaults.
        const QStringList defaultTags = PlayerStore::defaultPhraseTagCatalog();
        const QStringList defaultColors = {QStringLiteral("red"), QStringLiteral("yellow"), QStringLiteral("green")};
        QStringList defaultTypes;
        for (const PlayerType &t : PlayerStore::defaultPlayerTypeCatalog())
            defaultTypes.append(t.emoji);

        // An empty phrase tag list is taken as the user's choice and not replaced with the
        // defaults.
        QTest::newRow("empty phrase tags stay empty")
            << QByteArray(R"({"phraseTagCatalog":[],"enabledFlagColors":["blue"]})") << QStringList{} << QStringList{"blue"} << defaultTypes << false;
        // When no listed colour is known, the enabled colours fall back to the defaults rather
        // than becoming empty.
        QTest::newRow("unknown colours only keep the defaults")
            << QByteArray(R"({"phraseTagCatalog":["x"],"enabledFlagColors":["teal","mauve"]})") << QStringList{"x"} << defaultColors << defaultTypes << false;
        // Unknown names are skipped, and the known ones come back as red then pink, not in the
        // order the file lists them.
        QTest::newRow("unknown colours are skipped")
            << QByteArray(R"({"phraseTagCatalog":["x"],"enabledFlagColors":["teal","pink","red"]})") << QStringList{"x"} << QStringList{"red", "pink"} << defaultTypes << false;
        QTest::newRow("empty type catalog is taken")
            << QByteArray(R"({"phraseTagCatalog":["x"],"enabledFlagColors":["red"],"playerTypeCatalog":[]})") << QStringList{"x"} << QStringList{"red"} << QStringList{} << false;
        // Entries that break the catalog rules: tst_playerstore_catalogs.
        QTest::newRow("type catalog is taken as read")
            << QByteArray(R"({"phraseTagCatalog":["x"],"enabledFlagColors":["red"],"playerTypeCatalog":[{"emoji":"🦈"},{"emoji":"🐟"}]})") << QStringList{"x"} << QStringList{"red"} << QStringList{"🦈", "🐟"} << false;
        // A file without enabledFlagColors is rejected as a whole: the phrase tags it does contain
        // are ignored too, all three values are defaults, and one failure line is logged.
        QTest::newRow("missing colours fail as a whole")
            << QByteArray(R"({"phraseTagCatalog":["x"],"playerTypeCatalog":[]})") << defaultTags << defaultColors << defaultTypes << true;
        QTest::newRow("not JSON") << QByteArray("{nope") << defaultTags << defaultColors << defaultTypes << true;
    }

    void settingsFileRules()
    {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, phraseTags);
        QFETCH(QStringList, colors);
        QFETCH(QStringList, types);
        QFETCH(bool, failed);
        TestSupport::writeFile(file("settings.json"), json);
        TestSupport::LogCapture log;
        PlayerStore store(dataDir());
        QCOMPARE(store.phraseTagCatalog(), phraseTags);
        QCOMPARE(store.enabledFlagColorNames(), colors);
        QCOMPARE(store.playerTypeEmojis(), types);
        // Accepted files log nothing; rejected ones log exactly one line with the settings-failure
        // prefix.
        QCOMPARE(log.lines.size(), failed ? 1 : 0);
        if (failed)
            QVERIFY(log.lines.first().startsWith(QLatin1String("Failed to load settings: ")));
    }

    // A corrupt file must never be overwritten: the user's opponents would be lost.
    void unreadablePlayersFileIsKeptAside()
    {
        // Valid JSON start followed by a byte that is not valid UTF-8 and a truncated tail, so the
        // parse fails.
        const QByteArray corrupt = "[{\"id\":\"0F8FAD5B-D9CB-469F-A165-70867728950E\",\"name\":\"Ann\"},\xff truncated";
        TestSupport::writeFile(file("players.json"), corrupt);
        TestSupport::LogCapture log;
        // The clock returns t0, which sets the time stamp in the name the file is moved aside to.
        PlayerStore store(dataDir(), [] { return t0; });
        QVERIFY(store.players().isEmpty());
        QCOMPARE(log.lines.size(), 1);
        QVERIFY(log.lines.first().startsWith(QLatin1String("Failed to load players: ")));
        // Loading alone changes nothing on disk.
        QCOMPARE(TestSupport::readFile(file("players.json")), corrupt);

        // The first save after a failed load moves the corrupt file aside, under the original name
        // plus ".unreadable-" and t0 in compact UTC form, before writing the new file.
        store.savePlayers();
        const QString aside = file("players.json.unreadable-20260301T100000Z");
        store.flush();
        QCOMPARE(TestSupport::readFile(aside), corrupt);
        // The new players file holds the empty list the store was left with after the failed load.
        QCOMPARE(TestSupport::readFile(file("players.json")), QByteArray("[]"));
        QCOMPARE(log.lines.last(), QStringLiteral("Moved unreadable players.json aside to players.json.unreadable-20260301T100000Z"));

        // Later saves replace the new file normally and leave the kept one alone.
        store.savePlayers();
        // Only the first save after the failed load moves a file aside; later saves replace
        // players.json in place, so exactly one kept copy exists.
        QCOMPARE(QDir(dataDir()).entryList({QStringLiteral("players.json.unreadable-*")}, QDir::Files).size(), 1);
        QCOMPARE(TestSupport::readFile(aside), corrupt);
    }

    void everyUnreadableFileIsKeptAside()
    {
        // Lacks enabledFlagColors, so it is unreadable by the rule checked in settingsFileRules.
        TestSupport::writeFile(file("settings.json"), R"({"phraseTagCatalog":["mine"]})");
        // The card order must be a JSON array and the titles a JSON object, so each of these has
        // the wrong top-level type.
        TestSupport::writeFile(file("table-card-order.json"), R"({"not":"a list"})");
        TestSupport::writeFile(file("table-titles.json"), R"(["not an object"])");
        // There is no players.json, so nothing is moved aside for players, and this existing file
        // with the same time-stamped name must come out unchanged.
        TestSupport::writeFile(file("players.json.unreadable-20260301T100000Z"), "older");
        PlayerStore store(dataDir(), [] { return t0; });
        store.saveSettings();
        store.saveTableCardOrder();
        store.saveTableTitles();
        store.flush();
        QCOMPARE(TestSupport::readFile(file("settings.json.unreadable-20260301T100000Z")), QByteArray(R"({"phraseTagCatalog":["mine"]})"));
        QCOMPARE(TestSupport::readFile(file("table-card-order.json.unreadable-20260301T100000Z")), QByteArray(R"({"not":"a list"})"));
        QCOMPARE(TestSupport::readFile(file("table-titles.json.unreadable-20260301T100000Z")), QByteArray(R"(["not an object"])"));
        QCOMPARE(TestSupport::readFile(file("players.json.unreadable-20260301T100000Z")), QByteArray("older"));
    }

    void saveFailuresAreLoggedAndReported()
    {
        TestSupport::setSetting(QLatin1String(Analytics::consentCrashKey), true);
        // Crash reporting starts only with consent and this environment variable set; the variable
        // is removed right after start so it cannot affect other tests.
        qputenv("TARNWICK_CRASH_DSN", "https://key@crash.invalid/1");
        TestSupport::RecordingAnalytics analytics;
        Analytics::startCrashReporting();
        qunsetenv("TARNWICK_CRASH_DSN");

        // A plain file where the data folder should be makes every write
        // fail, even as root.
        const QString notAFolder = m_dir.filePath(QStringLiteral("not-a-folder"));
        // A regular file at the data path means the folder cannot be created and no write under it
        // can succeed.
        TestSupport::writeFile(notAFolder, "x");
        TestSupport::LogCapture log;
        PlayerStore store(notAFolder);
        // Construction may already log and report problems with the folder; those are cleared so
        // that only the four save failures are counted.
        log.lines.clear();
        analytics.reports.clear();
        store.savePlayers();
        store.saveTableCardOrder();
        store.saveTableTitles();
        store.saveSettings();
        store.flush();
        // One line per failed save, in the same order as the save calls above.
        QCOMPARE(log.lines.size(), 4);
        QVERIFY(log.lines[0].startsWith(QLatin1String("Failed to save players: ")));
        QVERIFY(log.lines[1].startsWith(QLatin1String("Failed to save table card order: ")));
        QVERIFY(log.lines[2].startsWith(QLatin1String("Failed to save table titles: ")));
        QVERIFY(log.lines[3].startsWith(QLatin1String("Failed to save settings: ")));
        // Only the players file is worth a crash report.
        QCOMPARE(analytics.reports.size(), 1);
        QCOMPARE(analytics.reports.first().tags.value(QStringLiteral("category")), QStringLiteral("playerStore.save"));
    }

    void loadFailureIsReportedWithConsent()
    {
        TestSupport::setSetting(QLatin1String(Analytics::consentCrashKey), true);
        qputenv("TARNWICK_CRASH_DSN", "https://key@crash.invalid/1");
        TestSupport::RecordingAnalytics analytics;
        Analytics::startCrashReporting();
        qunsetenv("TARNWICK_CRASH_DSN");

        // Valid JSON but an object, not an array of players, so loading fails.
        TestSupport::writeFile(file("players.json"), "{}");
        TestSupport::LogCapture log;
        PlayerStore store(dataDir());
        QCOMPARE(analytics.reports.size(), 1);
        QCOMPARE(analytics.reports.first().tags.value(QStringLiteral("category")), QStringLiteral("playerStore.load"));
        // The report text is the log line without its "Failed to load players: " prefix, so both
        // carry the same reason.
        QCOMPARE(QStringLiteral("Failed to load players: ") + analytics.reports.first().text, log.lines.first());
    }

    // The fixed log lines of a start with every file damaged.
    // Records sharing an id get ids of their own at load, so that the merge
    // (which removes by id) keeps the merged record.
    void sharedIdsAreMadeUnique()
    {
        Player first;
        first.id = QUuid::fromString(QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"));
        first.name = QStringLiteral("Ann");
        first.playerId = 7;
        first.note = QStringLiteral("first");
        first.createdAt = t0.addDays(-2);
        first.updatedAt = first.createdAt;
        // second and third copy first's id; second also shares playerId 7, while third has no
        // playerId and so cannot be merged.
        Player second = first;
        second.note = QStringLiteral("second");
        second.createdAt = t0.addDays(-1);
        Player third = first;
        third.name = QStringLiteral("Cy");
        third.playerId.reset();
        // Written as a compact players file from records that break the unique-id rule, which only
        // a hand-made or damaged file would contain.
        TestSupport::writeFile(file("players.json"), PlayerJson::compactPlayersFile({first, second, third}));
        TestSupport::LogCapture log;
        PlayerStore store(dataDir(), [] { return t0; });
        // second and third each get a new id, then second merges into first by playerId, leaving
        // first, which keeps the older createdAt, and Cy.
        QCOMPARE(store.players().size(), 2);
        QCOMPARE(store.players().at(0).id, first.id);
        QCOMPARE(store.players().at(0).note, QStringLiteral("first\n\nsecond"));
        QCOMPARE(store.players().at(1).name, QStringLiteral("Cy"));
        QVERIFY(store.players().at(1).id != first.id);
        QCOMPARE(log.lines.size(), 3); // two new ids, one merge
        QVERIFY(log.lines.first().startsWith(QLatin1String("Load: 'Ann' shares id 0F8FAD5B-D9CB-469F-A165-70867728950E")));
        QVERIFY(store.flush());
        QCOMPARE(readPlayersFile(store.storageURL()), store.players());
    }

    // A file the program wrote, loaded and saved again, is the same to the
    // byte.
    void ownFileRoundTripsByteForByte()
    {
        // A large generated list, so byte-exact round trips are checked across many records and
        // not just one.
        QList<Player> players = BenchPlayers::make({3000, 0, 0, nullptr, 100, 5});
        // Non-ASCII text, quotes and a character outside the Basic Multilingual Plane check that
        // the writer reproduces the same escaping and encoding it reads.
        players[0].name = QStringLiteral("Zo\u00eb \"Q\" \U0001F600");
        // Sets optional fields that the generated records leave unset, so their serialised form is
        // covered as well.
        players[1].isManuallyNamed = true;
        players[1].supersededNames = QStringList{QStringLiteral("Old")};
        const QByteArray written = PlayerJson::compactPlayersFile(players);
        TestSupport::writeFile(file("players.json"), written);
        PlayerStore store(dataDir(), [] { return t0; });
        QCOMPARE(store.players().size(), 3000);
        store.savePlayers();
        QVERIFY(store.flush());
        // Equal bytes mean that key order, date form and escaping all survive a load and a save
        // unchanged.
        QCOMPARE(TestSupport::readFile(file("players.json")), written);
    }

    void startupLogLinesMatchTheGoldenFile()
    {
        // Each file is damaged in its own way: a player with only an id, a non-string card order
        // entry, a non-string title value, and settings without a phrase tag list.
        TestSupport::writeFile(file("players.json"), R"([{"id":"0F8FAD5B-D9CB-469F-A165-70867728950E"}])");
        TestSupport::writeFile(file("table-card-order.json"), R"(["NLHE Ring|1",2])");
        TestSupport::writeFile(file("table-titles.json"), R"({"NLHE Ring|1":3})");
        TestSupport::writeFile(file("settings.json"), R"({"enabledFlagColors":["red"]})");
        TestSupport::LogCapture log;
        PlayerStore store(dataDir());
        const QString goldenPath = QFINDTESTDATA("golden/startup-damaged-files.log");
        QVERIFY(!goldenPath.isEmpty());
        // Lines are joined with newlines plus a final newline, matching the layout of the golden
        // file.
        const QString actual = log.lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
        const QString expected = QString::fromUtf8(TestSupport::readFile(goldenPath));
        if (actual != expected) {
            // On a mismatch the actual output is written beside the golden file with a ".fail"
            // suffix, so the two can be compared with diff before the test fails.
            TestSupport::writeFile(goldenPath + QStringLiteral(".fail"), actual.toUtf8());
            QFAIL(qPrintable(QStringLiteral("log differs from %1; see %1.fail (diff -u)").arg(goldenPath)));
        }
    }
};

TARNWICK_TEST_MAIN(TestPlayerStoreFiles)
#include "tst_playerstore_files.moc"
