#include "SentryCrashReporter.h"

#include "CrashHandler.h"
#include "common/BuildConfig.h"
#include "common/Log.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

namespace {
// Reports moved aside to be sent, so a new crash cannot overwrite one on its way.
const QString sendingPattern = QStringLiteral("crash-report-*.txt");

bool isDefinitive(int status)
{
    // Accepted, or refused for good (a report the service will never take).
    return (status >= 200 && status < 300) || (status >= 400 && status < 500 && status != 429);
}
} // namespace

EnvelopeSender::EnvelopeSender(Sentry::Dsn dsn, QString clientVersion, QObject *parent, NetworkLimits::Limits limits)
    : QObject(parent), m_dsn(std::move(dsn)), m_clientVersion(std::move(clientVersion)), m_limits(limits),
      m_network(new QNetworkAccessManager(this))
{
}

void EnvelopeSender::send(const QJsonObject &event, std::function<void(int)> done)
{
    const QByteArray body = Sentry::envelope(event, QDateTime::currentDateTimeUtc());
    if (body.isEmpty()) {
        Log::line(QStringLiteral("Crash report too large to send: ") + event.value(QLatin1String("event_id")).toString());
        if (done)
            done(413);
        return;
    }
    QNetworkRequest request(m_dsn.envelopeUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-sentry-envelope"));
    request.setRawHeader("X-Sentry-Auth", Sentry::authHeader(m_dsn.publicKey, m_clientVersion));
    request.setTransferTimeout(30000);
    QNetworkReply *reply = m_network->post(request, body);
    NetworkLimits::apply(reply, m_limits);
    m_pending.insert(reply);
    connect(reply, &QNetworkReply::finished, this, [this, reply, done = std::move(done)] {
        m_pending.remove(reply);
        reply->deleteLater();
        const QString exceeded = NetworkLimits::exceeded(reply);
        // An answer cut short is no answer: the report may be sent again.
        const int status = exceeded.isEmpty() ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
        if (!exceeded.isEmpty())
            Log::line(QStringLiteral("Crash report not delivered: the crash-report service ") + exceeded);
        else if (status < 200 || status >= 300)
            Log::line(QStringLiteral("Crash report not delivered: ")
                      + (status > 0 ? QStringLiteral("HTTP %1").arg(status) : Log::escaped(reply->errorString())));
        if (done)
            done(status);
    });
}

void EnvelopeSender::waitForPending(std::chrono::milliseconds limit)
{
    if (m_pending.isEmpty())
        return;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(limit);
    const QSet<QNetworkReply *> waiting = m_pending;
    for (QNetworkReply *reply : waiting)
        connect(reply, &QNetworkReply::finished, &loop, [this, &loop] {
            if (m_pending.isEmpty())
                loop.quit();
        }, Qt::QueuedConnection);
    loop.exec();
}

SentryCrashReporter::SentryCrashReporter(Settings settings, QObject *parent)
    : QObject(parent), m_settings(std::move(settings))
{
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &SentryCrashReporter::finishPending);
}

SentryCrashReporter::~SentryCrashReporter() = default;

void SentryCrashReporter::start(const Analytics::CrashReporterOptions &options)
{
    m_options = options;
    m_dsn = Sentry::Dsn::parse(options.dsn);
    if (!m_dsn) {
        Log::line(QStringLiteral("Crash reporting off: the DSN is not valid"));
        return;
    }
    m_sender = new EnvelopeSender(*m_dsn, BuildConfig::version(), this, m_settings.uploadLimits);
    if (m_settings.installCrashHandler)
        CrashHandler::install(CrashHandler::reportPath(m_settings.dataDirectory), m_settings.context);
    sendCrashReports();

    if (options.appHangTimeoutSeconds > 0) {
        AppHangWatchdog::Options watchdogOptions;
        watchdogOptions.timeout = std::chrono::milliseconds(qRound64(options.appHangTimeoutSeconds * 1000));
        watchdogOptions.pollInterval = m_settings.hangPollInterval;
        watchdogOptions.clock = m_settings.hangClock;
        // Runs on the watchdog's thread: everything it uses is copied in.
        auto onHang = [dsn = *m_dsn, context = m_settings.context, mayReport = m_settings.mayReport, limits = m_settings.uploadLimits,
                       beforeSend = options.beforeSend, timeout = watchdogOptions.timeout](qint64, QObject *threadContext) {
            if (mayReport && !mayReport())
                return;
            auto *sender = threadContext->findChild<EnvelopeSender *>();
            if (!sender)
                sender = new EnvelopeSender(dsn, BuildConfig::version(), threadContext, limits);
            QJsonObject event = Sentry::makeEvent(
                Analytics::Level::error, QStringLiteral("App hanging for at least %1 ms.").arg(timeout.count()),
                QStringLiteral("App Hanging"), {{QStringLiteral("category"), QStringLiteral("appHang")}}, context,
                QDateTime::currentDateTimeUtc());
            if (beforeSend)
                event = beforeSend(event);
            sender->send(event);
        };
        m_watchdog = std::make_unique<AppHangWatchdog>(watchdogOptions, onHang);
    }
}

void SentryCrashReporter::captureError(const QString &error, const Analytics::Parameters &tags)
{
    submit(Sentry::makeEvent(Analytics::Level::error, error, QStringLiteral("Error"), tags, m_settings.context,
                             QDateTime::currentDateTimeUtc()));
}

void SentryCrashReporter::captureEvent(Analytics::Level level, const QString &message, const Analytics::Parameters &tags)
{
    submit(Sentry::makeEvent(level, message, {}, tags, m_settings.context, QDateTime::currentDateTimeUtc()));
}

void SentryCrashReporter::submit(QJsonObject event, std::function<void(int)> done)
{
    if (!m_sender)
        return;
    if (m_options.beforeSend)
        event = m_options.beforeSend(event);
    m_sender->send(event, std::move(done));
}

void SentryCrashReporter::finishPending()
{
    if (m_sender)
        m_sender->waitForPending(m_settings.quitWait);
}

void SentryCrashReporter::sendCrashReports()
{
    const QDir folder(m_settings.dataDirectory);
    const QString latest = CrashHandler::reportPath(m_settings.dataDirectory);
    if (QFile::exists(latest)) {
        const QString aside = folder.filePath(QStringLiteral("crash-report-%1.txt").arg(Sentry::newEventId()));
        if (!QFile::rename(latest, aside))
            QFile::remove(latest);
    }
    for (const QString &name : folder.entryList({sendingPattern}, QDir::Files)) {
        const QString path = folder.filePath(name);
        const std::optional<QJsonObject> event = CrashHandler::readReport(path);
        if (!event) {
            QFile::remove(path); // not a report: nothing to send
            continue;
        }
        // Kept for the next launch only when the service could not be reached.
        submit(*event, [path](int status) {
            if (isDefinitive(status))
                QFile::remove(path);
        });
    }
}

void SentryCrashReporter::discardCrashReports(const QString &dataDirectory)
{
    const QDir folder(dataDirectory);
    QFile::remove(CrashHandler::reportPath(dataDirectory));
    for (const QString &name : folder.entryList({sendingPattern}, QDir::Files))
        QFile::remove(folder.filePath(name));
}
