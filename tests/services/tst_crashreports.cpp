/*
 * Exercises the crash reporter against local fake services: DSN parsing, envelope shape and
 * scrubbing of error and warning events, bounded uploads against a misbehaving server, consent and
 * configuration gates through the analytics layer, the app-hang watchdog, and fatal reports
 * written by the crash handler. Most tests build reporter settings from the shared temporary
 * directory and a consent flag. They start a reporter against a ServiceServer whose port goes into
 * a DSN, then parse each recorded request body as a newline-separated envelope. init restores
 * consent before every test, and withdrawing it mid-test is how the hang and consent cases are
 * driven.
 */
#include "FaultServer.h"
#include "ServiceServer.h"
#include "TestSupport.h"

#include "common/BuildConfig.h"
#include "services/Analytics.h"
#include "services/CrashHandler.h"
#include "services/SentryCrashReporter.h"
#include "services/SentryEnvelope.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <atomic>
#include <csignal>

using namespace std::chrono_literals;

namespace {
// The three parts of an envelope body the tests inspect; eventBytes keeps the raw third line so
// the item header's declared length can be checked against its exact byte count.
struct Envelope {
    QJsonObject header;
    QJsonObject itemHeader;
    QJsonObject event;
    QByteArray eventBytes;
};

// Splits on newlines and parses the first three lines as envelope header, item header and event. A
// body with fewer than three lines yields an all-empty Envelope, so later field checks fail
// instead of indexing out of range; lines after the third are ignored.
Envelope parseEnvelope(const QByteArray &body)
{
    const QList<QByteArray> lines = body.split('\n');
    Envelope envelope;
    if (lines.size() < 3)
        return envelope;
    envelope.header = QJsonDocument::fromJson(lines[0]).object();
    envelope.itemHeader = QJsonDocument::fromJson(lines[1]).object();
    envelope.eventBytes = lines[2];
    envelope.event = QJsonDocument::fromJson(lines[2]).object();
    return envelope;
}

// Returns the event object of each recorded request in arrival order; a request that is not an
// envelope contributes an empty object at its position.
QList<QJsonObject> eventsOf(const ServiceServer &server)
{
    QList<QJsonObject> events;
    for (const auto &request : server.requests)
        events.append(parseEnvelope(request.body).event);
    return events;
}

// Key public-key, project 42 and path prefix /sub, which the endpoint check in
// errorsAndWarningsAreSentAsEnvelopes expects back as /sub/api/42/envelope/.
QString dsnFor(const ServiceServer &server) { return QStringLiteral("http://public-key@127.0.0.1:%1/sub/42").arg(server.port()); }
} // namespace

class TestCrashReports : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Atomic because mayReport can be called from the hang watchdog's thread while the test thread
    // writes it.
    std::atomic<bool> m_consent{true};

    // Settings shared by the tests: data in the temporary directory, release 1.2.3 in production,
    // and consent read live from m_consent on each call, so a test can withdraw it mid-run.
    SentryCrashReporter::Settings settings()
    {
        SentryCrashReporter::Settings s;
        s.dataDirectory = m_dir.path();
        s.context = {QStringLiteral("1.2.3"), QStringLiteral("production")};
        s.mayReport = [this] { return m_consent.load(); };
        s.installCrashHandler = false; // this test process must die normally
        return s;
    }
    // Options that send to the given server and pass each event through Analytics::scrub, which
    // the third event in errorsAndWarningsAreSentAsEnvelopes relies on to mask the mail address.
    Analytics::CrashReporterOptions options(const ServiceServer &server)
    {
        Analytics::CrashReporterOptions o;
        o.dsn = dsnFor(server);
        o.beforeSend = Analytics::scrub;
        o.appHangTimeoutSeconds = 0; // no watchdog unless a test wants one
        return o;
    }

private Q_SLOTS:
    void init() { m_consent = true; }

    // An empty key means parsing must fail and the endpoint is unused. The path-and-port row shows
    // the rule: the last path segment is the project, earlier segments stay as a prefix before
    // api/<project>/envelope/, and the port is kept.
    void dsns_data()
    {
        QTest::addColumn<QString>("dsn");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("endpoint");
        QTest::newRow("plain") << "https://abc@o1.ingest.example.io/123" << "abc" << "https://o1.ingest.example.io/api/123/envelope/";
        QTest::newRow("path and port") << "http://k@127.0.0.1:9000/sub/path/7" << "k" << "http://127.0.0.1:9000/sub/path/api/7/envelope/";
        QTest::newRow("trailing slash") << "https://k@h.example/9/" << "k" << "https://h.example/api/9/envelope/";
        QTest::newRow("no key") << "https://h.example/9" << "" << "";
        QTest::newRow("no project") << "https://k@h.example" << "" << "";
        QTest::newRow("not a web address") << "ftp://k@h.example/9" << "" << "";
        QTest::newRow("garbage") << "not a dsn" << "" << "";
    }

    void dsns()
    {
        QFETCH(QString, dsn);
        QFETCH(QString, key);
        QFETCH(QString, endpoint);
        // has_value must match whether a key is expected, so DSNs missing a key, a project or a
        // web scheme are rejected outright rather than parsed with empty fields.
        const auto parsed = Sentry::Dsn::parse(dsn);
        QCOMPARE(parsed.has_value(), !key.isEmpty());
        if (parsed) {
            QCOMPARE(parsed->publicKey, key);
            QCOMPARE(parsed->envelopeUrl.toString(), endpoint);
        }
    }

    // An error and a warning event: the envelope, its auth header, the
    // event's fields and the scrub.
    void errorsAndWarningsAreSentAsEnvelopes()
    {
        ServiceServer server;
        SentryCrashReporter reporter(settings());
        reporter.start(options(server));
        // The player entry given here is expected to be absent from the event's tags, while
        // category survives.
        reporter.captureError(QStringLiteral("disk full"), {{"category", "playerStore.save"}, {"player", "Ann"}});
        reporter.captureEvent(Analytics::Level::warning, QStringLiteral("CDP parse failure: missing x"),
                              {{"category", "cdp.parse"}, {"tableTitle", "NL 1/2"}});
        reporter.captureError(QStringLiteral("sign-in link for ann.b+poker@mail.example.com expired"), {{"category", "auth"}});
        // QTRY polls because sends complete asynchronously; the scrubbed third request is checked
        // first, then the first two in capture order.
        QTRY_COMPARE(server.requests.size(), 3);
        QCOMPARE(QJsonValue(parseEnvelope(server.requests[2].body).event)["exception"]["values"][0]["value"].toString(),
                 QStringLiteral("sign-in link for [email] expired"));

        const auto &request = server.requests[0];
        QCOMPARE(request.path, QStringLiteral("/sub/api/42/envelope/"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/x-sentry-envelope"));
        QCOMPARE(request.headers.value("x-sentry-auth"),
                 QByteArray("Sentry sentry_version=7, sentry_client=tarnwick/") + BuildConfig::version().toUtf8()
                     + ", sentry_key=public-key");
        const Envelope envelope = parseEnvelope(request.body);
        QCOMPARE(envelope.itemHeader["type"].toString(), QStringLiteral("event"));
        // The declared length must equal the raw event line's byte size, so it is compared with
        // eventBytes rather than with a reserialised object.
        QCOMPARE(envelope.itemHeader["length"].toInt(), envelope.eventBytes.size());
        QCOMPARE(envelope.itemHeader["content_type"].toString(), QStringLiteral("application/json"));
        // The envelope header repeats the event's id; the id itself must be 32 lowercase hex
        // digits.
        QCOMPARE(envelope.header["event_id"], envelope.event["event_id"]);
        QVERIFY(envelope.header["sent_at"].isString());

        const QJsonObject error = envelope.event;
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(error["event_id"].toString()).hasMatch());
        QVERIFY(QDateTime::fromString(error["timestamp"].toString(), Qt::ISODateWithMs).isValid());
        QCOMPARE(error["platform"].toString(), QStringLiteral("native"));
        QCOMPARE(error["level"].toString(), QStringLiteral("error"));
        QCOMPARE(error["release"].toString(), QStringLiteral("1.2.3"));
        QCOMPARE(error["environment"].toString(), QStringLiteral("production"));
        QCOMPARE(error["exception"]["values"][0]["value"].toString(), QStringLiteral("disk full"));
        // Only category is kept as a tag, and no user object is attached.
        QCOMPARE(error["tags"].toObject(), (QJsonObject{{"category", "playerStore.save"}}));
        QVERIFY(!error.contains("user"));

        const QJsonObject warning = parseEnvelope(server.requests[1].body).event;
        QCOMPARE(warning["level"].toString(), QStringLiteral("warning"));
        QCOMPARE(warning["message"].toString(), QStringLiteral("CDP parse failure: missing x"));
        QCOMPARE(warning["tags"].toObject(), (QJsonObject{{"category", "cdp.parse"}}));
    }

    // A send ends whatever the service does, and the log says why.
    void uploadIsBounded_data()
    {
        // mode travels as an int and is cast back to FaultServer::Mode in uploadIsBounded. The
        // huge rows expect the 1 KB message whether or not the server announces its size, so the
        // limit must also hold while reading a body of unknown length.
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("announceSize");
        QTest::addColumn<QString>("line");
        QTest::newRow("drip") << int(FaultServer::Mode::drip) << true
                              << "Crash report not delivered: the crash-report service did not finish answering within 300 ms";
        QTest::newRow("huge, announced") << int(FaultServer::Mode::huge) << true
                                         << "Crash report not delivered: the crash-report service sent more than 1 KB";
        QTest::newRow("huge, unannounced") << int(FaultServer::Mode::huge) << false
                                           << "Crash report not delivered: the crash-report service sent more than 1 KB";
    }

    void uploadIsBounded()
    {
        QFETCH(int, mode);
        QFETCH(bool, announceSize);
        QFETCH(QString, line);
        FaultServer server;
        server.mode = FaultServer::Mode(mode);
        server.announceSize = announceSize;
        SentryCrashReporter::Settings limited = settings();
        // 300 ms in total and 1024 bytes of answer; the expected log lines quote exactly these
        // limits.
        limited.uploadLimits = {std::chrono::milliseconds(300), 1024};
        SentryCrashReporter reporter(limited);
        // Built by hand because the server here is a FaultServer, not a ServiceServer; beforeSend
        // stays unset.
        Analytics::CrashReporterOptions reporterOptions;
        reporterOptions.dsn = QStringLiteral("http://public-key@127.0.0.1:%1/sub/42").arg(server.serverPort());
        reporterOptions.appHangTimeoutSeconds = 0;
        // Created before start and capture so every line the send writes is collected; the failure
        // message dumps all captured lines.
        TestSupport::LogCapture log;
        reporter.start(reporterOptions);
        reporter.captureError(QStringLiteral("disk full"), {});
        QTRY_VERIFY2(log.lines.contains(line), qPrintable(log.lines.join(QLatin1Char('\n'))));
    }

    // Through the analytics layer: nothing without consent or a DSN.
    void sentOnlyWithConsentAndConfiguration_data()
    {
        QTest::addColumn<bool>("consent");
        QTest::addColumn<bool>("configured");
        QTest::addColumn<int>("sent");
        // Only the row with both consent and a DSN expects a request.
        QTest::newRow("consent and DSN") << true << true << 1;
        QTest::newRow("no consent") << false << true << 0;
        QTest::newRow("no DSN") << true << false << 0;
    }

    void sentOnlyWithConsentAndConfiguration()
    {
        QFETCH(bool, consent);
        QFETCH(bool, configured);
        QFETCH(int, sent);
        ServiceServer server;
        // Settings and analytics state are reset so this row's stored consent and environment DSN
        // alone decide; the no-DSN row sets the variable empty.
        TestSupport::clearSettings();
        Analytics::resetForTesting();
        TestSupport::setSetting(QLatin1String(Analytics::consentCrashKey), consent);
        qputenv("TARNWICK_CRASH_DSN", configured ? dsnFor(server).toUtf8() : QByteArray());
        SentryCrashReporter reporter(settings());
        Analytics::setCrashReporter(&reporter);
        Analytics::startCrashReporting();
        Analytics::captureAuthError(QStringLiteral("refresh failed"), QStringLiteral("signOut"));
        // Called before detaching and counting so any send in progress completes; the count below
        // is then read once, not polled.
        reporter.finishPending();
        // Detached before the stack-owned reporter goes out of scope.
        Analytics::setCrashReporter(nullptr);
        QCOMPARE(server.requests.size(), sent);
        qunsetenv("TARNWICK_CRASH_DSN");
    }

    // The main thread stops answering: the watchdog's own thread reports it.
    void appHangIsReportedOffTheMainThread()
    {
        ServiceServer server;
        // A fake clock in milliseconds read through hangClock, so hang time is driven only by this
        // test. The 5.0 s timeout below is therefore 5000 fake ms, as the expected message states.
        std::atomic<qint64> fakeNow{0};
        auto s = settings();
        s.hangClock = [&] { return fakeNow.load(); };
        // Real-time polling period of the watchdog thread.
        s.hangPollInterval = 5ms;
        SentryCrashReporter reporter(s);
        auto o = options(server);
        o.appHangTimeoutSeconds = 5.0;
        reporter.start(o);
        std::atomic<int> hangs{0};
        // DirectConnection runs the counter on the emitting thread, so it still fires while this
        // thread is blocked in msleep; hangs is atomic for that reason.
        connect(reporter.watchdog(), &AppHangWatchdog::hangDetected, reporter.watchdog(), [&](qint64) { ++hangs; },
                Qt::DirectConnection);

        // Answering pings while time passes is no hang.
        for (int i = 0; i < 20; ++i) {
            // Waiting runs the event loop, so pings are answered while the fake clock moves 100 ms
            // per step and no gap reaches the timeout.
            QTest::qWait(10);
            fakeNow += 100;
        }
        QCOMPARE(hangs.load(), 0);

        // Block this thread while the clock moves on, until the watchdog has seen it.
        for (int i = 0; i < 20000 && hangs.load() == 0; ++i) {
            // msleep does not run the event loop, so pings go unanswered while the clock advances
            // 250 fake ms per real millisecond. After 20 steps 5000 ms have passed; the 20000
            // bound only stops the loop if no hang is ever seen.
            fakeNow += 250;
            QThread::msleep(1);
        }
        QCOMPARE(hangs.load(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 1, 20000);
        const QJsonObject event = eventsOf(server).first();
        QCOMPARE(event["exception"]["values"][0]["type"].toString(), QStringLiteral("App Hanging"));
        QCOMPARE(event["exception"]["values"][0]["value"].toString(), QStringLiteral("App hanging for at least 5000 ms."));
        QCOMPARE(event["release"].toString(), QStringLiteral("1.2.3"));

        // Once per hang; and not at all without consent.
        m_consent = false;
        // Lets the event loop answer pings so the first hang ends before the second block starts.
        QTest::qWait(50);
        for (int i = 0; i < 20000 && hangs.load() == 1; ++i) {
            fakeNow += 250;
            QThread::msleep(1);
        }
        // A second hang is still detected, but with consent withdrawn no further request arrives
        // within 200 ms.
        QCOMPARE(hangs.load(), 2);
        QTest::qWait(200);
        QCOMPARE(server.requests.size(), 1);
    }

    // A report written by the handler becomes a fatal event; it is deleted
    // once the service took it, kept when the service was not reached.
    void crashReportIsSentThenDeleted()
    {
        const QString report = CrashHandler::reportPath(m_dir.path());
        // Report in the handler's line format: key-value lines ending with end. Frames are listed
        // 0x10 then 0x20, and the event is expected to list them reversed.
        TestSupport::writeFile(report, "release 0.9\nenvironment production\nsignal 11\nname SIGSEGV\ntime 1700000000\n"
                                       "address 0x0\nframe 0x10\nframe 0x20\nend\n");
        {
            // The first reporter meets a 503 on its single attempt. Leaving the scope destroys
            // server and reporter before the report file is counted.
            ServiceServer down;
            down.statuses = {503};
            SentryCrashReporter reporter(settings());
            reporter.start(options(down));
            QTRY_COMPARE(down.requests.size(), 1);
            reporter.finishPending();
        }
        // The failed delivery must leave exactly one crash-report file.
        QCOMPARE(QDir(m_dir.path()).entryList({"crash-report*"}).size(), 1);

        ServiceServer server;
        SentryCrashReporter reporter(settings());
        reporter.start(options(server));
        QTRY_COMPARE(server.requests.size(), 1);
        // The file disappears only after the accepted send, so the deletion is awaited separately
        // from the request.
        QTRY_COMPARE(QDir(m_dir.path()).entryList({"crash-report*"}).size(), 0);
        const QJsonObject event = eventsOf(server).first();
        QCOMPARE(event["level"].toString(), QStringLiteral("fatal"));
        // Release comes from the report, not from the settings' 1.2.3, and the timestamp is the
        // report's time in seconds, formatted with milliseconds.
        QCOMPARE(event["release"].toString(), QStringLiteral("0.9"));
        QCOMPARE(event["timestamp"].toString(), QStringLiteral("2023-11-14T22:13:20.000Z"));
        const QJsonObject exception = event["exception"]["values"][0].toObject();
        QCOMPARE(exception["type"].toString(), QStringLiteral("SIGSEGV"));
        // toBool(true) defaults to true, so a missing handled field fails the comparison.
        QCOMPARE(exception["mechanism"]["handled"].toBool(true), false);
        QCOMPARE(exception["stacktrace"]["frames"].toArray(),
                 (QJsonArray{QJsonObject{{"instruction_addr", "0x20"}}, QJsonObject{{"instruction_addr", "0x10"}}}));
    }

    // The real program dies of a fatal signal; the next start sends the
    // report as a fatal event and deletes it. Quitting by SIGTERM sends the
    // analytics signals still waiting.
    void realCrashIsReportedAtTheNextStart()
    {
        // Separate fake services so crash events and analytics signals are counted apart.
        ServiceServer crashes;
        ServiceServer analytics;
        QTemporaryDir data;
        TestSupport::clearSettings();
        TestSupport::setSetting(QLatin1String(Analytics::consentCrashKey), true);
        TestSupport::setSetting(QLatin1String(Analytics::consentAnalyticsKey), true);

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TARNWICK_CRASH_DSN", dsnFor(crashes));
        environment.insert("TARNWICK_ANALYTICS_APP_ID", "crash-test");
        environment.insert("TARNWICK_ANALYTICS_URL", analytics.base() + "/v2/");
        environment.insert("TARNWICK_UPDATE_FEED_URL", "");
        // Nothing listens on the poker client's port; it is never started.
        const QStringList arguments{"--headless", "--no-launch", "--data-dir", data.path(), "--port", "1"};

        // QVERIFY inside the lambda returns only from the lambda, hence the currentTestFailed
        // checks after each call; the first output line is awaited for up to 30 s.
        auto startProgram = [&](QProcess &process) {
            process.setProcessEnvironment(environment);
            process.start(QStringLiteral(TARNWICK_BINARY), arguments);
            QVERIFY(process.waitForStarted());
            // The first event line comes after the reporters started.
            QTRY_VERIFY_WITH_TIMEOUT(process.canReadLine(), 30000);
        };

        QProcess first;
        startProgram(first);
        if (QTest::currentTestFailed())
            return;
        ::kill(pid_t(first.processId()), SIGSEGV);
        QTRY_COMPARE_WITH_TIMEOUT(first.state(), QProcess::NotRunning, 30000);
        QCOMPARE(first.exitStatus(), QProcess::CrashExit);
        const QString report = CrashHandler::reportPath(data.path());
        QVERIFY(QFile::exists(report));
        const QByteArray written = TestSupport::readFile(report);
        // Signal number and name must sit on consecutive lines, with at least one frame and a
        // closing end: the format crashReportIsSentThenDeleted feeds in by hand.
        QVERIFY2(written.contains("signal 11\nname SIGSEGV\n"), written.constData());
        QVERIFY(written.contains("\nframe 0x"));
        QVERIFY(written.endsWith("end\n"));

        QProcess second;
        startProgram(second);
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE_WITH_TIMEOUT(crashes.requests.size(), 1, 30000);
        const QJsonObject event = eventsOf(crashes).first();
        QCOMPARE(event["level"].toString(), QStringLiteral("fatal"));
        QCOMPARE(event["exception"]["values"][0]["type"].toString(), QStringLiteral("SIGSEGV"));
        // The release written by the real handler is the running build's version.
        QCOMPARE(event["release"].toString(), BuildConfig::version());
        QVERIFY(event["exception"]["values"][0]["stacktrace"]["frames"].toArray().size() > 1);
        QTRY_COMPARE_WITH_TIMEOUT(QDir(data.path()).entryList({"crash-report*"}).size(), 0, 30000);

        // SIGTERM is a quit like the others: "App.Launched" still goes out.
        ::kill(pid_t(second.processId()), SIGTERM);
        QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 30000);
        // SIGTERM must give a normal exit with code 0. Signals are then gathered from every batch
        // the analytics server received, and exactly two App.Launched are expected across both
        // runs.
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QStringList types;
        for (const auto &request : analytics.requests) {
            for (const QJsonValue &signal : QJsonDocument::fromJson(request.body).array())
                types.append(signal["type"].toString());
        }
        QCOMPARE(types, (QStringList{"App.Launched", "App.Launched"}));
        TestSupport::clearSettings();
    }

    // Without consent a report found at start is deleted unsent.
    void reportWithoutConsentIsDeletedUnsent()
    {
        // With settings cleared there is no stored consent. The report must be removed during
        // startCrashReporting itself, checked right after the call, and no request may follow
        // within 50 ms.
        ServiceServer server;
        QTemporaryDir data;
        TestSupport::clearSettings();
        Analytics::resetForTesting();
        qputenv("TARNWICK_CRASH_DSN", dsnFor(server).toUtf8());
        const QString report = CrashHandler::reportPath(data.path());
        TestSupport::writeFile(report, "signal 6\nname SIGABRT\nend\n");
        Analytics::setDataDirectory(data.path());
        Analytics::startCrashReporting();
        // Reset to empty before the temporary directory is destroyed.
        Analytics::setDataDirectory({});
        QVERIFY(!QFile::exists(report));
        QTest::qWait(50);
        QCOMPARE(server.requests.size(), 0);
        qunsetenv("TARNWICK_CRASH_DSN");
    }
};

TARNWICK_TEST_MAIN(TestCrashReports)
#include "tst_crashreports.moc"
