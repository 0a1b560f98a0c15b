#pragma once

#include <QMetaType>
#include <QString>

// The account's failures, each with its fixed wording (description()).
class AuthError {
public:
    enum class Kind { appleAuthFailed, magicLinkFailed, backend, cancelled };

    // "Apple sign-in failed: " and the underlying error's description.
    static AuthError appleAuthFailed(const QString &underlying);
    // "Couldn't send sign-in email: " and the message.
    static AuthError magicLinkFailed(const QString &message);
    // The message itself.
    static AuthError backend(const QString &message);
    // "Sign in cancelled."
    static AuthError cancelled();

    Kind kind() const { return m_kind; }
    // The payload: the underlying description or the message (empty for cancelled).
    const QString &message() const { return m_message; }
    QString description() const;

    bool operator==(const AuthError &) const = default;

private:
    AuthError(Kind kind, QString message) : m_kind(kind), m_message(std::move(message)) {}
    Kind m_kind;
    QString m_message;
};

Q_DECLARE_METATYPE(AuthError)
