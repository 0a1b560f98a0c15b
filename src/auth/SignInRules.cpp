/*
 * Builds the random and hashed values used in signing in: a 32-character nonce by redrawing bytes
 * outside the alphabet, a 64-character PKCE verifier by masking bytes, their SHA-256 forms in hex
 * and base64url, and a loose e-mail check. Randomness arrives through a RandomByte function, so a
 * fixed byte source can stand in for the system generator.
 */
#include "SignInRules.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace SignInRules {

RandomByte systemRandomByte()
{
    // Only the low 8 bits of each 32-bit draw are kept.
    return [] { return quint8(QRandomGenerator::system()->generate() & 0xFF); };
}

QString makeNonce(const RandomByte &randomByte)
{
    QString nonce;
    nonce.reserve(nonceLength);
    while (nonce.size() < nonceLength) {
        const quint8 byte = randomByte();
        // Bytes from 64 to 255 are drawn again; a byte of 5 gives '5' and a byte of 10 gives 'A'.
        if (byte >= 64)
            continue;
        nonce.append(QLatin1Char(nonceAlphabet[byte]));
    }
    return nonce;
}

QString sha256Hex(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString makeCodeVerifier(const RandomByte &randomByte)
{
    // 66 unreserved characters would bias a byte; 64 of them divide 256 evenly.
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    QString verifier;
    verifier.reserve(64);
    while (verifier.size() < 64)
        verifier.append(QLatin1Char(alphabet[randomByte() & 63]));
    return verifier;
}

QString codeChallenge(const QString &verifier)
{
    // The 32 hash bytes give 44 base64 characters ending in one '=', so the challenge is 43
    // characters long.
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

bool isValidEmail(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.contains(QLatin1Char('@')) && trimmed.contains(QLatin1Char('.'))
           && !trimmed.startsWith(QLatin1Char('@')) && !trimmed.endsWith(QLatin1Char('@'));
}

} // namespace SignInRules
