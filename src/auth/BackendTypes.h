#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QUrl>

#include <optional>
#include <variant>

// The hosted backend's authentication records, as its REST API sends them.

struct BackendUser {
    QString id;
    std::optional<QString> email;
    QJsonObject appMetadata;
    QJsonObject json; // everything the backend sent, kept for storage

    static std::optional<BackendUser> fromJson(const QJsonObject &json);
    // The sign-in method for analytics: app_metadata.provider when it is a
    // string, otherwise "unknown".
    QString provider() const;
};

struct BackendSession {
    QString accessToken;
    QString tokenType;
    QString refreshToken;
    qint64 expiresIn = 0;
    qint64 expiresAt = 0; // seconds since 1970-01-01 UTC
    BackendUser user;

    // expires_at is computed from expires_in when the backend leaves it out.
    static std::optional<BackendSession> fromJson(const QJsonObject &json, qint64 nowSeconds);
    QJsonObject toJson() const;
};

// A failed call: the HTTP status (0 when no answer came), the backend's
// error code and its text.
struct BackendError {
    int status = 0;
    QString code;
    QString message;

    // From an error answer: code in "code" or "error_code", text in "msg",
    // "message", "error_description" or "error".
    static BackendError fromAnswer(int status, const QByteArray &body);
    // 502, 503 and 504, or no answer at all, may succeed on a later try.
    bool isRetryable() const { return status == 0 || status == 502 || status == 503 || status == 504; }
    // The backend's own word that a refresh token is no good: 400 or 401
    // with its code for a token that is unknown, used, revoked or broken.
    // Nothing else (a busy server, a rate limit, a Wi-Fi portal's page,
    // garbage, no answer) says anything about the session.
    bool refusesRefreshToken() const;
};

template <typename T>
struct BackendResult {
    std::optional<T> value;
    BackendError error;

    static BackendResult success(T v) { return {std::move(v), {}}; }
    static BackendResult failure(BackendError e) { return {std::nullopt, std::move(e)}; }
    bool ok() const { return value.has_value(); }
};
using BackendDone = BackendResult<std::monostate>;

// What a URL opened with the program's scheme carries: fragment and query
// read together, the query winning. Tokens in it are never taken (see
// carriesSession()).
struct CallbackParameters {
    QMap<QString, QString> values;

    static CallbackParameters fromUrl(const QUrl &url);
    QString value(const QString &key) const { return values.value(key); }
    bool has(const QString &key) const { return values.contains(key); }
    bool isError() const { return has(QStringLiteral("error")) || has(QStringLiteral("error_code")) || has(QStringLiteral("error_description")); }
    // The text shown for an error callback.
    QString errorMessage() const;
    // An implicit-flow link: a session itself rather than a code to exchange.
    bool carriesSession() const
    {
        return has(QStringLiteral("access_token")) || has(QStringLiteral("refresh_token")) || has(QStringLiteral("provider_token"));
    }
};
