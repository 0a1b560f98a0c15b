/*
 * Tests the telemetry client that batches signals into JSON arrays, posts them to a local fake
 * endpoint and keeps unsent ones in a queue file between runs. settingsFor points a client at an
 * endpoint, a queue file in the shared temporary directory and a consent callback reading
 * m_consent. Its timers are long enough that tests drive every send by hand through sendBatch and
 * sendPendingBeforeQuit. Cases cover the wire shape and batch size, which statuses drop or keep a
 * batch, doubling back-off, persistence across restarts, the queue cap, consent withdrawal,
 * sending at quit, and gating through the analytics layer.
 */
#include "ServiceServer.h"
#include "TestSupport.h"

#include "services/Analytics.h"
#include "services/TelemetryDeckClient.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>

#include <memory>

using namespace std::chrono_literals;

namespace {
// A local port with nothing listening.
QUrl unreachable()
{
    // Listens on an ephemeral port only to learn a free number; the probe closes when the function
    // returns, leaving that port unused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return QUrl(QStringLiteral("http://127.0.0.1:%1/v2/").arg(probe.serverPort()));
}

// Each request body is a JSON array of signal objects; a non-array body yields an empty array.
QJsonArray signalsOf(const ServiceServer::Request &request) { return QJsonDocument::fromJson(request.body).array(); }
} // namespace

class TestTelemetry : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Read by the consented callback on each check, so flipping it mid-test withdraws consent.
    bool m_consent = true;

    // sendInterval is also the retry delay the answers test expects after success, and the 5 h
    // maximum leaves room for one doubling to 2 h.
    TelemetryDeckClient::Settings settingsFor(const QUrl &endpoint, const QString &queueName = QStringLiteral("queue.json"))
    {
        TelemetryDeckClient::Settings settings;
        settings.endpoint = endpoint;
        settings.queueFile = m_dir.filePath(queueName);
        settings.installId = QStringLiteral("install-1");
        settings.consented = [this] { return m_consent; };
        // Timers never fire on their own in these tests: batches are sent by hand.
        settings.sendInterval = 1h;
        settings.maximumRetryDelay = 5h;
        settings.quitWait = 10s;
        return settings;
    }

private Q_SLOTS:
    void init()
    {
        m_consent = true;
        // Removes the default queue file so no test inherits signals left by an earlier one.
        QFile::remove(m_dir.filePath(QStringLiteral("queue.json")));
    }

    // The wire shape, and batches of at most 100.
    void sendsBatchesOfSignals()
    {
        ServiceServer server;
        TelemetryDeckClient client(settingsFor(QUrl(server.base() + QStringLiteral("/v2/"))));
        client.start(QStringLiteral("APP-ID"));
        for (int i = 0; i < 250; ++i)
            client.send(QStringLiteral("Signal.%1").arg(i), {{QStringLiteral("n"), QString::number(i)}});
        // One sendBatch of 250 queued signals goes out as three requests of 100, 100 and 50, in
        // send order.
        client.sendBatch();
        QTRY_COMPARE(server.requests.size(), 3);
        QTRY_COMPARE(client.queuedCount(), 0);

        QCOMPARE(signalsOf(server.requests[0]).size(), 100);
        QCOMPARE(signalsOf(server.requests[1]).size(), 100);
        QCOMPARE(signalsOf(server.requests[2]).size(), 50);
        QCOMPARE(server.requests[0].path, QStringLiteral("/v2/"));
        QCOMPARE(server.requests[0].headers.value("content-type"), QByteArray("application/json"));
        // clientUser is the SHA-256 hex digest of the install id, not the id itself.
        const QString clientUser = QString::fromLatin1(QCryptographicHash::hash("install-1", QCryptographicHash::Sha256).toHex());
        const QJsonObject first = signalsOf(server.requests[0]).first().toObject();
        QCOMPARE(first, (QJsonObject{{"appID", "APP-ID"},
                                     {"clientUser", clientUser},
                                     {"sessionID", client.sessionId()},
                                     {"type", "Signal.0"},
                                     {"payload", QJsonObject{{"n", "0"}}},
                                     {"isTestMode", false}}));
        QCOMPARE(signalsOf(server.requests[2]).last().toObject().value("type").toString(), QStringLiteral("Signal.249"));
        // Once everything is delivered, the queue file is removed.
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("queue.json"))));
    }

    void answers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("kept");
        // 4xx answers, 501 and 505 drop the batch. 500, 502, 503 and 429 keep it for another
        // attempt.
        for (int status : {400, 401, 403, 404, 413, 422, 501, 505})
            QTest::addRow("%d drops the batch", status) << status << false;
        for (int status : {500, 502, 503, 429})
            QTest::addRow("%d keeps it for a retry", status) << status << true;
        QTest::newRow("200 delivers") << 200 << false;
    }

    void answers()
    {
        QFETCH(int, status);
        QFETCH(bool, kept);
        ServiceServer server;
        server.statuses = {status};
        TelemetryDeckClient client(settingsFor(QUrl(server.base())));
        client.start(QStringLiteral("app"));
        client.send(QStringLiteral("A"), {});
        client.send(QStringLiteral("B"), {});
        QSignalSpy finished(&client, &TelemetryDeckClient::batchFinished);
        client.sendBatch();
        QVERIFY(finished.wait());
        QCOMPARE(finished.first().first().toInt(), status);
        QCOMPARE(client.queuedCount(), kept ? 2 : 0);
        // A kept batch doubles the delay from the 1 h interval to 2 h; a dropped or delivered one
        // leaves it at the interval.
        QCOMPARE(client.retryDelay(), kept ? 2h : 1h);
        QCOMPARE(QFile::exists(m_dir.filePath(QStringLiteral("queue.json"))), kept);
        if (kept) { // the retry sends the same signals, in order
            client.sendBatch();
            QTRY_COMPARE(server.requests.size(), 2);
            // The retry body must equal the first one byte for byte.
            QCOMPARE(server.requests[1].body, server.requests[0].body);
            QTRY_COMPARE(client.queuedCount(), 0);
            QCOMPARE(client.retryDelay(), 1h);
        }
    }

    // Each failure doubles the wait, up to the longest.
    void backsOffUpToTheLongestDelay()
    {
        // Every attempt fails to connect and reports status 0.
        auto settings = settingsFor(unreachable());
        settings.sendInterval = 10s;
        settings.maximumRetryDelay = 300s;
        TelemetryDeckClient client(settings);
        client.start(QStringLiteral("app"));
        client.send(QStringLiteral("A"), {});
        QList<qint64> delays;
        for (int i = 0; i < 7; ++i) {
            QSignalSpy finished(&client, &TelemetryDeckClient::batchFinished);
            client.sendBatch();
            QVERIFY(finished.wait());
            QCOMPARE(finished.first().first().toInt(), 0);
            delays.append(std::chrono::duration_cast<std::chrono::seconds>(client.retryDelay()).count());
        }
        // Starting from the 10 s interval, each failure doubles the delay: 20, 40, 80, 160. The
        // next doubling to 320 is capped at 300, and it stays there; the single signal is never
        // dropped.
        QCOMPARE(delays, (QList<qint64>{20, 40, 80, 160, 300, 300, 300}));
        QCOMPARE(client.queuedCount(), 1);
    }

    // Signals that could not be sent wait in the file for the next run.
    void queueSurvivesARestart()
    {
        QString firstSession;
        {
            TelemetryDeckClient offline(settingsFor(unreachable()));
            offline.start(QStringLiteral("app"));
            firstSession = offline.sessionId();
            offline.send(QStringLiteral("A"), {});
            offline.send(QStringLiteral("B"), {});
            QSignalSpy finished(&offline, &TelemetryDeckClient::batchFinished);
            offline.sendBatch();
            QVERIFY(finished.wait());
            // Queued after the failed attempt; leaving the scope must persist A, B and C to the
            // file.
            offline.send(QStringLiteral("C"), {});
        }
        QVERIFY(QFile::exists(m_dir.filePath(QStringLiteral("queue.json"))));

        ServiceServer server;
        TelemetryDeckClient next(settingsFor(QUrl(server.base())));
        // A new client has a fresh session id even before start.
        QVERIFY(next.sessionId() != firstSession);
        next.start(QStringLiteral("app"));
        next.send(QStringLiteral("D"), {});
        next.sendBatch();
        QTRY_COMPARE(server.requests.size(), 1);
        QStringList types, sessions;
        for (const QJsonValue &signal : signalsOf(server.requests[0])) {
            types.append(signal["type"].toString());
            sessions.append(signal["sessionID"].toString());
        }
        QCOMPARE(types, (QStringList{"A", "B", "C", "D"}));
        // Restored signals keep the session id they were recorded with; only D carries the new
        // one.
        QCOMPARE(sessions, (QStringList{firstSession, firstSession, firstSession, next.sessionId()}));
        QTRY_VERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("queue.json"))));
    }

    void queueIsBounded()
    {
        auto settings = settingsFor(unreachable());
        // With a cap of 3, five sends keep the newest three: A and B are dropped, and C heads the
        // stored queue.
        settings.maximumQueued = 3;
        {
            TelemetryDeckClient client(settings);
            client.start(QStringLiteral("app"));
            for (const char *type : {"A", "B", "C", "D", "E"})
                client.send(QString::fromLatin1(type), {});
            QCOMPARE(client.queuedCount(), 3);
        }
        QJsonArray stored = QJsonDocument::fromJson(TestSupport::readFile(m_dir.filePath(QStringLiteral("queue.json")))).array();
        QCOMPARE(stored.size(), 3);
        QCOMPARE(stored.first()["type"].toString(), QStringLiteral("C"));
    }

    // Consent is read again before a request: withdrawn, nothing waiting goes out.
    void consentWithdrawnBeforeSending()
    {
        ServiceServer server;
        TelemetryDeckClient client(settingsFor(QUrl(server.base())));
        client.start(QStringLiteral("app"));
        client.send(QStringLiteral("A"), {});
        // Withdrawn after A is queued: both sending paths must send nothing and also discard the
        // queue and its file.
        m_consent = false;
        client.sendBatch();
        client.sendPendingBeforeQuit();
        QTest::qWait(50);
        QCOMPARE(server.requests.size(), 0);
        QCOMPARE(client.queuedCount(), 0);
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("queue.json"))));
    }

    // Quitting sends what waits before the program goes.
    void quitSendsPendingSignals()
    {
        ServiceServer server;
        TelemetryDeckClient client(settingsFor(QUrl(server.base())));
        client.start(QStringLiteral("app"));
        for (int i = 0; i < 150; ++i)
            client.send(QStringLiteral("S"), {});
        // Two batches for 150 signals, counted right after the call without waiting, so both
        // requests must have arrived before it returns.
        client.sendPendingBeforeQuit();
        QCOMPARE(server.requests.size(), 2);
        QCOMPARE(client.queuedCount(), 0);
    }

    // Through the analytics layer: only with consent and an app id.
    void sentOnlyWithConsentAndConfiguration_data()
    {
        QTest::addColumn<bool>("consent");
        QTest::addColumn<QByteArray>("appId");
        QTest::addColumn<int>("sent");
        QTest::newRow("consent and app id") << true << QByteArray("app") << 1;
        QTest::newRow("no consent") << false << QByteArray("app") << 0;
        QTest::newRow("no app id") << true << QByteArray("") << 0;
    }

    void sentOnlyWithConsentAndConfiguration()
    {
        QFETCH(bool, consent);
        QFETCH(QByteArray, appId);
        QFETCH(int, sent);
        TestSupport::clearSettings();
        Analytics::resetForTesting();
        TestSupport::setSetting(QLatin1String(Analytics::consentAnalyticsKey), consent);
        // The no-app-id row sets the variable empty.
        qputenv("TARNWICK_ANALYTICS_APP_ID", appId);
        ServiceServer server;
        auto settings = settingsFor(QUrl(server.base()));
        // Consent is read from stored settings under the same key the analytics layer uses, so the
        // row's value governs both.
        settings.consented = [] { return QSettings().value(QLatin1String(Analytics::consentAnalyticsKey)).toBool(); };
        TelemetryDeckClient client(settings);
        Analytics::setAnalyticsClient(&client);
        Analytics::startAnalytics();
        Analytics::signal(QStringLiteral("App.Launched"));
        client.sendPendingBeforeQuit();
        Analytics::setAnalyticsClient(nullptr);
        // A short wait lets any late request arrive before counting.
        QTest::qWait(20);
        QCOMPARE(server.requests.size(), sent);
        if (sent)
            QCOMPARE(signalsOf(server.requests[0]).first()["type"].toString(), QStringLiteral("App.Launched"));
    }
};

TARNWICK_TEST_MAIN(TestTelemetry)
#include "tst_telemetry.moc"
