#include "AuthFixtures.h"

#include <QAccessible>
#include <QCoroSignal>
#include <QMetaEnum>
#include <QQuickItem>

void FakeAuthManager::record(const QString &request)
{
    m_requests.append(request);
    Q_EMIT requestsChanged();
}

// The failure is stored before the signal, so the suspended sendMagicLink reads this outcome when
// it resumes.
void FakeAuthManager::finishRequest(const QString &failure)
{
    m_failure = failure;
    Q_EMIT requestFinished();
}

// isAuthenticating stays true while suspended, so the screen's busy state can be checked. The
// empty failure finishes with no error; anything else becomes magicLinkFailed with that text.
QCoro::Task<std::optional<AuthError>> FakeAuthManager::sendMagicLink(QString email)
{
    record(QStringLiteral("magicLink:") + email);
    setIsAuthenticating(true);
    co_await qCoro(this, &FakeAuthManager::requestFinished);
    setIsAuthenticating(false);
    if (m_failure.isEmpty())
        co_return std::nullopt;
    co_return AuthError::magicLinkFailed(m_failure);
}

QCoro::Task<std::optional<AuthError>> FakeAuthManager::signInWithApple(QString idToken, QString nonce)
{
    record(QStringLiteral("apple:") + idToken + QLatin1Char(':') + nonce);
    co_return std::nullopt;
}

QCoro::Task<std::optional<AuthError>> FakeAuthManager::signInWithAppleInBrowser()
{
    record(QStringLiteral("appleBrowser"));
    co_return std::nullopt;
}

QCoro::Task<std::optional<AuthError>> FakeAuthManager::handleCallback(QUrl url)
{
    record(QStringLiteral("callback:") + url.toString());
    co_return std::nullopt;
}

QCoro::Task<std::optional<AuthError>> FakeAuthManager::signOut()
{
    record(QStringLiteral("signOut"));
    co_return std::nullopt;
}

namespace {
QAccessibleInterface *interfaceOf(QQuickItem *item)
{
    return item ? QAccessible::queryAccessibleInterface(item) : nullptr;
}
} // namespace

QString AccessibilityDriver::name(QQuickItem *item) const
{
    QAccessibleInterface *interface = interfaceOf(item);
    return interface ? interface->text(QAccessible::Name) : QString();
}

QString AccessibilityDriver::role(QQuickItem *item) const
{
    QAccessibleInterface *interface = interfaceOf(item);
    if (!interface)
        return {};
    // The role is given as its QAccessible::Role key name, e.g. "Button"; a null item or one with
    // no interface gives an empty string.
    return QString::fromLatin1(QMetaEnum::fromType<QAccessible::Role>().valueToKey(interface->role()));
}
