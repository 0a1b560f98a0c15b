/*
 * Tests the Analytics front end through TestSupport::RecordingAnalytics, which records the app ids
 * started, the signals sent, the error reports and the crash-reporter options. init clears
 * settings, resets Analytics and blanks both environment variables. Each test then writes consent
 * to settings and the app id and DSN to the environment before starting anything. Starting needs
 * both consent and configuration, and every send reads consent again. The Sentry event helpers and
 * scrub are called directly to check what a report would contain.
 */
#include "TestSupport.h"

#include "services/Analytics.h"
#include "services/SentryEnvelope.h"

#include <QJsonDocument>

using TestSupport::RecordingAnalytics;

class TestAnalytics : public QObject {
    Q_OBJECT

    void configure(const char *appId, const char *dsn)
    {
        // These variables stay set in the process for the rest of the test, and init blanks them
        // again before the next one.
        qputenv("TARNWICK_ANALYTICS_APP_ID", appId);
        qputenv("TARNWICK_CRASH_DSN", dsn);
    }
    void consent(bool analytics, bool crash)
    {
        // Consent is written under the same keys Analytics exposes, so the test writes exactly
        // what the code reads.
        TestSupport::setSetting(QLatin1String(Analytics::consentAnalyticsKey), analytics);
        TestSupport::setSetting(QLatin1String(Analytics::consentCrashKey), crash);
    }

private Q_SLOTS:
    void init()
    {
        TestSupport::clearSettings();
        // Resetting here keeps a reporter started by an earlier test from carrying over.
        Analytics::resetForTesting();
        configure("", "");
    }

    void startRules_data()
    {
        QTest::addColumn<bool>("analyticsConsent");
        QTest::addColumn<QByteArray>("appId");
        QTest::addColumn<bool>("crashConsent");
        QTest::addColumn<QByteArray>("dsn");
        QTest::addColumn<bool>("analyticsStarts");
        QTest::addColumn<bool>("crashStarts");

        // Each service starts only with its own consent and its own configuration, and the other
        // service's settings have no effect, as the analytics-only and crash-only rows show.
        QTest::newRow("both consented and configured") << true << QByteArray("app") << true << QByteArray("https://k@h/1") << true << true;
        QTest::newRow("no consent") << false << QByteArray("app") << false << QByteArray("https://k@h/1") << false << false;
        QTest::newRow("consent, nothing configured") << true << QByteArray("") << true << QByteArray("") << false << false;
        QTest::newRow("analytics only") << true << QByteArray("app") << false << QByteArray("https://k@h/1") << true << false;
        QTest::newRow("crash only") << false << QByteArray("app") << true << QByteArray("https://k@h/1") << false << true;
    }

    void startRules()
    {
        QFETCH(bool, analyticsConsent);
        QFETCH(QByteArray, appId);
        QFETCH(bool, crashConsent);
        QFETCH(QByteArray, dsn);
        QFETCH(bool, analyticsStarts);
        QFETCH(bool, crashStarts);

        // Consent and configuration come before the start calls, which read both. One signal and
        // one store error are then sent, so the counts show whether each channel delivered.
        consent(analyticsConsent, crashConsent);
        configure(appId, dsn);
        RecordingAnalytics rec;
        Analytics::startAnalytics();
        Analytics::startCrashReporting();
        Analytics::signal(QStringLiteral("App.Launched"));
        Analytics::captureStoreError(QStringLiteral("disk full"), QStringLiteral("save"));

        QCOMPARE(Analytics::analyticsStarted(), analyticsStarts);
        QCOMPARE(Analytics::crashReportingStarted(), crashStarts);
        // The analytics client receives the configured app id, converted from UTF-8.
        QCOMPARE(rec.startedAppIds, analyticsStarts ? QStringList{QString::fromUtf8(appId)} : QStringList{});
        QCOMPARE(rec.signals_.size(), analyticsStarts ? 1 : 0);
        QCOMPARE(rec.reports.size(), crashStarts ? 1 : 0);
    }

    void crashReporterOptions()
    {
        consent(false, true);
        configure("", "https://public@crash.example/42");
        RecordingAnalytics rec;
        Analytics::startCrashReporting();
        // The options passed to the crash reporter carry the DSN unchanged, turn tracing and
        // default PII off, set a five-second hang timeout and install a beforeSend hook. Calling
        // the hook here shows that it drops the user object.
        QCOMPARE(rec.crashStarts.size(), 1);
        const Analytics::CrashReporterOptions &options = rec.crashStarts.first();
        QCOMPARE(options.dsn, QStringLiteral("https://public@crash.example/42"));
        QCOMPARE(options.tracingEnabled, false);
        QCOMPARE(options.sendDefaultPii, false);
        QCOMPARE(options.appHangTimeoutSeconds, 5.0);
        QVERIFY(options.beforeSend);
        const QJsonObject scrubbed = options.beforeSend(QJsonObject{{QLatin1String("user"), QJsonObject{{QLatin1String("id"), 1}}}});
        QVERIFY(!scrubbed.contains(QLatin1String("user")));
    }

    // Consent is read at every send: withdrawing it stops events at once, and
    // granting it later sends nothing until the next launch.
    void consentIsReadAtEverySend()
    {
        consent(true, true);
        configure("app", "https://k@h/1");
        RecordingAnalytics rec;
        Analytics::startAnalytics();
        Analytics::startCrashReporting();

        Analytics::signal(QStringLiteral("Note.Edited"));
        consent(false, false);
        Analytics::signal(QStringLiteral("Note.Edited"));
        // After consent is withdrawn, neither the latency signal nor the parse-failure report gets
        // through, even though both services are still started.
        Analytics::firstAttachLatency(10);
        Analytics::reportParseFailure(QStringLiteral("x"));
        QCOMPARE(rec.signals_.size(), 1);
        QCOMPARE(rec.reports.size(), 0);

        // Granting consent again in the same run resumes signals, because analytics never stopped.
        consent(true, true);
        Analytics::signal(QStringLiteral("Note.Edited"));
        QCOMPARE(rec.signals_.size(), 2);

        Analytics::resetForTesting(); // a launch without consent
        consent(false, false);
        // startAnalytics without consent leaves analytics unstarted, so consent granted afterwards
        // still lets no signal through.
        Analytics::startAnalytics();
        consent(true, true); // granted later in that run
        Analytics::signal(QStringLiteral("Note.Edited"));
        QCOMPARE(rec.signals_.size(), 2);
    }

    void latencyBuckets_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("bucket");
        // Each edge belongs to the higher bucket: 999 gives <1s, 1000 gives 1-3s, and 30000 gives
        // >30s. At 3600000 there is still no bucket above >30s.
        const std::pair<qint64, const char *> cases[] = {{0, "<1s"},      {999, "<1s"},     {1000, "1-3s"},    {2999, "1-3s"},
                                                         {3000, "3-5s"},  {4999, "3-5s"},   {5000, "5-10s"},   {9999, "5-10s"},
                                                         {10000, "10-30s"}, {29999, "10-30s"}, {30000, ">30s"}, {3600000, ">30s"}};
        for (const auto &[ms, bucket] : cases)
            QTest::addRow("%lld ms", ms) << ms << QString::fromLatin1(bucket);
    }

    void latencyBuckets()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, bucket);
        QCOMPARE(Analytics::latencyBucket(ms), bucket);

        consent(true, false);
        configure("app", "");
        RecordingAnalytics rec;
        Analytics::startAnalytics();
        // The signal carries only the bucket, never the raw milliseconds.
        Analytics::firstAttachLatency(ms);
        QCOMPARE(rec.signals_.size(), 1);
        QCOMPARE(rec.signals_.first().name, QStringLiteral("CDP.FirstAttachLatency"));
        QCOMPARE(rec.signals_.first().parameters, (Analytics::Parameters{{QStringLiteral("bucket"), bucket}}));
    }

    void errorReportsCarryTheirTags()
    {
        consent(false, true);
        configure("", "https://k@h/1");
        RecordingAnalytics rec;
        Analytics::startCrashReporting();
        // A store error is tagged with its operation after 'playerStore.'. An auth error carries a
        // method tag. A parse failure is a warning-level event whose text and missingKey tag both
        // name the missing key.
        Analytics::captureStoreError(QStringLiteral("e1"), QStringLiteral("load"));
        Analytics::captureAuthError(QStringLiteral("e2"), QStringLiteral("magicLink"));
        Analytics::reportParseFailure(QStringLiteral("popup-read-expression-result"));

        QCOMPARE(rec.reports.size(), 3);
        QCOMPARE(rec.reports[0].text, QStringLiteral("e1"));
        QCOMPARE(rec.reports[0].tags, (Analytics::Parameters{{QStringLiteral("category"), QStringLiteral("playerStore.load")}}));
        QCOMPARE(rec.reports[1].tags, (Analytics::Parameters{{QStringLiteral("category"), QStringLiteral("auth")},
                                                            {QStringLiteral("method"), QStringLiteral("magicLink")}}));
        QCOMPARE(rec.reports[2].kind, QStringLiteral("event"));
        QCOMPARE(rec.reports[2].level, Analytics::Level::warning);
        QCOMPARE(rec.reports[2].text, QStringLiteral("CDP parse failure: missing popup-read-expression-result"));
        QCOMPARE(rec.reports[2].tags, (Analytics::Parameters{{QStringLiteral("category"), QStringLiteral("cdp.parse")},
                                                            {QStringLiteral("missingKey"), QStringLiteral("popup-read-expression-result")}}));
    }

    void scrubRemovesSensitiveKeysOnly()
    {
        // scrub removes the user object and deletes sensitive keys inside extra, tags and each
        // breadcrumb's data. Names match case-sensitively, so 'player' goes and 'Player' stays.
        // Other keys, and breadcrumbs without data, are left as they are.
        const QJsonObject event = QJsonDocument::fromJson(R"({
            "event_id": "abc",
            "user": {"id": "u1", "email": "a@b.c"},
            "extra": {"tableTitle": "NL 1/2", "frames": 12},
            "tags": {"player": "Ann", "Player": "kept", "category": "auth", "email": "a@b.c", "userId": "7"},
            "breadcrumbs": {"values": [
                {"message": "m", "data": {"table": "5", "stakes": "1/2", "handle": "h", "blindLabel": "b", "count": 2}},
                {"message": "no data"}
            ]}
        })").object();
        const QJsonObject expected = QJsonDocument::fromJson(R"({
            "event_id": "abc",
            "extra": {"frames": 12},
            "tags": {"Player": "kept", "category": "auth"},
            "breadcrumbs": {"values": [
                {"message": "m", "data": {"count": 2}},
                {"message": "no data"}
            ]}
        })").object();
        QCOMPARE(Analytics::scrub(event), expected);
        // The list holds ten keys. Each one is removed from extra on its own while a neighbouring
        // key stays.
        QCOMPARE(Analytics::sensitiveKeys().size(), 10);
        for (const QString &key : Analytics::sensitiveKeys()) {
            const QJsonObject scrubbed = Analytics::scrub(QJsonObject{{QLatin1String("extra"), QJsonObject{{key, 1}, {QLatin1String("keep"), 1}}}});
            QCOMPARE(scrubbed.value(QLatin1String("extra")).toObject().keys(), QStringList{QStringLiteral("keep")});
        }
    }

    void emailAddressesAreScrubbed_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("scrubbed");
        // Addresses become [email] when the local part has a plus sign, accented letters or a
        // quoted string with an escaped quote. The same holds when the domain is non-ASCII,
        // punycode, written with an ideographic full stop or a bracketed IP literal. Several
        // addresses on one line are each replaced. An @ between numbers or spaces is left alone.
        const struct { const char *text, *scrubbed; } cases[] = {
            {"link for ann.b+poker@mail.example.com expired", "link for [email] expired"},
            {"link for jürgen@müller.de expired", "link for [email] expired"},
            {"link for ann@例え.jp expired", "link for [email] expired"},
            {"link for \"ann smith\"@example.com expired", "link for [email] expired"},
            {"link for \"ann\\\"s\"@example.com expired", "link for [email] expired"},
            {"to: Ünal.Çelik@posta.com.tr, ann@例え。jp", "to: [email], [email]"},
            {"user <ann@[192.0.2.1]>", "user <[email]>"},
            {"ann@xn--mller-kva.de failed", "[email] failed"},
            {"no address here: 1/2 @ table 5, price 3@4", "no address here: 1/2 @ table 5, price 3@4"},
        };
        for (const auto &c : cases)
            QTest::newRow(c.text) << QString::fromUtf8(c.text) << QString::fromUtf8(c.scrubbed);
    }

    void emailAddressesAreScrubbed()
    {
        QFETCH(QString, text);
        QFETCH(QString, scrubbed);
        QCOMPARE(Sentry::withoutEmailAddresses(text), scrubbed);
        // The same holds in the report that leaves, as message and as error.
        const QJsonObject message = Sentry::makeEvent(Analytics::Level::warning, text, QString(), {}, {}, QDateTime::currentDateTimeUtc());
        QCOMPARE(message[u"message"].toString(), scrubbed);
        const QJsonObject error = Sentry::makeEvent(Analytics::Level::error, text, QStringLiteral("Error"), {}, {}, QDateTime::currentDateTimeUtc());
        QCOMPARE(QJsonValue(error)[u"exception"][u"values"][0][u"value"].toString(), scrubbed);
    }

    // A usage event carries the kind of action, never what the user typed
    // (a tag's text, a type's emoji); an event outside the vocabulary
    // carries nothing.
    void eventsCarryOnlyTheirVocabulary()
    {
        consent(true, false);
        configure("app", "");
        RecordingAnalytics rec;
        Analytics::startAnalytics();
        // label and emoji are dropped from the toggle events while action survives. Flag.Changed
        // keeps color. An unknown event name is still sent, but with no parameters.
        Analytics::signal(QStringLiteral("Tag.Toggled"),
                          {{QStringLiteral("label"), QStringLiteral("fish from Leeds")}, {QStringLiteral("action"), QStringLiteral("added")}});
        Analytics::signal(QStringLiteral("VillainType.Toggled"),
                          {{QStringLiteral("emoji"), QStringLiteral("🦈")}, {QStringLiteral("action"), QStringLiteral("removed")}});
        Analytics::signal(QStringLiteral("Flag.Changed"), {{QStringLiteral("color"), QStringLiteral("red")}});
        Analytics::signal(QStringLiteral("Something.New"), {{QStringLiteral("text"), QStringLiteral("a note")}});
        QCOMPARE(rec.signals_.size(), 4);
        QCOMPARE(rec.signals_[0].parameters, (Analytics::Parameters{{QStringLiteral("action"), QStringLiteral("added")}}));
        QCOMPARE(rec.signals_[1].parameters, (Analytics::Parameters{{QStringLiteral("action"), QStringLiteral("removed")}}));
        QCOMPARE(rec.signals_[2].parameters, (Analytics::Parameters{{QStringLiteral("color"), QStringLiteral("red")}}));
        QCOMPARE(rec.signals_[3].name, QStringLiteral("Something.New"));
        QVERIFY(rec.signals_[3].parameters.isEmpty());
    }

    void loggingClientsScrubBeforeSending()
    {
        // The default reporter runs the hook before anything would leave.
        Analytics::LoggingCrashReporter reporter;
        // The hook sets this flag when it runs, so a capture that bypasses beforeSend leaves it
        // false.
        bool hookRan = false;
        Analytics::CrashReporterOptions options;
        options.beforeSend = [&](QJsonObject e) {
            hookRan = true;
            return Analytics::scrub(e);
        };
        reporter.start(options);
        reporter.captureError(QStringLiteral("boom"), {{QStringLiteral("player"), QStringLiteral("Ann")}});
        QVERIFY(hookRan);
    }
};

TARNWICK_TEST_MAIN(TestAnalytics)
#include "tst_analytics.moc"
