/*
 * Checks the logging setup and the escaping of log text. Each of the five categories starts with
 * debug off and with info and warnings on. Log::escaped turns line breaks, tabs, escape characters
 * and Unicode line or paragraph separators into backslash escapes, and leaves printable text,
 * accents and emoji as they are. A LogCapture collects what Log::line writes, so the test can
 * compare it with the escaped form.
 */
#include "TestSupport.h"

#include "common/Log.h"

class TestLog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Debug lines are off unless the logging rules ask for them; warnings
    // always show.
    void debugLinesAreOffByDefault()
    {
        for (const QLoggingCategory *category : {&lcStore(), &lcReader(), &lcClient(), &lcServices(), &lcApp()}) {
            QVERIFY2(!category->isDebugEnabled(), category->categoryName());
            QVERIFY2(category->isInfoEnabled(), category->categoryName());
            QVERIFY2(category->isWarningEnabled(), category->categoryName());
        }
    }

    void escapesControlCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("plain") << QStringLiteral("Import [pending]: 'Zoë' staged") << QStringLiteral("Import [pending]: 'Zoë' staged");
        QTest::newRow("line breaks") << QStringLiteral("a\nb\r\nc") << QStringLiteral("a\\nb\\r\\nc");
        QTest::newRow("tab and escape") << QStringLiteral("a\tb\x1b[31m") << QStringLiteral("a\\tb\\u001b[31m");
        QTest::newRow("unicode separators") << QString(QChar(0x2028)) + QChar(0x85) << QStringLiteral("\\u2028\\u0085");
        QTest::newRow("emoji stay") << QStringLiteral("\U0001F41F fish") << QStringLiteral("\U0001F41F fish");
    }

    void escapesControlCharacters()
    {
        QFETCH(QString, text);
        QFETCH(QString, escaped);
        QCOMPARE(Log::escaped(text), escaped);
        TestSupport::LogCapture capture;
        // Log::line must write the same escaped text as Log::escaped gives, as one captured line:
        // with each newline turned into \n, the "line breaks" row still yields a single entry.
        Log::line(text);
        QCOMPARE(capture.lines, QStringList{escaped});
    }
};

TARNWICK_TEST_MAIN(TestLog)
#include "tst_log.moc"
