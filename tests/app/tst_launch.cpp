/*
 * Runs the built program with --help and checks its text, then checks Launch::begin. The checks
 * cover the order in which analytics and crash reporting start before the launch event, the need
 * for an app ID, the welcome-screen setting, and that store load failures reach the crash
 * reporter. init() clears settings, resets analytics and sets both environment variables before
 * every function, so each starts from the same state.
 */
#include "TestSupport.h"

#include <QProcess>

#include "app/Launch.h"
#include "services/Analytics.h"
#include "store/PlayerStore.h"

class TestLaunch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // --help names the program in its usage line, and says what it is.
    void helpNamesTheProgram()
    {
        QProcess program;
        program.start(QStringLiteral(TARNWICK_BINARY), {QStringLiteral("--help")});
        // Up to ten seconds for the program to print help and exit.
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitCode(), 0);
        const QString help = QString::fromLocal8Bit(program.readAllStandardOutput());
        QVERIFY2(help.startsWith(QLatin1String("Usage: tarnwick [options]")), qPrintable(help));
        // The usage line must carry the real program name, not a placeholder.
        QVERIFY(!help.contains(QLatin1String("<executable_name>")));
        QVERIFY(help.contains(QLatin1String("Tarnwick")));
    }

    void init()
    {
        TestSupport::clearSettings();
        Analytics::resetForTesting();
        qputenv("TARNWICK_ANALYTICS_APP_ID", "app-id");
        // Set for every function. A test can empty one to see what happens without it.
        qputenv("TARNWICK_CRASH_DSN", "https://k@h/1");
    }

    void startsClientsInOrderThenSendsLaunch()
    {
        TestSupport::setSetting(QLatin1String(Analytics::consentAnalyticsKey), true);
        TestSupport::setSetting(QLatin1String(Analytics::consentCrashKey), true);
        TestSupport::RecordingAnalytics rec;
        Launch::begin();
        // Analytics starts first, then crash reporting, and only then is the launch event sent.
        QCOMPARE(rec.order, (QStringList{QStringLiteral("analytics.start"), QStringLiteral("crash.start"),
                                         QStringLiteral("signal:App.Launched")}));
        QVERIFY(rec.signals_.first().parameters.isEmpty());
    }

    void noLaunchEventWithoutAnAppId()
    {
        TestSupport::setSetting(QLatin1String(Analytics::consentAnalyticsKey), true);
        // With consent given but an empty app ID, analytics never starts and no event is sent.
        qputenv("TARNWICK_ANALYTICS_APP_ID", "");
        TestSupport::RecordingAnalytics rec;
        Launch::begin();
        QVERIFY(rec.signals_.isEmpty());
        QVERIFY(rec.startedAppIds.isEmpty());
    }

    void welcomeKeyDecidesTheWelcomeScreen()
    {
        // Settings are cleared in init(), so the welcome screen shows until the key is set.
        QCOMPARE(Launch::begin().showWelcome, true);
        TestSupport::setSetting(QLatin1String(Launch::welcomeShownKey), true);
        QCOMPARE(Launch::begin().showWelcome, false);
    }

    // The store is made after the crash reporter, so its load failures are reported.
    void storeLoadFailuresReachTheCrashReporter()
    {
        TestSupport::setSetting(QLatin1String(Analytics::consentCrashKey), true);
        QTemporaryDir dir;
        // Invalid JSON, so loading the store fails.
        TestSupport::writeFile(dir.filePath(QStringLiteral("players.json")), "not json");
        TestSupport::RecordingAnalytics rec;
        TestSupport::LogCapture log;
        Launch::begin();
        // Made after Launch::begin, so the crash reporter is already running when the load fails.
        PlayerStore store(dir.path());
        QCOMPARE(rec.reports.size(), 1);
        QCOMPARE(rec.reports.first().tags.value(QStringLiteral("category")), QStringLiteral("playerStore.load"));
    }
};

TARNWICK_TEST_MAIN(TestLaunch)
#include "tst_launch.moc"
