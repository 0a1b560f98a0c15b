#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// JSON Web Tokens signed with a shared secret (HS256), as the hosted
// backend issues its access tokens.
namespace Jwt {

QByteArray sign(const QJsonObject &claims, const QByteArray &secret);

enum class Check { Valid, Malformed, BadSignature, Expired };

// Checks the signature and the expiry ("exp", seconds since the epoch,
// compared with now); the claims are filled in only for a valid token.
Check verify(const QByteArray &token, const QByteArray &secret, qint64 now, QJsonObject *claims);

} // namespace Jwt
