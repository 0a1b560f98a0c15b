/*
 * Talks to the DevTools HTTP endpoint. listTargets fetches the target list, decodeTargetList turns
 * its body into CDPTarget values, and tablePages narrows such a list to table pages. listTargets
 * streams the body into state it shares with its signal handlers; a size limit or a single-shot
 * deadline can cut the reply short by aborting it. Once the reply ends, the outcome is chosen in a
 * fixed order: too large, timed out, HTTP status, then transport error.
 */
#include "DevTools.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QCoreApplication>
#include <QTimer>
#include <QUrl>

#include <qcoro/qcoronetworkreply.h>

#include <memory>

// Only httpError and evaluationFailed add their data to the fixed text.
QString CDPError::description() const
{
    switch (m_kind) {
    case Kind::httpError:
        return QStringLiteral("CDP HTTP error ") + QString::number(m_status);
    case Kind::evaluationFailed:
        return QStringLiteral("CDP evaluation failed: ") + m_message;
    case Kind::invalidURL:
        return QStringLiteral("Invalid CDP URL");
    case Kind::notConnected:
        return QStringLiteral("CDP WebSocket not connected");
    case Kind::decodingFailed:
        return QStringLiteral("CDP response decoding failed");
    case Kind::timeout:
        return QStringLiteral("CDP request timed out");
    case Kind::tooLarge:
        return QStringLiteral("CDP response too large");
    }
    return {};
}

QString describe(const CDPFailure &failure)
{
    return std::visit([](const auto &error) { return error.description(); }, failure);
}

QNetworkAccessManager *sharedNetworkManager()
{
    // Owned by the application, so it goes before Qt's network layer does.
    static QPointer<QNetworkAccessManager> manager;
    // The QPointer clears itself when the application deletes the manager, so a later call creates
    // a new one rather than returning a dangling pointer.
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return manager;
}

Expected<QList<CDPTarget>, PassedThroughError> decodeTargetList(const QByteArray &body)
{
    const auto jsonError = [](const QString &text) {
        return PassedThroughError{PassedThroughError::Source::json, text};
    };
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    // Parse errors are reported before the shape check, so a truncated body fails as not valid
    // JSON rather than as not an array.
    if (parseError.error != QJsonParseError::NoError)
        return jsonError(QStringLiteral("The target list is not valid JSON: ") + parseError.errorString());
    if (!document.isArray())
        return jsonError(QStringLiteral("The target list is not a JSON array"));

    QList<CDPTarget> targets;
    const QJsonArray array = document.array();
    targets.reserve(array.size());
    for (qsizetype index = 0; index < array.size(); ++index) {
        const QJsonValue element = array.at(index);
        // The first bad element fails the whole list; an element 2 without a string url, for
        // example, gives: Target 2: "url" is missing or not a string.
        if (!element.isObject())
            return jsonError(QStringLiteral("Target %1 is not a JSON object").arg(index));
        const QJsonObject object = element.toObject();
        QString fields[5];
        const char *keys[5] = {"id", "type", "title", "url", "webSocketDebuggerUrl"};
        for (int k = 0; k < 5; ++k) {
            const QJsonValue value = object.value(QLatin1String(keys[k]));
            if (!value.isString())
                return jsonError(QStringLiteral("Target %1: \"%2\" is missing or not a string")
                                     .arg(index)
                                     .arg(QLatin1String(keys[k])));
            fields[k] = value.toString();
        }
        // The keys follow the order of CDPTarget's members, so fields maps straight onto them.
        targets.append(CDPTarget{fields[0], fields[1], fields[2], fields[3], fields[4]});
    }
    return targets;
}

QCoro::Task<TargetListResult> listTargets(QString host, int port, std::chrono::milliseconds deadline)
{
    const QUrl url(QStringLiteral("http://") + host + QLatin1Char(':') + QString::number(port)
                       + QStringLiteral("/json"),
                   QUrl::StrictMode);
    // Comparing the parsed host and port with the inputs makes a host text that changes how the
    // URL parses, or a port such as 70000, fail with invalidURL instead of reaching another
    // endpoint.
    if (!url.isValid() || url.host().isEmpty() || url.port() != port)
        co_return CDPFailure(CDPError::invalidURL());

    QNetworkRequest request(url);
    std::unique_ptr<QNetworkReply, DeleteLater> reply(sharedNetworkManager()->get(request));
    QNetworkReply *const raw = reply.get();
    // The body is taken in small pieces as it arrives, so Qt's network
    // thread never holds more than one piece of it; an answer that goes past
    // the limit, or announces that it will, is aborted.
    raw->setReadBufferSize(64 * 1024);
    // Shared with the handlers, which may outlive this frame until the reply
    // is deleted.
    struct Received {
        QByteArray body;
        bool tooLarge = false;
        bool timedOut = false;
    };
    const auto received = std::make_shared<Received>();
    // The flag is set before the abort, so the header handler, readyRead and the final take all
    // ignore anything that arrives afterwards.
    const auto refuse = [received, raw] {
        received->tooLarge = true;
        received->body.clear();
        raw->abort();
    };
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [raw, received, refuse] {
        const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
        // A Content-Length over the limit aborts the request before any of the body is read.
        if (!received->tooLarge && length.isValid() && length.toLongLong() > maxTargetListBytes)
            refuse();
    });
    const auto take = [raw, received, refuse] {
        if (received->tooLarge || !raw->isOpen())
            return;
        // Reads at most one byte past the limit: with the full 4 MiB already held, one more byte
        // makes the size exceed it and triggers refuse.
        received->body += raw->read(maxTargetListBytes + 1 - received->body.size());
        if (received->body.size() > maxTargetListBytes)
            refuse();
    };
    QObject::connect(raw, &QNetworkReply::readyRead, raw, take);
    // Goes before the reply does (declared after it).
    QTimer deadlineTimer;
    deadlineTimer.setSingleShot(true);
    QObject::connect(&deadlineTimer, &QTimer::timeout, raw, [raw, received] {
        received->timedOut = true;
        raw->abort();
    });
    deadlineTimer.start(deadline);
    if (raw->isRunning())
        co_await raw;
    deadlineTimer.stop();
    // Drains whatever is still buffered once the reply has ended, since no further readyRead comes
    // for it.
    take();
    // Checked before the timeout: both abort the reply, and a refused answer reports tooLarge.
    if (received->tooLarge)
        co_return CDPFailure(CDPError::tooLarge());
    if (received->timedOut)
        co_return CDPFailure(PassedThroughError{
            PassedThroughError::Source::transport,
            QStringLiteral("The page list did not arrive within %1 ms").arg(deadline.count())});

    // An HTTP status means the endpoint answered; Qt also flags 4xx/5xx as
    // reply errors, so the status is looked at before the transport error.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        // Any status other than 200 fails with httpError, carrying that status.
        if (status.toInt() != 200)
            co_return CDPFailure(CDPError::httpError(status.toInt()));
        auto decoded = decodeTargetList(received->body);
        if (!decoded)
            co_return CDPFailure(decoded.error());
        co_return decoded.value();
    }
    if (reply->error() != QNetworkReply::NoError)
        co_return CDPFailure(PassedThroughError{PassedThroughError::Source::transport, reply->errorString(),
                                                reply->error() == QNetworkReply::ConnectionRefusedError});
    // No status and no transport error leaves nothing to report but httpError with -1.
    co_return CDPFailure(CDPError::httpError(-1));
}

QList<CDPTarget> tablePages(const QList<CDPTarget> &targets)
{
    // These parts are compared against the lowercased URL, so the match ignores case.
    static const QLatin1String excluded[] = {QLatin1String("dialog/index.html"), QLatin1String("update/index.html"),
                                             QLatin1String("sentry-screen-picker"),
                                             QLatin1String("downloading/index.html")};
    QList<CDPTarget> pages;
    // A target is kept only when its type is page, its URL contains the required marker and none
    // of the excluded parts; the input order is kept.
    for (const CDPTarget &target : targets) {
        if (target.type != QLatin1String("page"))
            continue;
        const QString url = target.url.toLower();
        if (!url.contains(QLatin1String("clubwpt")))
            continue;
        bool keep = true;
        for (const QLatin1String &part : excluded)
            keep = keep && !url.contains(part);
        if (keep)
            pages.append(target);
    }
    return pages;
}
