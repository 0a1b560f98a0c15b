/*
 * Makes and checks HS256 JSON Web Tokens. sign joins a compact JSON header and payload, each as
 * unpadded base64url text, with a dot, then appends the HMAC-SHA256 of that text encoded the same
 * way. verify splits a token into its three parts, decodes both JSON parts, and recomputes the
 * signature from the received text with the same helper. It compares the two signatures byte for
 * byte and only then looks at exp.
 */
#include "Jwt.h"

#include <QJsonDocument>
#include <QMessageAuthenticationCode>

namespace {
constexpr auto base64url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QByteArray encode(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toBase64(base64url);
}

QByteArray signature(const QByteArray &signingInput, const QByteArray &secret)
{
    return QMessageAuthenticationCode::hash(signingInput, secret, QCryptographicHash::Sha256).toBase64(base64url);
}

// Compares without stopping at the first difference, so the time taken
// says nothing about how much of a forged signature was right.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    // Differing lengths reveal only the length, which a genuine signature always has: 43
    // characters for a 32-byte HMAC.
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

QJsonObject decode(const QByteArray &part, bool *ok)
{
    // AbortOnBase64DecodingErrors makes bad characters fail the decode, so decoded converts to
    // false and the part counts as malformed.
    const auto decoded = QByteArray::fromBase64Encoding(part, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(decoded.decoded, &error);
    *ok = decoded && error.error == QJsonParseError::NoError && document.isObject();
    return document.object();
}
} // namespace

QByteArray Jwt::sign(const QJsonObject &claims, const QByteArray &secret)
{
    const QByteArray input = encode(QJsonObject{{QStringLiteral("alg"), QStringLiteral("HS256")}, {QStringLiteral("typ"), QStringLiteral("JWT")}})
                             + '.' + encode(claims);
    return input + '.' + signature(input, secret);
}

Jwt::Check Jwt::verify(const QByteArray &token, const QByteArray &secret, qint64 now, QJsonObject *claims)
{
    // A token with too many or too few dots, including an empty token, is rejected before any
    // decoding.
    const QList<QByteArray> parts = token.split('.');
    if (parts.size() != 3)
        return Check::Malformed;
    bool ok = false;
    const QJsonObject header = decode(parts[0], &ok);
    if (!ok)
        return Check::Malformed;
    const QJsonObject payload = decode(parts[1], &ok);
    if (!ok)
        return Check::Malformed;
    // Only the algorithm this backend signs with: never "none", never one the token picks.
    if (header.value(QLatin1String("alg")).toString() != QLatin1String("HS256")
        || !sameBytes(parts[2], signature(parts[0] + '.' + parts[1], secret)))
        return Check::BadSignature;
    const QJsonValue expiry = payload.value(QLatin1String("exp"));
    // A missing or non-numeric exp counts as expired, and so does exp equal to now: exp 1000 with
    // now 1000 fails.
    if (!expiry.isDouble() || qint64(expiry.toDouble()) <= now)
        return Check::Expired;
    *claims = payload;
    return Check::Valid;
}
