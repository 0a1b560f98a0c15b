/*
 * Tests PlayerStore's catalogs (player-type emojis, phrase tags and flag colours), name search,
 * reordering of catalog entries, and export, each on a fresh StoreFixture over a temporary folder
 * with a clock the test controls. Each test changes the store through its public calls, then
 * checks the in-memory lists, the signals caught by QSignalSpy, and the files present after flush.
 * Removing or renaming a phrase tag reaches the records in slices run from the event loop.
 * setSweepSlice shrinks the slice so that a few records already take that path. The tests pin down
 * what an edit, a merge, an undo, a re-add, a crash or a shutdown does while such a sweep is under
 * way.
 */
#include "StoreFixture.h"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QThread>

using namespace Qt::StringLiterals;

namespace {
// Keeps list order, so comparisons check order as well as membership.
QStringList names(const QList<Player> &players)
{
    QStringList out;
    for (const Player &p : players)
        out.append(p.name);
    return out;
}

// Flushes first when a store is open, so the file reflects every change made so far. A missing or
// unparsable file yields an empty object.
QJsonObject settingsFile(const StoreFixture &f)
{
    if (f.store)
        f.store->flush();
    return QJsonDocument::fromJson(TestSupport::readFile(f.dir.filePath(u"settings.json"_s))).object();
}

// True when every object in the text lists its keys in ascending order.
bool keysSortedInText(const QByteArray &json)
{
    // Indented output puts one member per line: compare keys at equal depth.
    QList<QStringList> stack{{}};
    // Keeps one key list per open object or array. Each key is compared only with the previous key
    // at the same depth, so a nested object starts fresh.
    for (const QByteArray &raw : json.split('\n')) {
        const QByteArray line = raw.trimmed();
        // A closing bracket ends the current level. The bottom level is never popped, so stray
        // closers cannot empty the stack.
        if (line.startsWith('}') || line.startsWith(']')) {
            if (stack.size() > 1)
                stack.removeLast();
            continue;
        }
        if (line.startsWith('"')) {
            // A key runs up to the quote, colon and space that indented output writes; a line
            // without that, such as a plain string in an array, holds no key. For example, the key
            // in "name": "Beta", is name.
            const qsizetype end = line.indexOf("\": ");
            if (end > 0) {
                const QString key = QString::fromUtf8(line.mid(1, end - 1));
                // An equal or smaller key at the same depth fails: "players" followed by
                // "appVersion" returns false.
                if (!stack.last().isEmpty() && stack.last().last() >= key)
                    return false;
                stack.last().append(key);
            }
        }
        // A line ending in an opening bracket, whether bare or after a key, opens a new level. Its
        // own key has already been recorded at the outer level.
        if (line.endsWith('{') || line.endsWith('['))
            stack.append(QStringList{});
    }
    return true;
}
} // namespace

// Slots are declared here and defined below. Each _data slot feeds rows to the test slot of the
// same name.
class TestPlayerStoreCatalogs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void playerTypes();
    void removePlayerTypeKeepsRecords();
    void phraseTags_data();
    void phraseTags();
    void phraseTagLimits();
    void removePhraseTagStripsRecords();
    void removePhraseTagGoesOnFromTheEventLoop();
    void phraseTagAddedBackIsNotStripped();
    void mergeDuringTagRemovalKeepsTheTagOut();
    void phraseTagUseIsCountedSliceBySlice();
    void removedPhraseTagComesBackOnUndo();
    void renamedPhraseTagStaysOnEveryRecord();
    void renamePhraseTagFollowsTheAddRules_data();
    void renamePhraseTagFollowsTheAddRules();
    void tagRemovalIsSafeAcrossACrash();
    void tagRemovalIsWrittenAtExit();
    void settingsFileHoldsTheCatalogRules();
    void emptyTagCatalogStaysEmpty();
    void flagColors();
    void orderedEnabledFlagColors();
    void search_data();
    void search();
    void exportContent();
    void exportErrorGoesToCaller();
    void moveToOffset_data();
    void moveToOffset();
    void moveSavesAndSignals();
    void startExportRunsOffTheMainThread();
    void startExportFailureIsReported();
};

// The test relies on the default type catalog holding six entries, so the first add is refused.
// Removing index 5 before index 4 keeps the second index pointing at the original entry, which
// frees two places.
void TestPlayerStoreCatalogs::playerTypes()
{
    StoreFixture f;
    PlayerStore &store = f.open();
    QSignalSpy changed(&store, &PlayerStore::playerTypeCatalogChanged);
    // The default catalog is full.
    QVERIFY(!store.addPlayerType(u"🐙"_s));
    store.removePlayerType(5);
    store.removePlayerType(4);
    QCOMPARE(changed.size(), 2);
    // Refused in turn: two emojis, plain letters, blank text, and an emoji already in the catalog.
    QVERIFY(!store.addPlayerType(u"🐙🐙"_s));
    QVERIFY(!store.addPlayerType(u"ab"_s));
    QVERIFY(!store.addPlayerType(u"  "_s));
    QVERIFY(!store.addPlayerType(u"🐢"_s));
    // Surrounding spaces and the newline are trimmed before checking, so this adds the single
    // emoji.
    QVERIFY(store.addPlayerType(u"  🐙\n"_s));
    // A composed emoji is one character.
    QVERIFY(store.addPlayerType(u"👨‍👩‍👧"_s));
    // Refused once the catalog is back to six entries.
    QVERIFY(!store.addPlayerType(u"🇫🇷"_s));
    QCOMPARE(store.playerTypeEmojis(),
             (QStringList{u"🐢"_s, u"🐟"_s, u"🦈"_s, u"🐋"_s, u"🐙"_s, u"👨‍👩‍👧"_s}));
    // Four signals: two removals and two successful adds. Refused adds emit nothing.
    QCOMPARE(changed.size(), 4);
    const QJsonArray saved = settingsFile(f)[u"playerTypeCatalog"_s].toArray();
    QCOMPARE(saved.size(), 6);
    // Saved as objects with an emoji field, in catalog order, so the trimmed addition sits at
    // index 4.
    QCOMPARE(saved.at(4).toObject()[u"emoji"_s].toString(), u"🐙"_s);

    // Out of range: ignored, nothing written.
    QFile::remove(f.dir.filePath(u"settings.json"_s));
    store.removePlayerType(6);
    store.removePlayerType(-1);
    store.flush();
    // No settings file reappears after flush, which shows neither out-of-range index changed
    // anything.
    QVERIFY(!QFile::exists(f.dir.filePath(u"settings.json"_s)));
}

// Removing a type from the catalog leaves records that carry it untouched.
void TestPlayerStoreCatalogs::removePlayerTypeKeepsRecords()
{
    StoreFixture f;
    Player p = makePlayer(u"Nit"_s, {}, f.time);
    p.villainTypes = QStringList{u"🐢"_s};
    PlayerStore &store = f.openWith({p});
    store.removePlayerType(0);
    QCOMPARE(store.players().first().villainTypes, p.villainTypes);
}

// Runs of white space collapse to one space and the ends are trimmed before the 16-character limit
// is checked. For example, "abcdefgh" followed by five spaces and "ijklmno" shrinks to 16
// characters and passes.
void TestPlayerStoreCatalogs::phraseTags_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("stored");

    QTest::newRow("white space normalised") << u"  Tilt   Prone  "_s << true << u"Tilt Prone"_s;
    QTest::newRow("line breaks and tabs") << u"\tlimps\n\nlate "_s << true << u"limps late"_s;
    QTest::newRow("16 characters") << u"abcdefghijklmnop"_s << true << u"abcdefghijklmnop"_s;
    QTest::newRow("17 characters") << u"abcdefghijklmnopq"_s << false << QString();
    QTest::newRow("16 after squeezing spaces") << u"abcdefgh     ijklmno"_s << true << u"abcdefgh ijklmno"_s;
    // Sixteen emoji are accepted. Each counts as one character although it takes two UTF-16 units.
    QTest::newRow("emoji count once") << u"🐟🐟🐟🐟🐟🐟🐟🐟🐟🐟🐟🐟🐟🐟🐟🐟"_s << true
                                     << u"🐟🐟🐟🐟🐟🐟🐟🐟🐟🐟🐟🐟🐟🐟🐟🐟"_s;
    QTest::newRow("empty") << u" \n "_s << false << QString();
    // Refused because a tag in the default catalog matches when case is ignored.
    QTest::newRow("existing, other case") << u"AGGRO"_s << false << QString();
}

// Each row starts from the default catalog. An accepted tag is appended at the end, and
// settings.json exists after flush only when something was accepted.
void TestPlayerStoreCatalogs::phraseTags()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(QString, stored);
    StoreFixture f;
    PlayerStore &store = f.open();
    const QStringList before = store.phraseTagCatalog();
    QCOMPARE(store.addPhraseTag(text), accepted);
    QCOMPARE(store.phraseTagCatalog(), accepted ? before + QStringList{stored} : before);
    store.flush();
    QCOMPARE(QFile::exists(f.dir.filePath(u"settings.json"_s)), accepted);
}

// Duplicates are found after normalising case and spacing. The default five tags plus three adds
// reach the cap of eight, so the fourth add is refused and the file holds eight.
void TestPlayerStoreCatalogs::phraseTagLimits()
{
    StoreFixture f;
    PlayerStore &store = f.open();
    QVERIFY(store.addPhraseTag(u"  Tilt   Prone  "_s));
    QVERIFY(!store.addPhraseTag(u"tilt prone"_s));
    QVERIFY(store.addPhraseTag(u"seven"_s));
    QVERIFY(store.addPhraseTag(u"eight"_s));
    QCOMPARE(store.phraseTagCatalog().size(), 8);
    QVERIFY(!store.addPhraseTag(u"nine"_s));
    QCOMPARE(settingsFile(f)[u"phraseTagCatalog"_s].toArray().size(), 8);
}

void TestPlayerStoreCatalogs::removePhraseTagStripsRecords()
{
    StoreFixture f;
    Player withTag = makePlayer(u"A"_s, {}, f.time);
    // A holds the tag twice. B carries it only through the legacy tags field. C holds a copy in
    // different case.
    withTag.phraseTags = QStringList{u"bluffs"_s, u"aggro"_s, u"bluffs"_s};
    Player legacy = makePlayer(u"B"_s, {}, f.time);
    legacy.tags = {PlayerTag::bluffs};
    Player other = makePlayer(u"C"_s, {}, f.time);
    other.phraseTags = QStringList{u"Bluffs"_s};
    PlayerStore &store = f.openWith({withTag, legacy, other});
    f.advance(60'000);
    store.removePhraseTag(3);
    QVERIFY(!store.phraseTagCatalog().contains(u"bluffs"_s));
    // Every copy leaves A, and its updatedAt stays at the time before the clock moved on a minute,
    // so stripping a tag is not recorded as an edit.
    QCOMPARE(store.players().at(0).phraseTags, QStringList{u"aggro"_s});
    QCOMPARE(store.players().at(0).updatedAt, f.time.addSecs(-60));
    // The legacy field is not stripped: B still shows the tag through effectivePhraseTags.
    QCOMPARE(store.players().at(1).effectivePhraseTags(), QStringList{u"bluffs"_s});
    // Matching is exact, so C's capitalised copy stays.
    QCOMPARE(store.players().at(2).phraseTags, QStringList{u"Bluffs"_s});
    QCOMPARE(f.savedPlayers(), store.players());

    // No record carries the tag: only the settings are written.
    QFile::remove(f.playersPath());
    QCOMPARE(store.phraseTagCatalog().at(2), u"station"_s);
    store.removePhraseTag(2);
    store.flush();
    // players.json stays absent because no record changed; only settings.json is written.
    QVERIFY(!QFile::exists(f.playersPath()));
    QVERIFY(!settingsFile(f)[u"phraseTagCatalog"_s].toArray().contains(u"station"_s));
}

// A tag on more records than one slice visits: the call strips the first
// slice, the event loop the rest, and the file is written once, whole.
void TestPlayerStoreCatalogs::removePhraseTagGoesOnFromTheEventLoop()
{
    StoreFixture f;
    QList<Player> players;
    // Seven records, six of which carry aggro (P3 has none). With a slice of two, the first call
    // cannot reach them all.
    for (int i = 0; i < 7; ++i) {
        players.append(makePlayer(u"P%1"_s.arg(i), {}, f.time));
        if (i != 3)
            players.last().phraseTags = QStringList{u"aggro"_s, u"station"_s};
    }
    PlayerStore &store = f.openWith(players);
    store.flush();
    const QByteArray before = TestSupport::readFile(f.playersPath());
    store.setSweepSlice(2);
    QSignalSpy updated(&store, &PlayerStore::playerUpdated);
    QSignalSpy changed(&store, &PlayerStore::playersChanged);

    store.removePhraseTag(0);
    // The call returns with the sweep still running. P0 has lost aggro, P6 still has it, and
    // playersChanged has not been emitted.
    QVERIFY(store.sweeping());
    QCOMPARE(store.players().at(0).phraseTags, QStringList{u"station"_s});
    QCOMPARE(store.players().at(6).phraseTags, (QStringList{u"aggro"_s, u"station"_s}));
    QCOMPARE(changed.size(), 0);
    // An edit of a record the change has not reached yet keeps its note and
    // still loses the tag.
    Player edited = store.players().at(5);
    edited.note = u"limps"_s;
    store.updatePlayer(edited);
    changed.clear();
    // The file still holds the bytes from before the removal: neither the sweep nor the edit has
    // written players.json yet.
    QCOMPARE(TestSupport::readFile(f.playersPath()), before);

    QTRY_VERIFY(!store.sweeping());
    // playerUpdated fires once for the edit and once for each of the six stripped records.
    // playersChanged fires once, at the end.
    QCOMPARE(updated.size(), 1 + 6);
    QCOMPARE(changed.size(), 1);
    for (const Player &player : store.players())
        QVERIFY(!player.effectivePhraseTags().contains(u"aggro"_s));
    QCOMPARE(store.players().at(5).note, u"limps"_s);
    QCOMPARE(f.savedPlayers(), store.players());
}

// Removing a tag and giving it again before the records lost it: the
// records lose the old tag at once, and the new one stays.
void TestPlayerStoreCatalogs::phraseTagAddedBackIsNotStripped()
{
    StoreFixture f;
    QList<Player> players;
    for (int i = 0; i < 5; ++i) {
        players.append(makePlayer(u"P%1"_s.arg(i), {}, f.time));
        players.last().phraseTags = QStringList{u"aggro"_s};
    }
    PlayerStore &store = f.openWith(players);
    store.setSweepSlice(1);
    // With a slice of one and five tagged records, the sweep is still running after the first
    // record.
    store.removePhraseTag(0);
    QVERIFY(store.sweeping());
    // Adding the tag back completes the pending removal at once: the sweep stops and every record
    // is already without the old tag.
    QVERIFY(store.addPhraseTag(u"aggro"_s));
    QVERIFY(!store.sweeping());
    for (const Player &player : store.players())
        QCOMPARE(player.phraseTags, QStringList{});
    Player tagged = store.players().at(4);
    tagged.phraseTags = QStringList{u"aggro"_s};
    // A record given the new tag afterwards keeps it, both in memory and on disk, after the event
    // loop has run, so no leftover sweep step strips it.
    store.updatePlayer(tagged);
    QCoreApplication::processEvents();
    QCOMPARE(store.players().at(4).phraseTags, QStringList{u"aggro"_s});
    QCOMPARE(f.savedPlayers().at(4).phraseTags, QStringList{u"aggro"_s});
}

// Two records become one while a tag is being removed: the record kept was
// already passed, the duplicate merged into it not yet reached. The tag must
// not come back with the duplicate.
void TestPlayerStoreCatalogs::mergeDuringTagRemovalKeepsTheTagOut()
{
    StoreFixture f;
    QList<Player> players;
    for (int i = 0; i < 5; ++i) {
        // Creation times one second apart make P0 the oldest, so it is the record kept when merged
        // with P4, which has player ID 7.
        players.append(makePlayer(u"P%1"_s.arg(i), {}, f.time.addSecs(i)));
        players.last().phraseTags = QStringList{u"aggro"_s};
    }
    players.last().playerId = 7;
    PlayerStore &store = f.openWith(players);
    store.setSweepSlice(1);
    store.removePhraseTag(0);
    QVERIFY(store.sweeping());
    Player first = store.players().at(0);
    // The first slice has already passed P0. Giving it ID 7 makes it a duplicate of P4, which
    // still carries aggro.
    first.playerId = 7;
    store.updatePlayer(first);
    store.mergeDuplicatePlayers();
    // Five records become four, with P0 still first and carrying ID 7.
    QCOMPARE(store.playerCount(), 4);
    QCOMPARE(store.players().at(0).playerId, std::optional<qint64>(7));
    QTRY_VERIFY(!store.sweeping());
    for (const Player &player : store.players())
        QVERIFY2(!player.effectivePhraseTags().contains(u"aggro"_s), qPrintable(player.name));
    QCOMPARE(f.savedPlayers(), store.players());
}

// The count a removal asks with: the records carrying the tag, counted a
// slice at a time from the event loop, after a change still under way.
void TestPlayerStoreCatalogs::phraseTagUseIsCountedSliceBySlice()
{
    StoreFixture f;
    QList<Player> players;
    for (int i = 0; i < 7; ++i) {
        players.append(makePlayer(u"P%1"_s.arg(i), {}, f.time));
        // The odd indices 1, 3 and 5 carry aggro, three of seven records. Every record carries
        // station.
        players.last().phraseTags = i % 2 ? QStringList{u"aggro"_s, u"station"_s} : QStringList{u"station"_s};
    }
    PlayerStore &store = f.openWith(players);
    store.setSweepSlice(2);
    QSignalSpy counted(&store, &PlayerStore::phraseTagUseCounted);
    store.countPhraseTagUse(u"aggro"_s);
    QVERIFY(store.sweeping());
    // The count never arrives synchronously; phraseTagUseCounted is emitted later from the event
    // loop.
    QCOMPARE(counted.size(), 0);
    QTRY_COMPARE(counted.size(), 1);
    QCOMPARE(counted.first().at(0).toString(), u"aggro"_s);
    QCOMPARE(counted.first().at(1).toInt(), 3);

    // Counted after a removal under way: no record carries it any more.
    counted.clear();
    // Starts removing station. The count requested straight after reports zero, so counting takes
    // the removal under way into account.
    store.removePhraseTag(int(store.phraseTagCatalog().indexOf(u"station"_s)));
    store.countPhraseTagUse(u"station"_s);
    QTRY_COMPARE(counted.size(), 1);
    QCOMPARE(counted.first().at(1).toInt(), 0);
}

// Undo puts the tag back at its place in the catalog and in each record's
// tags, also when the removal was still under way, and only once.
void TestPlayerStoreCatalogs::removedPhraseTagComesBackOnUndo()
{
    StoreFixture f;
    QList<Player> players;
    for (int i = 0; i < 7; ++i) {
        players.append(makePlayer(u"P%1"_s.arg(i), {}, f.time));
        if (i != 3)
            players.last().phraseTags = i % 2 ? QStringList{u"station"_s, u"aggro"_s} : QStringList{u"aggro"_s, u"station"_s};
    }
    PlayerStore &store = f.openWith(players);
    const QList<Player> before = store.players();
    const QStringList catalog = store.phraseTagCatalog();
    store.setSweepSlice(2);
    // Nothing has been removed yet, so there is nothing to undo.
    QVERIFY(!store.undoPhraseTagRemoval());

    store.removePhraseTag(0);
    QCOMPARE(store.undoablePhraseTag(), u"aggro"_s);
    QVERIFY(store.sweeping());
    // Undo mid-sweep restores the catalog order and clears the undoable tag. Once the sweep ends,
    // every record's tags equal the originals, on disk too.
    QVERIFY(store.undoPhraseTagRemoval());
    QCOMPARE(store.phraseTagCatalog(), catalog);
    QCOMPARE(store.undoablePhraseTag(), QString());
    QTRY_VERIFY(!store.sweeping());
    for (qsizetype i = 0; i < before.size(); ++i)
        QCOMPARE(store.players().at(i).phraseTags, before.at(i).phraseTags);
    QCOMPARE(f.savedPlayers(), store.players());
    QVERIFY(!store.undoPhraseTagRemoval());

    // A tag given again by hand is not given twice.
    store.removePhraseTag(0);
    QTRY_VERIFY(!store.sweeping());
    // Re-adding the tag by hand, in different case, clears the pending undo, so undo cannot add a
    // second copy.
    QVERIFY(store.addPhraseTag(u"Aggro"_s));
    QVERIFY(!store.undoPhraseTagRemoval());
    QCOMPARE(store.phraseTagCatalog().count(u"Aggro"_s), 1);
    QVERIFY(!store.phraseTagCatalog().contains(u"aggro"_s));
}

// Renaming keeps the tag on every record that carries it, at its place,
// without touching the records' dates; a large store is changed slice by
// slice from the event loop.
void TestPlayerStoreCatalogs::renamedPhraseTagStaysOnEveryRecord()
{
    StoreFixture f;
    QList<Player> players;
    for (int i = 0; i < 7; ++i) {
        players.append(makePlayer(u"P%1"_s.arg(i), {}, f.time));
        // Six records carry aggro between two other tags; P3 has none.
        if (i != 3)
            players.last().phraseTags = QStringList{u"station"_s, u"aggro"_s, u"nit"_s};
    }
    PlayerStore &store = f.openWith(players);
    store.setSweepSlice(2);
    f.advance(60'000);
    const int at = int(store.phraseTagCatalog().indexOf(u"aggro"_s));
    // The new name is normalised as an added tag would be: trimmed, with inner spaces squeezed.
    QVERIFY(store.renamePhraseTag(at, u"  very   aggro "_s));
    QCOMPARE(store.phraseTagCatalog().at(at), u"very aggro"_s);
    QVERIFY(store.sweeping());
    QTRY_VERIFY(!store.sweeping());
    for (qsizetype i = 0; i < store.players().size(); ++i) {
        const Player &player = store.players().at(i);
        if (i == 3)
            QCOMPARE(player.phraseTags, players.at(3).phraseTags);
        else
            QCOMPARE(player.phraseTags, (QStringList{u"station"_s, u"very aggro"_s, u"nit"_s}));
        // Every record's updatedAt stays a minute behind the advanced clock, so a rename is not an
        // edit.
        QCOMPARE(player.updatedAt, f.time.addSecs(-60));
    }
    QCOMPARE(f.savedPlayers(), store.players());
    QVERIFY(settingsFile(f)[u"phraseTagCatalog"_s].toArray().contains(u"very aggro"_s));
}

// Renaming aggro is refused for another tag's name in any case, for blank text, for 17 characters,
// or for the unchanged name. It is allowed for 16 characters or for a change of case alone.
void TestPlayerStoreCatalogs::renamePhraseTagFollowsTheAddRules_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("renamed");
    QTest::newRow("another tag") << u"Station"_s << false;
    QTest::newRow("empty") << u"   "_s << false;
    QTest::newRow("17 characters") << u"abcdefghijklmnopq"_s << false;
    QTest::newRow("16 characters") << u"abcdefghijklmnop"_s << true;
    QTest::newRow("the same") << u"aggro"_s << false;
    QTest::newRow("its own capitals") << u"Aggro"_s << true;
}

// On refusal, both the catalog entry and the record keep aggro. The catalog size never changes
// either way.
void TestPlayerStoreCatalogs::renamePhraseTagFollowsTheAddRules()
{
    QFETCH(QString, text);
    QFETCH(bool, renamed);
    StoreFixture f;
    Player tagged = makePlayer(u"A"_s, {}, f.time);
    tagged.phraseTags = QStringList{u"aggro"_s};
    PlayerStore &store = f.openWith({tagged});
    const QStringList catalog = store.phraseTagCatalog();
    const int at = int(catalog.indexOf(u"aggro"_s));
    QCOMPARE(store.renamePhraseTag(at, text), renamed);
    QCOMPARE(store.phraseTagCatalog().at(at), renamed ? text : u"aggro"_s);
    QCOMPARE(store.players().at(0).phraseTags, QStringList{renamed ? text : u"aggro"_s});
    QCOMPARE(store.phraseTagCatalog().size(), catalog.size());
}

// The program dies while a tag is being removed from many records: the
// data folder as it is then never has records with a tag the catalog has
// lost, so that giving the tag again cannot bring it back on them.
void TestPlayerStoreCatalogs::tagRemovalIsSafeAcrossACrash()
{
    StoreFixture f;
    QList<Player> players;
    for (int i = 0; i < 50; ++i) {
        players.append(makePlayer(u"P%1"_s.arg(i), {}, f.time));
        players.last().phraseTags = QStringList{u"aggro"_s, u"station"_s};
    }
    PlayerStore &store = f.openWith(players);
    // Settings and records reach disk before the removal starts, so the copy below starts from a
    // known base.
    store.saveSettings();
    store.flush();
    // A slice of one over fifty records keeps the sweep going for many turns of the event loop.
    store.setSweepSlice(1);
    store.removePhraseTag(0);
    QVERIFY(store.sweeping());

    // Everything asked for so far reaches the disk (writes go in order: a
    // file queued after them is there), while the event loop, which goes on
    // with the records, does not run.
    const QString marker = f.dir.filePath(u"table-card-order.json"_s);
    store.saveTableCardOrder();
    // Polls for up to twenty seconds without running the event loop, so no further sweep slice
    // runs while waiting.
    QDeadlineTimer deadline(20000);
    while (!QFile::exists(marker) && !deadline.hasExpired())
        QThread::msleep(2);
    QVERIFY(QFile::exists(marker));

    // The crash: the next start finds the folder as it is now.
    QTemporaryDir after;
    // Copies only the two files that hold tags, as a crash would leave them.
    for (const QString name : {u"players.json"_s, u"settings.json"_s})
        QVERIFY(QFile::copy(f.dir.filePath(name), QDir(after.path()).filePath(name)));
    {
        PlayerStore restarted(after.path(), [&f] { return f.time; });
        const bool inCatalog = restarted.phraseTagCatalog().contains(u"aggro"_s);
        for (const Player &player : restarted.players())
            QVERIFY2(inCatalog || !player.effectivePhraseTags().contains(u"aggro"_s), qPrintable(player.name));
    }

    // Once the records are written, the catalog follows.
    QTRY_VERIFY(!store.sweeping());
    // After the sweep, saved records keep only station and settings.json no longer lists aggro.
    for (const Player &player : f.savedPlayers())
        QCOMPARE(player.phraseTags, QStringList{u"station"_s});
    QVERIFY(!settingsFile(f)[u"phraseTagCatalog"_s].toArray().contains(u"aggro"_s));
}

// Quitting while a tag is being removed writes the records and then the
// catalog without it.
void TestPlayerStoreCatalogs::tagRemovalIsWrittenAtExit()
{
    StoreFixture f;
    QList<Player> players;
    for (int i = 0; i < 20; ++i) {
        players.append(makePlayer(u"P%1"_s.arg(i), {}, f.time));
        players.last().phraseTags = QStringList{u"aggro"_s};
    }
    PlayerStore &store = f.openWith(players);
    store.setSweepSlice(1);
    store.removePhraseTag(0);
    // A player-type move is pending too, so reopening also shows whether settings changed
    // alongside the sweep were written.
    store.movePlayerType(0, 2);
    QVERIFY(store.sweeping());
    // Destroying the store while the sweep runs must leave the stripped records and the updated
    // settings on disk.
    f.store.reset();

    PlayerStore &reopened = f.open();
    QVERIFY(!reopened.phraseTagCatalog().contains(u"aggro"_s));
    QCOMPARE(reopened.playerTypeEmojis().at(0), u"🐟"_s);
    for (const Player &player : reopened.players())
        QCOMPARE(player.phraseTags, QStringList{});
}

// settings.json is held to the rules an entry typed in the panel is held
// to; what breaks them is dropped, with one line in the log.
void TestPlayerStoreCatalogs::settingsFileHoldsTheCatalogRules()
{
    StoreFixture f;
    // Only café, ok and "two words" are expected to survive. The decomposed form, the entries with
    // control or direction characters, the case duplicate and the 17-character tag are dropped.
    QJsonArray tags{u"caf\u00E9"_s, u"cafe\u0301"_s, u"\u0007bell"_s, u"ok"_s, u"OK"_s, u"\u202Eevil"_s,
                    u"abcdefghijklmnopq"_s, u"  two   words "_s};
    // Ten thousand more valid tags. With three hand-written tags kept, only tag0 to tag4 fit under
    // the cap of eight.
    for (int i = 0; i < 10000; ++i)
        tags.append(u"tag%1"_s.arg(i));
    QJsonArray types;
    for (const QString &emoji : {u"🐟"_s, u"A"_s, u"\u0000"_s, u"\u202E"_s, u"🐟"_s, u"🦈"_s, u"🐢🐢"_s})
        types.append(QJsonObject{{u"emoji"_s, emoji}});
    TestSupport::writeFile(f.dir.filePath(u"settings.json"_s),
                           QJsonDocument(QJsonObject{{u"phraseTagCatalog"_s, tags},
                                                     {u"enabledFlagColors"_s, QJsonArray{u"red"_s}},
                                                     {u"playerTypeCatalog"_s, types}})
                               .toJson());
    TestSupport::LogCapture log;
    PlayerStore &store = f.open();
    QCOMPARE(store.phraseTagCatalog(), (QStringList{u"caf\u00E9"_s, u"ok"_s, u"two words"_s, u"tag0"_s, u"tag1"_s,
                                                    u"tag2"_s, u"tag3"_s, u"tag4"_s}));
    QCOMPARE(store.playerTypeEmojis(), (QStringList{u"🐟"_s, u"🦈"_s}));
    // Dropped tags: five hand-written plus 9995 generated, 10000 in all. Of the seven types, the
    // letter, the two control or direction entries, the repeated fish and the double emoji make
    // five.
    QCOMPARE(log.lines, QStringList{u"Settings: dropped 10000 phrase tags and 5 player types that break the catalog rules"_s});

    // A file that holds the rules is read without a word.
    TestSupport::LogCapture quiet;
    // Saving the cleaned catalog and reopening it adds no log line.
    store.saveSettings();
    store.flush();
    f.open();
    QCOMPARE(f.store->phraseTagCatalog().size(), 8);
    QVERIFY(quiet.lines.isEmpty());
}

// An emptied catalog is saved and read back as empty rather than replaced by defaults.
void TestPlayerStoreCatalogs::emptyTagCatalogStaysEmpty()
{
    StoreFixture f;
    PlayerStore &store = f.open();
    while (!store.phraseTagCatalog().isEmpty())
        store.removePhraseTag(0);
    f.store.reset();
    QCOMPARE(f.open().phraseTagCatalog(), QStringList{});
}

void TestPlayerStoreCatalogs::flagColors()
{
    StoreFixture f;
    TestSupport::writeFile(f.dir.filePath(u"settings.json"_s),
                           R"({"phraseTagCatalog":["x"],"enabledFlagColors":["red"]})");
    // Flushing right after opening captures the file as the store writes it, for later byte
    // comparison.
    PlayerStore &store = f.open();
    const QString path = f.dir.filePath(u"settings.json"_s);
    store.flush();
    const QByteArray original = TestSupport::readFile(path);
    QSignalSpy changed(&store, &PlayerStore::enabledFlagColorsChanged);

    // Disabling red, the only enabled colour, is ignored: the set keeps red and the file is
    // unchanged.
    store.setFlagColor(PlayerColor::red, false);
    QCOMPARE(store.enabledFlagColors(), QSet<PlayerColor>{PlayerColor::red});
    store.flush();
    QCOMPARE(TestSupport::readFile(path), original);

    // Colours can also be named by string. Enabling green emits the first change signal.
    store.setFlagColor(u"green"_s, true);
    QCOMPARE(changed.size(), 1);
    QFile::remove(path);
    // Disabling blue, which is not enabled, emits nothing, yet settings are still written: the
    // deleted file is back after flush.
    store.setFlagColor(PlayerColor::blue, false);
    QCOMPARE(changed.size(), 1);
    store.flush();
    QVERIFY(QFile::exists(path)); // still written
    store.setFlagColor(PlayerColor::red, false);
    QCOMPARE(store.enabledFlagColors(), QSet<PlayerColor>{PlayerColor::green});
    QCOMPARE(settingsFile(f)[u"enabledFlagColors"_s].toArray(), QJsonArray{u"green"_s});
    // An unknown colour name changes nothing. The count of two includes the signal from disabling
    // red.
    store.setFlagColor(u"mauve"_s, true);
    QCOMPARE(changed.size(), 2);
}

void TestPlayerStoreCatalogs::orderedEnabledFlagColors()
{
    StoreFixture f;
    TestSupport::writeFile(f.dir.filePath(u"settings.json"_s),
                           R"({"phraseTagCatalog":["x"],"enabledFlagColors":["white","blue","red"]})");
    PlayerStore &store = f.open();
    // The result's order does not follow the file: red comes before blue, and white from the file
    // is not in the result.
    QCOMPARE(store.orderedEnabledFlagColors(), (QList<PlayerColor>{PlayerColor::red, PlayerColor::blue}));
    QCOMPARE(store.orderedEnabledFlagColorNames(), (QStringList{u"red"_s, u"blue"_s}));
}

void TestPlayerStoreCatalogs::search_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");

    const QStringList all{u"Bob"_s, u"José"_s, u"Big Fish"_s, u"ZOË"_s, u"Idle"_s};
    QTest::newRow("empty query: everyone") << QString() << all;
    QTest::newRow("lower-cased containment") << u"BO"_s << QStringList{u"Bob"_s};
    QTest::newRow("diacritics ignored") << u"JOSE"_s << QStringList{u"José"_s};
    QTest::newRow("diacritics typed") << u"josé"_s << QStringList{u"José"_s};
    QTest::newRow("diaeresis") << u"zoe"_s << QStringList{u"ZOË"_s};
    // Match keys treat look-alike characters as equal, so the digit 0 matches o.
    QTest::newRow("match keys") << u"b0b"_s << QStringList{u"Bob"_s};
    // Spaces are ignored in match keys and i matches 1, so gf1 lines up with the g, f and i of Big
    // Fish.
    QTest::newRow("match keys ignore spaces") << u"gf1"_s << QStringList{u"Big Fish"_s};
    QTest::newRow("match key folds i and l") << u"ldle"_s << QStringList{u"Idle"_s};
    // The query is used untrimmed, so a trailing space must match a space in the name, and a lone
    // space finds only the name containing one.
    QTest::newRow("query not trimmed") << u"g "_s << QStringList{u"Big Fish"_s};
    QTest::newRow("white space alone finds names with it") << u" "_s << QStringList{u"Big Fish"_s};
    QTest::newRow("no match") << u"xyz"_s << QStringList{};
}

// An empty query emits no signal because it is the initial value. The static nameMatchesQuery must
// agree with searchResults for every name.
void TestPlayerStoreCatalogs::search()
{
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    StoreFixture f;
    PlayerStore &store = f.openWith({makePlayer(u"Bob"_s, {u"NLHE Ring|1"_s}, f.time),
                                     makePlayer(u"José"_s, {u"-NLHE Ring|1"_s}, f.time),
                                     makePlayer(u"Big Fish"_s, {}, f.time),
                                     makePlayer(u"ZOË"_s, {u"PLO Ring|2"_s}, f.time),
                                     makePlayer(u"Idle"_s, {}, f.time)});
    QSignalSpy changed(&store, &PlayerStore::searchQueryChanged);
    store.setSearchQuery(query);
    QCOMPARE(changed.size(), query.isEmpty() ? 0 : 1);
    QCOMPARE(names(store.searchResults()), expected);
    for (const Player &p : store.players())
        QCOMPARE(PlayerStore::nameMatchesQuery(p.name, query), expected.contains(p.name));
}

void TestPlayerStoreCatalogs::exportContent()
{
    // Sets the version the export writes; it is cleared again once the export is read.
    qputenv("TARNWICK_VERSION", "3.4.5");
    StoreFixture f;
    // Created 1.5 s before the fixture time, so the export's whole-second times can be checked
    // against it.
    Player first = makePlayer(u"Alpha#1"_s, {u"NLHE Ring|1"_s}, f.time.addMSecs(-1500));
    first.stats = PlayerStats{25.5, 18, 300};
    first.colorIndicator = PlayerColor::red;
    first.phraseTags = QStringList{u"aggro"_s};
    Player second = makePlayer(u"Beta"_s, {}, f.time);
    PlayerStore &store = f.openWith({first, second});
    // A pending observation, kept so the final checks show that export neither commits nor drops
    // it.
    store.importObservation(observation(u"Waiting"_s, 9, nlheRing, u"1"_s));
    store.setFlagColor(PlayerColor::blue, true);

    const QString path = f.dir.filePath(u"out/export.json"_s);
    QDir().mkpath(f.dir.filePath(u"out"_s));
    store.flush();
    const QByteArray playersBefore = TestSupport::readFile(f.playersPath());
    QString error;
    QVERIFY2(store.exportData(path, &error), qPrintable(error));
    QVERIFY(error.isEmpty());
    const QByteArray bytes = TestSupport::readFile(path);
    qunsetenv("TARNWICK_VERSION");

    // Indented output with four spaces, with appVersion as a top-level string.
    QVERIFY(bytes.contains("\n    \"appVersion\": \"3.4.5\",\n"));
    QVERIFY(keysSortedInText(bytes));
    const QJsonObject root = QJsonDocument::fromJson(bytes).object();
    QCOMPARE(root.keys(), (QStringList{u"appVersion"_s, u"exportedAt"_s, u"players"_s, u"schemaVersion"_s,
                                       u"settings"_s}));
    QCOMPARE(root[u"schemaVersion"_s].toInt(), 1);
    QCOMPARE(root[u"exportedAt"_s].toString(), u"2025-01-31T14:02:11Z"_s);
    const QJsonArray players = root[u"players"_s].toArray();
    QCOMPARE(players.size(), 2);
    QCOMPARE(players.at(0)[u"id"_s].toString(), PlayerJson::uuidText(first.id));
    // Times are written as ISO 8601 in whole seconds in UTC.
    QCOMPARE(players.at(0)[u"createdAt"_s].toString(), u"2025-01-31T14:02:09Z"_s);
    QCOMPARE(players.at(0)[u"seatings"_s][0][u"updatedAt"_s].toString(), u"2025-01-31T14:02:09Z"_s);
    QCOMPARE(players.at(1)[u"name"_s].toString(), u"Beta"_s);
    const QJsonObject settings = root[u"settings"_s].toObject();
    // Settings carry the catalogs and enabled colours, including the blue enabled above.
    QCOMPARE(settings[u"phraseTagCatalog"_s].toArray().size(), 5);
    QCOMPARE(settings[u"playerTypeCatalog"_s].toArray().size(), 6);
    QCOMPARE(settings[u"enabledFlagColors"_s].toArray().size(), 4);

    // Read back with the export's date form, the records are the stored ones
    // up to whole seconds.
    PlayerJson::Reader reader{PlayerJson::DateForm::iso8601, {}, {}};
    const auto read = reader.player(players.at(1));
    QVERIFY2(read, qPrintable(reader.error));
    QCOMPARE(*read, store.players().at(1));

    // Exporting changed nothing in the store.
    QCOMPARE(store.pendingByID().size(), 1);
    store.flush();
    QCOMPARE(TestSupport::readFile(f.playersPath()), playersBefore);
}

// A missing parent folder makes exportData fail, name the path in the error, and create no
// folders.
void TestPlayerStoreCatalogs::exportErrorGoesToCaller()
{
    StoreFixture f;
    PlayerStore &store = f.open();
    QString error;
    QVERIFY(!store.exportData(f.dir.filePath(u"missing/folder/export.json"_s), &error));
    QVERIFY(error.contains(u"missing/folder/export.json"_s));
    QVERIFY(!QFile::exists(f.dir.filePath(u"missing"_s)));
}

// The offset is a gap between entries, from 0 before the first to the list size after the last.
// Moving a to offset 2 puts it between b and c, so [a,b,c] becomes [b,a,c]. An offset equal to
// from or from + 1 changes nothing, and out-of-range values are ignored.
void TestPlayerStoreCatalogs::moveToOffset_data()
{
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QStringList>("expected");
    const QStringList abc{u"a"_s, u"b"_s, u"c"_s};
    QTest::newRow("a to 2") << abc << 0 << 2 << QStringList{u"b"_s, u"a"_s, u"c"_s};
    QTest::newRow("a to 3, the end") << abc << 0 << 3 << QStringList{u"b"_s, u"c"_s, u"a"_s};
    QTest::newRow("c to 0") << abc << 2 << 0 << QStringList{u"c"_s, u"a"_s, u"b"_s};
    QTest::newRow("b to 0") << abc << 1 << 0 << QStringList{u"b"_s, u"a"_s, u"c"_s};
    QTest::newRow("onto itself") << abc << 1 << 1 << abc;
    QTest::newRow("just after itself") << abc << 1 << 2 << abc;
    QTest::newRow("offset past the end") << abc << 0 << 4 << abc;
    QTest::newRow("negative offset") << abc << 0 << -1 << abc;
    QTest::newRow("from out of range") << abc << 3 << 0 << abc;
    QTest::newRow("negative from") << abc << -1 << 0 << abc;
}

// Both catalogs move the same way; the phrase tags are checked here, the
// player types below.
void TestPlayerStoreCatalogs::moveToOffset()
{
    QFETCH(QStringList, list);
    QFETCH(int, from);
    QFETCH(int, offset);
    QFETCH(QStringList, expected);
    StoreFixture f;
    PlayerStore &store = f.open();
    // Empties the catalog first so each row works on exactly its own entries.
    while (!store.phraseTagCatalog().isEmpty())
        store.removePhraseTag(0);
    for (const QString &tag : list)
        QVERIFY(store.addPhraseTag(tag));
    QSignalSpy changed(&store, &PlayerStore::phraseTagCatalogChanged);
    store.movePhraseTag(from, offset);
    QCOMPARE(store.phraseTagCatalog(), expected);
    // A move that leaves the list as it was emits no signal.
    QCOMPARE(changed.size(), expected == list ? 0 : 1);
}

void TestPlayerStoreCatalogs::moveSavesAndSignals()
{
    StoreFixture f;
    PlayerStore &store = f.open();
    QSignalSpy typesChanged(&store, &PlayerStore::playerTypeCatalogChanged);
    QStringList types = store.playerTypeEmojis();
    // Player types use the same gap offsets: 5 to offset 0 equals QStringList::move(5, 0), and 0
    // to offset 6, the end, equals move(0, 5).
    store.movePlayerType(5, 0);
    types.move(5, 0);
    QCOMPARE(store.playerTypeEmojis(), types);
    QCOMPARE(typesChanged.size(), 1);
    store.movePlayerType(0, 6);
    types.move(0, 5);
    QCOMPARE(store.playerTypeEmojis(), types);
    store.movePhraseTag(0, 2);
    const QStringList tags = store.phraseTagCatalog();

    store.flush();
    QJsonArray savedTypes = settingsFile(f)[u"playerTypeCatalog"_s].toArray();
    QStringList savedEmojis;
    for (const QJsonValue &type : savedTypes)
        savedEmojis.append(type[u"emoji"_s].toString());
    QCOMPARE(savedEmojis, types);
    QCOMPARE(settingsFile(f)[u"phraseTagCatalog"_s].toVariant().toStringList(), tags);

    // A move that changes nothing neither signals nor writes.
    const QByteArray before = TestSupport::readFile(f.dir.filePath(u"settings.json"_s));
    // Index 2 to offset 3 is just after itself, so nothing changes and the signal count stays at
    // two.
    store.movePlayerType(2, 3);
    QCOMPARE(typesChanged.size(), 2);
    store.flush();
    QCOMPARE(TestSupport::readFile(f.dir.filePath(u"settings.json"_s)), before);

    // The catalog read back after a restart keeps the moved order.
    f.store.reset();
    QCOMPARE(f.open().playerTypeEmojis(), types);
}

// 3000 records make the export run long enough to be seen running. The expected bytes come from
// the synchronous exportJson under the same version and clock.
void TestPlayerStoreCatalogs::startExportRunsOffTheMainThread()
{
    qputenv("TARNWICK_VERSION", "3.4.5");
    StoreFixture f;
    QList<Player> players;
    for (int i = 0; i < 3000; ++i)
        players.append(makePlayer(u"P%1#%1"_s.arg(i + 1), {u"NLHE Ring|1"_s}, f.time));
    PlayerStore &store = f.openWith(players);
    store.importObservation(observation(u"Waiting"_s, std::nullopt, nlheRing, u"1"_s, 0.95));
    const QByteArray expected = store.exportJson();

    QSignalSpy exporting(&store, &PlayerStore::exportingChanged);
    QSignalSpy progress(&store, &PlayerStore::exportProgress);
    QSignalSpy finished(&store, &PlayerStore::exportFinished);
    QSignalSpy failed(&store, &PlayerStore::exportFailed);
    const QString path = f.dir.filePath(u"export.json"_s);
    store.startExport(path);
    // exporting is already true when startExport returns.
    QVERIFY(store.exporting());
    // A second export while the first runs is refused, and says so.
    store.startExport(f.dir.filePath(u"second.json"_s));
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().at(0).toString(), f.dir.filePath(u"second.json"_s));

    // Waits up to thirty seconds for the background export to finish.
    QVERIFY(finished.wait(30'000));
    qunsetenv("TARNWICK_VERSION");
    QCOMPARE(finished.first().at(0).toString(), path);
    QCOMPARE(finished.first().at(1).toInt(), 3000);
    QVERIFY(!store.exporting());
    // exportingChanged fires twice, on start and on finish. The last progress reports 3000 of
    // 3000, and the refused second file is never created.
    QCOMPARE(exporting.size(), 2);
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last().at(0).toInt(), 3000);
    QCOMPARE(progress.last().at(1).toInt(), 3000);
    QCOMPARE(TestSupport::readFile(path), expected);
    QVERIFY(!QFile::exists(f.dir.filePath(u"second.json"_s)));
}

void TestPlayerStoreCatalogs::startExportFailureIsReported()
{
    StoreFixture f;
    PlayerStore &store = f.open();
    QSignalSpy finished(&store, &PlayerStore::exportFinished);
    QSignalSpy failed(&store, &PlayerStore::exportFailed);
    // A folder is never replaced by an export.
    const QString folder = f.dir.filePath(u"a-folder"_s);
    QVERIFY(QDir().mkpath(folder));
    store.startExport(folder);
    // Failure arrives as exportFailed with the path and a message naming it. exportFinished never
    // fires and the folder stays a folder.
    QVERIFY(failed.wait(30'000));
    QCOMPARE(failed.first().at(0).toString(), folder);
    QVERIFY(failed.first().at(1).toString().contains(folder));
    QVERIFY(finished.isEmpty());
    QVERIFY(!store.exporting());
    QVERIFY(QFileInfo(folder).isDir());
}

// The .moc include supplies meta-object code for the Q_OBJECT class defined in this source file.
TARNWICK_TEST_MAIN(TestPlayerStoreCatalogs)
#include "tst_playerstore_catalogs.moc"
