// The C++ behind the settings panel: the export's file name and messages,
// the add tile's character, the About link, and the remembered window
// frame.
#include "TestSupport.h"

#include "app/AboutInfo.h"
#include "app/CatalogEditor.h"
#include "app/ExportController.h"
#include "app/WindowGeometry.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <sys/stat.h>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QWindow>

using namespace Qt::StringLiterals;

// Calls the app's helper classes directly; a real QWindow is used only for the remembered-frame
// test.
class TestSettingsPanel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test function, so a frame or value saved by one test is never seen by the
    // next.
    void init() { TestSupport::clearSettings(); }

    // The name carries the local date: just after midnight, the new day.
    void suggestedFileNameUsesTheLocalDate()
    {
        // Berlin is at UTC+1 in mid-March, before summer time. So 23:30 UTC on 13 March is 00:30
        // on the 14th, and the suggested name takes the 14th.
        qputenv("TZ", "Europe/Berlin");
        const QDateTime utc(QDate(2025, 3, 13), QTime(23, 30), Qt::UTC); // 00:30 in Berlin
        QCOMPARE(ExportController::suggestedFileName(utc), u"tarnwick-2025-03-14.json"_s);
        // One hour earlier is 22:30 UTC, which is 23:30 in Berlin and still the 13th.
        QCOMPARE(ExportController::suggestedFileName(utc.addSecs(-3600)), u"tarnwick-2025-03-13.json"_s);
        qunsetenv("TZ");
    }

    void messages()
    {
        // The message gives the file name first and then its directory. /srv/backups is outside
        // the home directory, so it appears whole.
        QCOMPARE(ExportController::successMessage(3, u"/srv/backups/tarnwick-2025-03-14.json"_s),
                 u"exported 3 players → tarnwick-2025-03-14.json in /srv/backups"_s);
        // 0 and 2 take "players"; only a count of 1 takes "player".
        QCOMPARE(ExportController::successMessage(0, u"/tmp/x.json"_s), u"exported 0 players → x.json in /tmp"_s);
        QCOMPARE(ExportController::successMessage(1, u"/tmp/x.json"_s), u"exported 1 player → x.json in /tmp"_s);
        // A directory inside the home directory is written with ~ in place of the home path, and
        // the home directory itself is just ~.
        QCOMPARE(ExportController::successMessage(2, QDir::homePath() + u"/backups/x.json"_s),
                 u"exported 2 players → x.json in ~/backups"_s);
        QCOMPARE(ExportController::successMessage(2, QDir::homePath() + u"/x.json"_s), u"exported 2 players → x.json in ~"_s);
        QCOMPARE(ExportController::failureMessage(u"Permission denied"_s), u"export failed: Permission denied"_s);
    }

    // The save dialog names and draws files without reading them: a file of
    // /proc (such as kmsg) can block a read for ever, and the window with
    // it. A file whose name says nothing is "File", whatever it holds (Qt's
    // own provider looks inside and calls this one a PDF document); special
    // files are named without waiting.
    void dialogIconsNeverReadAFile()
    {
        QTemporaryDir dir;
        // A file whose name has no extension and whose bytes begin like a known document format.
        // The provider must still name it File without looking inside.
        TestSupport::writeFile(dir.filePath(u"status"_s), "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
        const QString fifo = dir.filePath(u"pipe"_s);
        // A named pipe: opening it to read waits until a writer comes, so a provider that opened
        // files would hang on it.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QString link = dir.filePath(u"link"_s);
        // A symbolic link to the pipe, which must also be named without being opened.
        QVERIFY(QFile::link(fifo, link));
        TestSupport::writeFile(dir.filePath(u"notes.json"_s), "{}");

        NameOnlyIconProvider icons;
        std::atomic<bool> done = false;
        QString types;
        // The lookups run on a thread of their own, so a blocked open hangs that thread and not
        // the test. The test waits at most 3 seconds for done.
        QThread *looking = QThread::create([&] {
            for (const QString &name : {u"link"_s, u"pipe"_s, u"notes.json"_s, u"status"_s}) {
                const QFileInfo info(dir.filePath(name));
                icons.icon(info);
                types += icons.type(info) + u'|';
            }
            done = true;
        });
        looking->start();
        const bool finished = QTest::qWaitFor([&] { return done.load(); }, 3000);
        if (!finished) {
            // Lets a blocked read end, so that the thread can be joined.
            QFile writer(fifo);
            // Opening the pipe for writing releases a reader blocked while opening it, and closing
            // the pipe then gives that reader end of file.
            if (writer.open(QIODevice::WriteOnly))
                writer.close();
        }
        // The thread captured dir, icons and types by reference, so it must be joined before they
        // go out of scope, even when the check below fails.
        looking->wait();
        delete looking;
        QVERIFY2(finished, "the icon provider read a special file");
        // Results in loop order: link and pipe are File, notes.json is named from its extension,
        // and status is File whatever its bytes are.
        QCOMPARE(types, u"File|File|JSON document|File|"_s);
    }

    void firstCharacter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("first");
        QTest::newRow("two letters") << u"ab"_s << u"a"_s;
        // The family emoji is several code points joined by zero-width joiners, and the whole
        // cluster is one character.
        QTest::newRow("family emoji") << u"👨‍👩‍👧x"_s << u"👨‍👩‍👧"_s;
        // Two regional indicators form one flag, so the first of two flags is four UTF-16 code
        // units.
        QTest::newRow("flag") << u"🇫🇷🇩🇪"_s << u"🇫🇷"_s;
        // A letter followed by a combining accent counts as one character.
        QTest::newRow("combining accent") << u"e\u0301t"_s << u"e\u0301"_s;
        // Leading spaces and newlines are skipped; text that is only spaces gives an empty string.
        QTest::newRow("spaces and a newline first") << u" \n 🐟"_s << u"🐟"_s;
        QTest::newRow("spaces only") << u"   "_s << QString();
    }
    void firstCharacter()
    {
        QFETCH(QString, text);
        QFETCH(QString, first);
        QCOMPARE(CatalogEditor::firstCharacter(text), first);
    }

    // The panel refuses what the store's rules refuse, and says why.
    void catalogEditorRefusals()
    {
        QTemporaryDir dir;
        PlayerStore store(dir.path());
        // Removing one type leaves room for exactly one more. 🐙 below is taken, and 🐋 after it is
        // refused as Full.
        store.removePlayerType(0);
        CatalogEditor editor;
        editor.setStore(&store);
        const QStringList types = store.playerTypeEmojis();
        // Each refused input still returns true, which clears the tile, and leaves the catalog
        // unchanged. The refusal read after the loop is the one for the last input, U+202E.
        for (const QString &typed : {u"A"_s, u"\u0007"_s, u"\u0000"_s, u"\u202E"_s}) {
            QVERIFY(editor.takeEmoji(typed)); // the tile clears
            QCOMPARE(store.playerTypeEmojis(), types);
        }
        QCOMPARE(editor.typeRefusal(), CatalogEditor::Refusal::ForbiddenCharacter);
        QVERIFY(editor.takeEmoji(u"A"_s));
        // A plain letter is not a forbidden character, but it is not an emoji either, so it gets a
        // different refusal from the control characters.
        QCOMPARE(editor.typeRefusal(), CatalogEditor::Refusal::NotOneEmoji);
        QVERIFY(editor.takeEmoji(u"🐙"_s));
        QCOMPARE(editor.typeRefusal(), CatalogEditor::Refusal::None);
        QVERIFY(editor.takeEmoji(u"🐋"_s));
        QCOMPARE(editor.typeRefusal(), CatalogEditor::Refusal::Full);

        QVERIFY(editor.commitTag(u"caf\u00E9"_s));
        QCOMPARE(editor.tagRefusal(), CatalogEditor::Refusal::None);
        // The same word spelt with e plus a combining accent counts as equal to the stored
        // precomposed café, so it is refused as a duplicate.
        QVERIFY(!editor.commitTag(u"cafe\u0301"_s)); // the field keeps it
        QCOMPARE(editor.tagRefusal(), CatalogEditor::Refusal::Duplicate);
        QVERIFY(!editor.commitTag(u"bell\u0007"_s));
        QCOMPARE(editor.tagRefusal(), CatalogEditor::Refusal::ForbiddenCharacter);
        // A tag of 17 letters is refused as too long.
        QVERIFY(!editor.commitTag(u"abcdefghijklmnopq"_s));
        QCOMPARE(editor.tagRefusal(), CatalogEditor::Refusal::TooLong);
        // Of the four commits only café was stored, and it is appended after the default catalog.
        QCOMPARE(store.phraseTagCatalog(), PlayerStore::defaultPhraseTagCatalog() + QStringList{u"caf\u00E9"_s});
    }

    void reportIssueLink_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("url");
        QTest::newRow("mailbox") << u"support@tarnwick.app"_s << u"mailto:support@tarnwick.app"_s;
        // Spaces around the address are trimmed before it is checked.
        QTest::newRow("trimmed") << u" help@example.org "_s << u"mailto:help@example.org"_s;
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("no at") << u"support"_s << QString();
        QTest::newRow("a space") << u"a b@example.org"_s << QString();
        // A query after the address is refused rather than passed into the mailto URL, so the link
        // cannot carry a preset body.
        QTest::newRow("a query smuggled in") << u"a@example.org?body=x"_s << QString();
    }
    void reportIssueLink()
    {
        QFETCH(QString, address);
        QFETCH(QString, url);
        QCOMPARE(AboutInfo::mailtoUrl(address).toString(), url);
    }

    void versionFromTheBuild()
    {
        qputenv("TARNWICK_VERSION", "2.3.4");
        QCOMPARE(AboutInfo::version(), u"2.3.4"_s);
        // A variable that is set but empty counts as no version and shows ?.
        qputenv("TARNWICK_VERSION", "");
        QCOMPARE(AboutInfo::version(), u"?"_s);
        qunsetenv("TARNWICK_VERSION");
    }

    // A saved frame comes back inside the screens there are now.
    void fittedFrame_data()
    {
        QTest::addColumn<QRect>("saved");
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QRect>("fitted");
        const QList<QRect> one{QRect(0, 0, 1280, 800)};
        const QList<QRect> two{QRect(0, 0, 1280, 800), QRect(1280, 0, 1920, 1080)};
        QTest::newRow("inside: unchanged") << QRect(100, 50, 360, 700) << one << QRect(100, 50, 360, 700);
        // The frame's x moves to 1280 − 360 = 920, so its right edge meets the screen's; y and
        // size stay the same.
        QTest::newRow("off the right edge") << QRect(1200, 50, 360, 700) << one << QRect(920, 50, 360, 700);
        // y = −300 is brought down to the screen's top, 0.
        QTest::newRow("above the top") << QRect(100, -300, 360, 700) << one << QRect(100, 0, 360, 700);
        // No present screen holds x = 2000, so the frame is right-aligned on the one screen at x =
        // 920, keeping its y.
        QTest::newRow("on a screen that is gone") << QRect(2000, 100, 360, 700) << one << QRect(920, 100, 360, 700);
        // With the screens side by side, x = 2000 lies on the second screen, so nothing changes.
        QTest::newRow("on the second screen") << QRect(2000, 100, 360, 700) << two << QRect(2000, 100, 360, 700);
        // From x = 1200 to 1560 the frame overlaps the first screen by 80 px and the second by 280
        // px. It moves onto the second, to that screen's left edge at 1280.
        QTest::newRow("mostly on the second") << QRect(1200, 100, 360, 700) << two << QRect(1280, 100, 360, 700);
        // The height is capped at the screen's 800.
        QTest::newRow("taller than the screen") << QRect(0, 0, 360, 1000) << one << QRect(0, 0, 360, 800);
        // The width is clamped between the minimum of 220 and the maximum of 420 passed below.
        QTest::newRow("wider than allowed") << QRect(0, 0, 900, 700) << one << QRect(0, 0, 420, 700);
        QTest::newRow("narrower than allowed") << QRect(0, 0, 100, 700) << one << QRect(0, 0, 220, 700);
    }
    void fittedFrame()
    {
        QFETCH(QRect, saved);
        QFETCH(QList<QRect>, screens);
        QFETCH(QRect, fitted);
        // The minimum is 220 x 420. The maximum is 420 wide, with 16777215, Qt's largest widget
        // size, so the height is limited only by the screen.
        QCOMPARE(WindowGeometry::fitted(saved, screens, QSize(220, 420), QSize(420, 16777215)), fitted);
    }

    // Moved and resized, the frame is saved once it settles (at the latest
    // when the program ends), and the next start puts a new window there.
    void frameIsRememberedBetweenRuns()
    {
        // The frame lies inside the primary screen's available area, so fitting it does not move
        // it.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect frame(screen.x() + 40, screen.y() + 30, 300, 450);
        {
            // The end of this block destroys the keeper and then the window; by then, at the
            // latest, the settled frame has been written.
            QWindow window;
            window.setMinimumSize(QSize(220, 420));
            window.resize(360, 700);
            WindowGeometry keeper;
            keeper.setWindow(&window);
            // With no saved frame, the keeper leaves the window at its own size.
            QCOMPARE(window.size(), QSize(360, 700)); // nothing saved yet
            window.setGeometry(frame);
            // Right after the move the frame has not settled yet, so nothing has been written.
            QVERIFY(!QSettings().contains(u"windowFrame"_s)); // still settling
        }
        // Once the keeper is gone, the setting holds the moved frame.
        QCOMPARE(QSettings().value(u"windowFrame"_s).toRect(), frame);
        QWindow next;
        next.setMinimumSize(QSize(220, 420));
        next.resize(360, 700);
        WindowGeometry keeper;
        keeper.setWindow(&next);
        // A new keeper on a new window restores the saved frame, which fits inside the screen
        // unchanged.
        QCOMPARE(next.geometry(), frame);
    }
};

TARNWICK_TEST_MAIN(TestSettingsPanel)
#include "tst_settings_panel.moc"
