/*
 * Builds the four kinds of AuthError through named constructors and turns each into user-facing
 * text: prefixed for Apple and e-mail failures, the bare message for backend errors, fixed wording
 * for cancelled.
 */
#include "AuthError.h"

AuthError AuthError::appleAuthFailed(const QString &underlying) { return {Kind::appleAuthFailed, underlying}; }
AuthError AuthError::magicLinkFailed(const QString &message) { return {Kind::magicLinkFailed, message}; }
AuthError AuthError::backend(const QString &message) { return {Kind::backend, message}; }
AuthError AuthError::cancelled() { return {Kind::cancelled, {}}; }

QString AuthError::description() const
{
    switch (m_kind) {
    case Kind::appleAuthFailed:
        return QStringLiteral("Apple sign-in failed: ") + m_message;
    case Kind::magicLinkFailed:
        return QStringLiteral("Couldn't send sign-in email: ") + m_message;
    case Kind::backend:
        return m_message;
    case Kind::cancelled:
        return QStringLiteral("Sign in cancelled.");
    }
    // Reached only for a kind value outside the enum.
    return m_message;
}
