/*
 * Parses the backend's JSON into user, session and error values and reads the parameters of a
 * callback URL. Parsers return nullopt when a required field is missing. A session keeps its
 * user's raw JSON, so toJson writes back what fromJson read.
 */
#include "BackendTypes.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QStringList>
#include <QUrlQuery>

std::optional<BackendUser> BackendUser::fromJson(const QJsonObject &json)
{
    const QString id = json.value(QLatin1String("id")).toString();
    // A missing or non-string id reads as empty and rejects the user.
    if (id.isEmpty())
        return std::nullopt;
    BackendUser user;
    user.id = id;
    // An empty e-mail is left unset, not stored as an empty string.
    if (const QJsonValue email = json.value(QLatin1String("email")); email.isString() && !email.toString().isEmpty())
        user.email = email.toString();
    user.appMetadata = json.value(QLatin1String("app_metadata")).toObject();
    user.json = json;
    return user;
}

QString BackendUser::provider() const
{
    const QJsonValue provider = appMetadata.value(QLatin1String("provider"));
    return provider.isString() ? provider.toString() : QStringLiteral("unknown");
}

std::optional<BackendSession> BackendSession::fromJson(const QJsonObject &json, qint64 nowSeconds)
{
    BackendSession session;
    session.accessToken = json.value(QLatin1String("access_token")).toString();
    session.refreshToken = json.value(QLatin1String("refresh_token")).toString();
    // Falls back to "bearer" when the field is absent or not a string.
    session.tokenType = json.value(QLatin1String("token_type")).toString(QStringLiteral("bearer"));
    session.expiresIn = json.value(QLatin1String("expires_in")).toInteger();
    session.expiresAt = json.value(QLatin1String("expires_at")).toInteger();
    // Example: now 1000 and expires_in 3600 give expires_at 4600; when both are zero it stays
    // zero.
    if (session.expiresAt == 0 && session.expiresIn > 0)
        session.expiresAt = nowSeconds + session.expiresIn;
    const auto user = BackendUser::fromJson(json.value(QLatin1String("user")).toObject());
    if (session.accessToken.isEmpty() || session.refreshToken.isEmpty() || !user)
        return std::nullopt;
    session.user = *user;
    return session;
}

QJsonObject BackendSession::toJson() const
{
    // expires_at is always written, so a session read back keeps its original expiry instead of
    // recomputing it.
    return QJsonObject{
        {QStringLiteral("access_token"), accessToken},
        {QStringLiteral("token_type"), tokenType},
        {QStringLiteral("refresh_token"), refreshToken},
        {QStringLiteral("expires_in"), expiresIn},
        {QStringLiteral("expires_at"), expiresAt},
        {QStringLiteral("user"), user.json},
    };
}

BackendError BackendError::fromAnswer(int status, const QByteArray &body)
{
    BackendError error;
    error.status = status;
    // A body that is not a JSON object yields an empty object, so the code stays empty and the
    // message falls back.
    const QJsonObject json = QJsonDocument::fromJson(body).object();
    // The first string wins, even an empty one; "code" is tried before "error_code".
    for (const char *key : {"code", "error_code"}) {
        const QJsonValue value = json.value(QLatin1String(key));
        if (value.isString()) {
            error.code = value.toString();
            break;
        }
    }
    // Checked in this order; unlike the code, empty strings are skipped.
    for (const char *key : {"msg", "message", "error_description", "error"}) {
        const QJsonValue value = json.value(QLatin1String(key));
        if (value.isString() && !value.toString().isEmpty()) {
            error.message = value.toString();
            break;
        }
    }
    if (error.message.isEmpty())
        error.message = QStringLiteral("The server answered with status %1.").arg(status);
    return error;
}

bool BackendError::refusesRefreshToken() const
{
    static const QStringList refusals{QStringLiteral("refresh_token_not_found"), QStringLiteral("refresh_token_already_used"),
                                      QStringLiteral("session_not_found"), QStringLiteral("bad_jwt")};
    // Both conditions are needed: 401 with "bad_jwt" counts, 403 with "bad_jwt" does not.
    return (status == 400 || status == 401) && refusals.contains(code);
}

CallbackParameters CallbackParameters::fromUrl(const QUrl &url)
{
    CallbackParameters parameters;
    // Fragment first, so that the query wins.
    for (const QString &part : {url.fragment(QUrl::FullyEncoded), url.query(QUrl::FullyEncoded)}) {
        // A form-encoded space arrives as "+".
        QString encoded = part;
        // Done before decoding: "a+b" becomes "a%20b" and then "a b", while an encoded plus (%2B)
        // stays a plus.
        encoded.replace(QLatin1Char('+'), QLatin1String("%20"));
        const QUrlQuery query(encoded);
        for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded))
            parameters.values.insert(key, value);
    }
    return parameters;
}

QString CallbackParameters::errorMessage() const
{
    // The description comes first, then the code, then the bare error; when all are empty the
    // generic sentence is returned.
    for (const char *key : {"error_description", "error_code", "error"}) {
        if (const QString text = value(QLatin1String(key)); !text.isEmpty())
            return text;
    }
    return QStringLiteral("Sign-in failed.");
}
