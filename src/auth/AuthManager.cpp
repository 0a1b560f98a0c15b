/*
 * Keeps the account's observable state and bridges the subclass's virtual operations to QML. Every
 * setter compares and emits its change signal only on a real change. The Q_INVOKABLE entry points
 * start coroutines and drop their tasks, so results arrive only through properties and signals.
 * Each coroutine keeps a QPointer to itself across co_await and skips writing when the manager was
 * destroyed meanwhile.
 */
#include "AuthManager.h"

#include "AuthLog.h"
#include "SignInRules.h"
#include "services/Analytics.h"

#include <QPointer>
#include <QSettings>

Q_LOGGING_CATEGORY(lcAuth, "tarnwick.auth")

AuthManager::AuthManager(QObject *parent)
    : QObject(parent)
    , m_hadCachedSession(QSettings().value(QLatin1String(hadSessionKey), false).toBool())
{
}

AuthManager::~AuthManager() = default;

void AuthManager::setSession(const std::optional<TarnwickSession> &session)
{
    if (m_session == session)
        return;
    m_session = session;
    Q_EMIT sessionChanged();
}

void AuthManager::setIsAuthenticating(bool value)
{
    if (m_isAuthenticating == value)
        return;
    m_isAuthenticating = value;
    Q_EMIT isAuthenticatingChanged();
}

void AuthManager::setLastError(const std::optional<AuthError> &error)
{
    if (m_lastError == error)
        return;
    m_lastError = error;
    Q_EMIT lastErrorChanged();
}

void AuthManager::setHadCachedSession(bool value)
{
    if (m_hadCachedSession == value)
        return;
    m_hadCachedSession = value;
    Q_EMIT hadCachedSessionChanged();
}

void AuthManager::setSessionNotice(const QString &notice)
{
    if (m_sessionNotice == notice)
        return;
    m_sessionNotice = notice;
    Q_EMIT sessionNoticeChanged();
}

void AuthManager::setLinkToCopy(const QString &link)
{
    if (m_linkToCopy == link)
        return;
    m_linkToCopy = link;
    Q_EMIT linkToCopyChanged();
}

void AuthManager::submitMagicLink(const QString &email)
{
    // Calling the coroutine starts it at once; the task is discarded, so the caller never waits on
    // it.
    submitMagicLinkTask(email);
}

QCoro::Task<> AuthManager::submitMagicLinkTask(QString email)
{
    if (!SignInRules::isValidEmail(email))
        co_return;
    Analytics::signal(QStringLiteral("SignIn.Started"), {{QStringLiteral("method"), QStringLiteral("magicLink")}});
    QPointer<AuthManager> self(this);
    // The address goes as typed.
    const std::optional<AuthError> error = co_await sendMagicLink(email);
    // The manager may have been deleted while the request was in flight.
    if (!self)
        co_return;
    // On success this passes an empty optional, which clears an earlier error.
    setLastError(error);
    if (error)
        co_return;
    Q_EMIT magicLinkSent(email);
    Analytics::signal(QStringLiteral("MagicLink.Sent"));
}

void AuthManager::startAppleSignIn()
{
    startAppleSignInTask();
}

QCoro::Task<> AuthManager::startAppleSignInTask()
{
    // The nonce and its hash are made as for a native request; the browser
    // sign-in itself is bound to this program by its PKCE verifier.
    m_currentNonce = SignInRules::makeNonce();
    Q_EMIT currentNonceChanged();
    Analytics::signal(QStringLiteral("SignIn.Started"), {{QStringLiteral("method"), QStringLiteral("apple")}});
    QPointer<AuthManager> self(this);
    const std::optional<AuthError> error = co_await signInWithAppleInBrowser();
    // Success leaves lastError as it was: the session arrives later through the callback URL.
    if (self && error)
        setLastError(error);
}

QCoro::Task<> AuthManager::completeAppleSignIn(QString idToken)
{
    if (idToken.isEmpty() || m_currentNonce.isEmpty()) {
        // Shown as "Apple sign-in failed: Missing identity token".
        setLastError(AuthError::appleAuthFailed(QStringLiteral("Missing identity token")));
        co_return;
    }
    QPointer<AuthManager> self(this);
    const std::optional<AuthError> error = co_await signInWithApple(idToken, m_currentNonce);
    if (self)
        setLastError(error);
}

void AuthManager::requestSignOut()
{
    // The settings ignore a failed sign-out: the session stays.
    [](AuthManager *manager) -> QCoro::Task<> { co_await manager->signOut(); }(this);
}

void AuthManager::openUrl(const QUrl &url)
{
    openUrlTask(url);
}

QCoro::Task<> AuthManager::openUrlTask(QUrl url)
{
    QPointer<AuthManager> self(this);
    const std::optional<AuthError> error = co_await handleCallback(url);
    if (self && error)
        setLastError(error);
}
