#include "TelemetryDeckClient.h"

#include "common/AtomicFile.h"
#include "common/Log.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QUuid>

namespace {
constexpr auto installIdKey = "tarnwick.analytics.installID";
}

TelemetryDeckClient::TelemetryDeckClient(Settings settings, QObject *parent)
    : QObject(parent), m_settings(std::move(settings)), m_network(new QNetworkAccessManager(this)),
      m_delay(m_settings.sendInterval)
{
    m_sessionId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    m_clientUser = QString::fromLatin1(
        QCryptographicHash::hash(m_settings.installId.toUtf8(), QCryptographicHash::Sha256).toHex());
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &TelemetryDeckClient::sendBatch);
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &TelemetryDeckClient::sendPendingBeforeQuit);
}

TelemetryDeckClient::~TelemetryDeckClient() = default;

QString TelemetryDeckClient::storedInstallId()
{
    QSettings settings;
    QString id = settings.value(QLatin1String(installIdKey)).toString();
    if (id.isEmpty()) {
        id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        settings.setValue(QLatin1String(installIdKey), id);
    }
    return id;
}

bool TelemetryDeckClient::isPermanentError(int status)
{
    switch (status) {
    case 400: case 401: case 403: case 404: case 413: case 422: case 501: case 505:
        return true;
    }
    return false;
}

void TelemetryDeckClient::start(const QString &appId)
{
    m_appId = appId;
    m_started = true;
    loadQueue();
    m_timer.start(m_settings.sendInterval);
}

void TelemetryDeckClient::send(const QString &name, const Analytics::Parameters &parameters)
{
    if (!m_started)
        return;
    QJsonObject payload;
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        payload.insert(it.key(), it.value());
    m_queue.append(QJsonObject{{QLatin1String("appID"), m_appId},
                               {QLatin1String("clientUser"), m_clientUser},
                               {QLatin1String("sessionID"), m_sessionId},
                               {QLatin1String("type"), name},
                               {QLatin1String("payload"), payload},
                               {QLatin1String("isTestMode"), false}});
    // Bounded: the oldest signals give way.
    while (queuedCount() > m_settings.maximumQueued && !m_queue.isEmpty())
        m_queue.removeFirst();
    saveQueue();
    if (!m_timer.isActive() && !m_reply)
        m_timer.start(m_delay);
}

void TelemetryDeckClient::sendBatch()
{
    if (!m_started || m_reply || m_queue.isEmpty())
        return;
    if (m_settings.consented && !m_settings.consented()) {
        // Consent was withdrawn: what waits is never sent.
        m_queue = {};
        saveQueue();
        return;
    }
    while (!m_queue.isEmpty() && m_inFlight.size() < m_settings.batchSize)
        m_inFlight.append(m_queue.takeAt(0));
    QNetworkRequest request(m_settings.endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setTransferTimeout(30000);
    m_reply = m_network->post(request, QJsonDocument(m_inFlight).toJson(QJsonDocument::Compact));
    connect(m_reply, &QNetworkReply::finished, this, [this, reply = m_reply] {
        reply->deleteLater();
        finishBatch(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
    });
}

void TelemetryDeckClient::finishBatch(int status)
{
    m_reply = nullptr;
    const bool delivered = status >= 200 && status < 300;
    if (delivered || isPermanentError(status)) {
        if (!delivered)
            Log::line(QStringLiteral("Analytics batch dropped: HTTP %1").arg(status));
        m_inFlight = {};
        m_delay = m_settings.sendInterval;
    } else {
        // Kept for a retry, in front of what came since.
        for (qsizetype i = m_inFlight.size() - 1; i >= 0; --i)
            m_queue.prepend(m_inFlight.at(i));
        m_inFlight = {};
        m_delay = std::min(m_delay * 2, m_settings.maximumRetryDelay);
    }
    saveQueue();
    Q_EMIT batchFinished(status);
    if (!m_queue.isEmpty())
        m_timer.start(delivered && m_queue.size() > 0 ? std::chrono::milliseconds(0) : m_delay);
}

void TelemetryDeckClient::sendPendingBeforeQuit()
{
    if (!m_started)
        return;
    m_timer.stop();
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(m_settings.quitWait);
    bool failed = false;
    auto conn = connect(this, &TelemetryDeckClient::batchFinished, &loop, [&](int status) {
        if (status < 200 || status >= 300)
            failed = true;
        loop.quit();
    });
    // One batch after another while each is delivered and time remains; what
    // is left stays in the file for the next run.
    while (deadline.isActive() && !failed) {
        if (!m_reply)
            sendBatch();
        if (!m_reply)
            break;
        loop.exec();
    }
    disconnect(conn);
    m_timer.stop();
}

void TelemetryDeckClient::loadQueue()
{
    QFile file(m_settings.queueFile);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    QJsonArray stored;
    for (const QJsonValue &value : document.array()) {
        if (value.isObject() && value.toObject().value(QLatin1String("type")).isString())
            stored.append(value);
    }
    // Stored signals go first; the queue stays bounded.
    for (const QJsonValue &value : std::as_const(m_queue))
        stored.append(value);
    while (stored.size() > m_settings.maximumQueued)
        stored.removeFirst();
    m_queue = stored;
}

void TelemetryDeckClient::saveQueue()
{
    if (m_settings.queueFile.isEmpty())
        return;
    if (m_queue.isEmpty() && m_inFlight.isEmpty()) {
        QFile::remove(m_settings.queueFile);
        return;
    }
    QJsonArray all = m_inFlight;
    for (const QJsonValue &value : std::as_const(m_queue))
        all.append(value);
    QDir().mkpath(QFileInfo(m_settings.queueFile).absolutePath());
    // A failed write leaves the last queue file whole; the signals stay
    // queued in memory and the next save tries again.
    const QString error = AtomicFile::write(m_settings.queueFile, QJsonDocument(all).toJson(QJsonDocument::Compact));
    if (!error.isEmpty())
        Log::line(QStringLiteral("Failed to save the analytics queue: ") + error);
}
