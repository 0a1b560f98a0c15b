#pragma once

#include "AnalyticsClients.h"

#include <QJsonArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

// Our own client for the analytics ingestion API. Signals wait in a bounded
// queue, kept in a file between runs, and go out in batches of at most 100
// every 10 seconds and when the program quits. A failed batch is retried
// with a growing delay (up to 5 minutes), except on the service's permanent
// errors, which drop it.
class TelemetryDeckClient final : public QObject, public Analytics::AnalyticsClient {
    Q_OBJECT

public:
    struct Settings {
        QUrl endpoint;
        QString queueFile;     // the queue between runs
        QString installId;     // stable and random; sent only as its SHA-256
        // Consent, read again before every request.
        std::function<bool()> consented;
        std::chrono::milliseconds sendInterval{10000};
        std::chrono::milliseconds maximumRetryDelay{300000};
        std::chrono::milliseconds quitWait{2000};
        int maximumQueued = 1000;
        int batchSize = 100;
    };

    explicit TelemetryDeckClient(Settings settings, QObject *parent = nullptr);
    ~TelemetryDeckClient() override;

    void start(const QString &appId) override;
    void send(const QString &name, const Analytics::Parameters &parameters) override;

    // Sends the next batch now, unless one is on its way.
    void sendBatch();
    // Sends what is queued, waiting briefly (quitting).
    void sendPendingBeforeQuit();

    int queuedCount() const { return int(m_inFlight.size() + m_queue.size()); }
    std::chrono::milliseconds retryDelay() const { return m_delay; }
    bool requestInFlight() const { return m_reply != nullptr; }
    QString sessionId() const { return m_sessionId; }
    QString clientUser() const { return m_clientUser; }

    // The stable install id kept in the settings, made on first use.
    static QString storedInstallId();
    // The service's codes on which a batch is dropped rather than retried.
    static bool isPermanentError(int status);

Q_SIGNALS:
    // A request ended: the HTTP status, or 0 when the service was not reached.
    void batchFinished(int status);

private:
    void loadQueue();
    void saveQueue();
    void finishBatch(int status);

    Settings m_settings;
    QString m_appId;
    QString m_clientUser;
    QString m_sessionId;
    QNetworkAccessManager *m_network;
    QTimer m_timer;
    QJsonArray m_queue;
    QJsonArray m_inFlight;
    QNetworkReply *m_reply = nullptr;
    std::chrono::milliseconds m_delay;
    bool m_started = false;
};
