/*
 * Enforces a deadline and a size cap on a reply by aborting it and storing the reason in a dynamic
 * property, which exceeded() reads back. readBody() repeats the size check on the finished body.
 */
#include "NetworkLimits.h"

#include <QNetworkReply>
#include <QTimer>

namespace NetworkLimits {

namespace {
constexpr auto exceededProperty = "tarnwick.limitExceeded";

QString tooLarge(qint64 maximumBytes)
{
    return QStringLiteral("sent more than %1").arg(sizeText(maximumBytes));
}

void cut(QNetworkReply *reply, const QString &why)
{
    // Only the first reason is kept: once a reply has been cut or has finished, later triggers do
    // nothing, so the signals an abort causes cannot overwrite it.
    if (reply->isFinished() || !reply->property(exceededProperty).toString().isEmpty())
        return;
    reply->setProperty(exceededProperty, why);
    reply->abort();
}
} // namespace

void apply(QNetworkReply *reply, const Limits &limits)
{
    // Parented to the reply, the timer is deleted with it; finishing stops it, so a reply that
    // completed in time never gets a deadline reason.
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, [reply, limits] {
        cut(reply, QStringLiteral("did not finish answering within %1").arg(durationText(limits.deadline)));
    });
    QObject::connect(reply, &QNetworkReply::finished, deadline, &QTimer::stop);
    deadline->start(limits.deadline);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, limits] {
        bool known = false;
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && announced > limits.maximumBytes)
            cut(reply, tooLarge(limits.maximumBytes));
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, limits](qint64 received, qint64) {
        if (received > limits.maximumBytes)
            cut(reply, tooLarge(limits.maximumBytes));
    });
}

QString exceeded(const QNetworkReply *reply)
{
    return reply->property(exceededProperty).toString();
}

std::optional<QByteArray> readBody(QNetworkReply *reply, const Limits &limits)
{
    // The last chunk may arrive together with the end of the answer, after
    // the progress check had its last look.
    QByteArray body = reply->read(limits.maximumBytes + 1);
    if (body.size() > limits.maximumBytes || reply->bytesAvailable() > 0) {
        reply->setProperty(exceededProperty, tooLarge(limits.maximumBytes));
        return std::nullopt;
    }
    return body;
}

QString sizeText(qint64 bytes)
{
    constexpr qint64 kilo = 1024;
    // Only whole units are used: 4194304 gives "4 MB", while 1536 gives "1536 bytes" because it is
    // not a multiple of 1024.
    if (bytes >= kilo * kilo && bytes % (kilo * kilo) == 0)
        return QStringLiteral("%1 MB").arg(bytes / (kilo * kilo));
    if (bytes >= kilo && bytes % kilo == 0)
        return QStringLiteral("%1 KB").arg(bytes / kilo);
    return QStringLiteral("%1 bytes").arg(bytes);
}

QString durationText(std::chrono::milliseconds duration)
{
    // For example, 1500 ms stays "1500 ms" and 30000 ms becomes "30 s".
    if (duration.count() >= 1000 && duration.count() % 1000 == 0)
        return QStringLiteral("%1 s").arg(duration.count() / 1000);
    return QStringLiteral("%1 ms").arg(duration.count());
}

} // namespace NetworkLimits
