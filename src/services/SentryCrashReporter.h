#pragma once

#include "AnalyticsClients.h"
#include "AppHangWatchdog.h"
#include "SentryEnvelope.h"
#include "common/NetworkLimits.h"

#include <QObject>
#include <QSet>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

// Posts envelopes to the crash-report service from the thread it lives on.
class EnvelopeSender : public QObject {
    Q_OBJECT

public:
    // The service answers a few bytes at once; a send that takes longer or
    // answers more is cut off.
    static constexpr NetworkLimits::Limits defaultLimits{std::chrono::seconds(30), 64 * 1024};

    EnvelopeSender(Sentry::Dsn dsn, QString clientVersion, QObject *parent = nullptr,
                   NetworkLimits::Limits limits = defaultLimits);

    // Sends one event. done(status) follows with the HTTP status, or 0 when
    // the service could not be reached.
    void send(const QJsonObject &event, std::function<void(int status)> done = {});
    int pending() const { return int(m_pending.size()); }
    // Runs the event loop until every send has finished or the time is up.
    void waitForPending(std::chrono::milliseconds limit);

private:
    Sentry::Dsn m_dsn;
    QString m_clientVersion;
    NetworkLimits::Limits m_limits;
    QNetworkAccessManager *m_network;
    QSet<QNetworkReply *> m_pending;
};

// Our own client for the crash-report service: error and warning events,
// the report of the last fatal crash, and app hangs.
class SentryCrashReporter final : public QObject, public Analytics::CrashReporter {
    Q_OBJECT

public:
    struct Settings {
        QString dataDirectory; // where the crash report is written
        Sentry::EventContext context;
        // Consent, read when a hang is reported (the other events are
        // gated by the analytics layer before they get here).
        std::function<bool()> mayReport;
        bool installCrashHandler = true;
        AppHangWatchdog::MonotonicClock hangClock; // empty: the steady clock
        std::chrono::milliseconds hangPollInterval{1000};
        std::chrono::milliseconds quitWait{2000};
        NetworkLimits::Limits uploadLimits = EnvelopeSender::defaultLimits;
    };

    explicit SentryCrashReporter(Settings settings, QObject *parent = nullptr);
    ~SentryCrashReporter() override;

    void start(const Analytics::CrashReporterOptions &options) override;
    void captureError(const QString &error, const Analytics::Parameters &tags) override;
    void captureEvent(Analytics::Level level, const QString &message, const Analytics::Parameters &tags) override;

    AppHangWatchdog *watchdog() const { return m_watchdog.get(); }
    // Waits briefly for reports still on their way (quitting).
    void finishPending();

    // Deletes every crash report in the folder unsent (no consent).
    static void discardCrashReports(const QString &dataDirectory);

private:
    void submit(QJsonObject event, std::function<void(int status)> done = {});
    void sendCrashReports();

    Settings m_settings;
    Analytics::CrashReporterOptions m_options;
    std::optional<Sentry::Dsn> m_dsn;
    EnvelopeSender *m_sender = nullptr;
    std::unique_ptr<AppHangWatchdog> m_watchdog;
};
