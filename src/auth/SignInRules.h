#pragma once

#include <QString>

#include <functional>

// The small rules of signing in: the Apple nonce, the PKCE pair and the
// e-mail check of the sign-in screen.
namespace SignInRules {

// One byte from a random source; the system's secure generator by default.
using RandomByte = std::function<quint8()>;
RandomByte systemRandomByte();

// 64 characters; the upper-case letters run A to Z without W.
inline constexpr char nonceAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVXYZabcdefghijklmnopqrstuvwxyz-._";
inline constexpr int nonceLength = 32;

// 32 alphabet characters; bytes of 64 and above are drawn again, so every
// character is equally likely.
QString makeNonce(const RandomByte &randomByte = systemRandomByte());
// SHA-256 of the UTF-8 bytes as 64 lowercase hexadecimal digits.
QString sha256Hex(const QString &text);

// A PKCE code verifier: 64 characters of the unreserved URL alphabet.
QString makeCodeVerifier(const RandomByte &randomByte = systemRandomByte());
// Its S256 challenge: base64url of the SHA-256, without padding.
QString codeChallenge(const QString &verifier);

// Trimmed, the text contains "@" and "." and neither starts nor ends with "@".
bool isValidEmail(const QString &text);

} // namespace SignInRules
