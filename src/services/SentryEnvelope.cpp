#include "SentryEnvelope.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUuid>

namespace Sentry {

std::optional<Dsn> Dsn::parse(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http") || url.host().isEmpty()
        || url.userName().isEmpty())
        return std::nullopt;
    QString path = url.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString projectId = path.mid(slash + 1);
    if (slash < 0 || projectId.isEmpty())
        return std::nullopt;
    QUrl endpoint;
    endpoint.setScheme(url.scheme());
    endpoint.setHost(url.host());
    endpoint.setPort(url.port());
    endpoint.setPath(path.left(slash) + QStringLiteral("/api/") + projectId + QStringLiteral("/envelope/"));
    return Dsn{url.userName(), endpoint};
}

QString withoutEmailAddresses(const QString &text)
{
    // Addresses as people have them: letters of any script on both sides of
    // the "@" (jürgen@müller.de, ann@例え.jp), a quoted local part ("ann
    // smith"@example.com), domains written with ideographic full stops, and
    // address literals (ann@[192.0.2.1]).
    static const QRegularExpression address(QStringLiteral(
        R"re((?:"(?:[^"\\\r\n]|\\.)+"|[\p{L}\p{M}\p{N}!#$%&'*+/=?^_`{|}~\-]+(?:\.[\p{L}\p{M}\p{N}!#$%&'*+/=?^_`{|}~\-]+)*))re"
        R"re(@(?:\[[^\]\s]+\]|[\p{L}\p{M}\p{N}](?:[\p{L}\p{M}\p{N}\-]*[\p{L}\p{M}\p{N}])?)re"
        R"re((?:[.\x{3002}\x{FF0E}\x{FF61}][\p{L}\p{M}\p{N}](?:[\p{L}\p{M}\p{N}\-]*[\p{L}\p{M}\p{N}])?)+))re"));
    QString result = text;
    return result.replace(address, QStringLiteral("[email]"));
}

QString newEventId() { return QUuid::createUuid().toString(QUuid::Id128); }

QJsonObject makeEvent(Analytics::Level level, const QString &rawText, const QString &exceptionType,
                      const Analytics::Parameters &tags, const EventContext &context, const QDateTime &now)
{
    const QString text = withoutEmailAddresses(rawText);
    QJsonObject event{
        {QLatin1String("event_id"), newEventId()},
        {QLatin1String("timestamp"), now.toUTC().toString(Qt::ISODateWithMs)},
        {QLatin1String("platform"), QLatin1String("native")},
        {QLatin1String("level"), Analytics::levelName(level)},
        {QLatin1String("release"), context.release},
        {QLatin1String("environment"), context.environment},
    };
    if (exceptionType.isEmpty()) {
        event.insert(QLatin1String("message"), text);
    } else {
        event.insert(QLatin1String("exception"),
                     QJsonObject{{QLatin1String("values"),
                                  QJsonArray{QJsonObject{{QLatin1String("type"), exceptionType},
                                                         {QLatin1String("value"), text}}}}});
    }
    QJsonObject tagObject;
    for (auto it = tags.cbegin(); it != tags.cend(); ++it)
        tagObject.insert(it.key(), it.value());
    if (!tagObject.isEmpty())
        event.insert(QLatin1String("tags"), tagObject);
    return event;
}

QByteArray envelope(const QJsonObject &event, const QDateTime &sentAt)
{
    const QByteArray body = QJsonDocument(event).toJson(QJsonDocument::Compact);
    if (body.size() > maximumEventBytes)
        return {};
    const QJsonObject header{{QLatin1String("event_id"), event.value(QLatin1String("event_id"))},
                             {QLatin1String("sent_at"), sentAt.toUTC().toString(Qt::ISODateWithMs)}};
    const QJsonObject itemHeader{{QLatin1String("type"), QLatin1String("event")},
                                 {QLatin1String("length"), body.size()},
                                 {QLatin1String("content_type"), QLatin1String("application/json")}};
    return QJsonDocument(header).toJson(QJsonDocument::Compact) + '\n'
           + QJsonDocument(itemHeader).toJson(QJsonDocument::Compact) + '\n' + body + '\n';
}

QByteArray authHeader(const QString &publicKey, const QString &clientVersion)
{
    return QStringLiteral("Sentry sentry_version=7, sentry_client=tarnwick/%1, sentry_key=%2")
        .arg(clientVersion, publicKey)
        .toUtf8();
}

} // namespace Sentry
