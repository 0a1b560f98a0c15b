#pragma once

#include "AnalyticsClients.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

// The crash-report service's wire format: the DSN, events and envelopes.
namespace Sentry {

struct Dsn {
    QString publicKey;
    QUrl envelopeUrl; // {scheme}://{host}{path}/api/{project_id}/envelope/

    // {scheme}://{public_key}@{host}{path}/{project_id}; none when malformed.
    static std::optional<Dsn> parse(const QString &dsn);
};

// What every event carries besides its own content.
struct EventContext {
    QString release;
    QString environment;
};

// 32 lowercase hex digits.
QString newEventId();

// An event of the given level with a message, or (exceptionType not empty)
// an exception with that type and the text as its value. E-mail addresses in
// the text are replaced by "[email]": error texts may quote them.
QJsonObject makeEvent(Analytics::Level level, const QString &text, const QString &exceptionType,
                      const Analytics::Parameters &tags, const EventContext &context, const QDateTime &now);

// The envelope for one event: header, item header, event JSON, separated by
// "\n". Empty when the event is larger than the service accepts.
QByteArray envelope(const QJsonObject &event, const QDateTime &sentAt);

QString withoutEmailAddresses(const QString &text);

QByteArray authHeader(const QString &publicKey, const QString &clientVersion);

// The largest event item the service accepts.
inline constexpr qsizetype maximumEventBytes = 1024 * 1024;

} // namespace Sentry
