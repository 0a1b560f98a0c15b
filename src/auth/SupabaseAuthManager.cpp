/*
 * Adapts SupabaseAuthClient to the AuthManager interface. Each sign-in, sign-out and callback
 * coroutine forwards to the client, turns a failed BackendResult into an AuthError and reports it
 * to Analytics. The sign-in methods never call setSession themselves: the session the program sees
 * comes from followChange, which runs on every authStateChanged, and from restore(). The
 * constructor starts restore(), which sets the session and hadCachedSession and then emits
 * restoreFinished; restored() lets callers await that. Every coroutine keeps a QPointer to the
 * manager and stops after an await if the manager was destroyed meanwhile.
 */
#include "SupabaseAuthManager.h"

#include "AuthLog.h"
#include "services/Analytics.h"

#include <QCoroSignal>
#include <QPointer>
#include <QSettings>

namespace {
// QUuid::fromString gives a null QUuid when the backend's user id is not a valid UUID.
TarnwickSession toTarnwickSession(const BackendSession &session)
{
    return TarnwickSession{QUuid::fromString(session.user.id), session.user.email, session.accessToken};
}
} // namespace

SupabaseAuthManager::SupabaseAuthManager(Options options, QObject *parent)
    : AuthManager(parent)
    , m_ownedStorage(std::move(options.ownedStorage))
    , m_openUrl(std::move(options.openUrl))
{
    // m_ownedStorage is declared before m_client, so the client is destroyed before the store it
    // may point at.
    if (!options.client.storage)
        options.client.storage = m_ownedStorage.get();
    // The connections are made before restore() starts, so any change the client reports during
    // the restore already reaches followChange.
    m_client = std::make_unique<SupabaseAuthClient>(std::move(options.client));
    // The kind of change is ignored: only the presence and content of the session decide what
    // followChange does.
    connect(m_client.get(), &SupabaseAuthClient::authStateChanged, this,
            [this](SupabaseAuthClient::ChangeEvent, const std::optional<BackendSession> &session) { followChange(session); });
    // The sign-in screen that follows says why the user has to sign in again.
    connect(m_client.get(), &SupabaseAuthClient::sessionEnded, this, [this](const QString &reason) {
        setLastError(AuthError::backend(QStringLiteral("Your session ended: %1").arg(reason)));
    });
    connect(m_client.get(), &SupabaseAuthClient::waitingToRefreshChanged, this, [this] {
        // The notice shows while the client keeps an expired session and retries the refresh, and
        // clears as soon as it stops waiting.
        setSessionNotice(m_client->isWaitingToRefresh() ? offlineNotice() : QString());
    });
    // The task is not awaited: it runs until its first suspension and then finishes on its own.
    restore();
}

SupabaseAuthManager::~SupabaseAuthManager() = default;

void SupabaseAuthManager::remember(bool hadSession)
{
    setHadCachedSession(hadSession);
    // Kept in QSettings as well, so the flag outlives this run.
    QSettings().setValue(QLatin1String(hadSessionKey), hadSession);
}

void SupabaseAuthManager::followChange(const std::optional<BackendSession> &session)
{
    // Signed out. Clearing the previous user makes the next sign-in count again in Analytics.
    if (!session) {
        setSession(std::nullopt);
        remember(false);
        m_previousUserID.clear();
        return;
    }
    setSession(toTarnwickSession(*session));
    remember(true);
    // Once per sign-in: refreshes for the same user do not count.
    if (m_previousUserID.isEmpty())
        Analytics::signal(QStringLiteral("SignIn.Succeeded"), {{QStringLiteral("method"), session->user.provider()}});
    // Set after the check, so refreshes for the same user send no further SignIn.Succeeded.
    m_previousUserID = session->user.id;
}

QCoro::Task<> SupabaseAuthManager::restore()
{
    QPointer<SupabaseAuthManager> self(this);
    const auto result = co_await m_client->session();
    if (!self)
        co_return;
    // A sign-in through a link opened at launch that finished while the
    // stored session was read is what the client returns here.
    if (result.ok()) {
        // value is only read on success.
        setSession(toTarnwickSession(*result.value));
        remember(true);
    } else {
        // Any failure, an absent stored session included, leaves the manager signed out with
        // hadCachedSession false.
        qCDebug(lcAuth) << "No session restored:" << result.error.message;
        setSession(std::nullopt);
        remember(false);
    }
    // Set before the signal, so a restored() call made from a slot of restoreFinished returns at
    // once.
    m_restored = true;
    Q_EMIT restoreFinished();
}

QCoro::Task<> SupabaseAuthManager::restored()
{
    // restoreFinished is emitted once, so a caller arriving after the restore must not wait for
    // it.
    if (!m_restored)
        co_await qCoro(this, &SupabaseAuthManager::restoreFinished);
}

QCoro::Task<std::optional<AuthError>> SupabaseAuthManager::signInWithApple(QString idToken, QString nonce)
{
    QPointer<SupabaseAuthManager> self(this);
    setIsAuthenticating(true);
    const auto result = co_await m_client->signInWithIdToken(QStringLiteral("apple"), idToken, nonce);
    // A destroyed manager reports no error and leaves isAuthenticating alone.
    if (!self)
        co_return std::nullopt;
    if (!result.ok()) {
        Analytics::captureAuthError(result.error.message, QStringLiteral("apple"));
        setIsAuthenticating(false);
        co_return AuthError::appleAuthFailed(result.error.message);
    }
    // Success only ends the busy state; the session itself arrives through followChange.
    setIsAuthenticating(false);
    co_return std::nullopt;
}

QCoro::Task<std::optional<AuthError>> SupabaseAuthManager::signInWithAppleInBrowser()
{
    QPointer<SupabaseAuthManager> self(this);
    // authorizeUrl also stores a PKCE verifier, which handleCallback later needs to exchange the
    // returned code.
    const QUrl url = co_await m_client->authorizeUrl(QStringLiteral("apple"), callbackUrl());
    if (!self)
        co_return std::nullopt;
    // An absent opener fails the same way as an opener that returns false.
    if (!m_openUrl || !m_openUrl(url)) {
        const QString message = QStringLiteral("The browser could not be opened.");
        Analytics::captureAuthError(message, QStringLiteral("apple"));
        // The user can still open it by hand.
        setLinkToCopy(url.toString(QUrl::FullyEncoded));
        co_return AuthError::appleAuthFailed(message + QStringLiteral(" Open this link in your browser to sign in:"));
    }
    // Clears a link left over from an earlier failed attempt.
    setLinkToCopy({});
    co_return std::nullopt;
}

QCoro::Task<std::optional<AuthError>> SupabaseAuthManager::sendMagicLink(QString email)
{
    QPointer<SupabaseAuthManager> self(this);
    setIsAuthenticating(true);
    // Success only means the e-mail was sent; a session follows when the link comes back through
    // handleCallback.
    const auto result = co_await m_client->signInWithOtp(email, callbackUrl());
    if (!self)
        co_return std::nullopt;
    if (!result.ok()) {
        Analytics::captureAuthError(result.error.message, QStringLiteral("magicLink"));
        setIsAuthenticating(false);
        co_return AuthError::magicLinkFailed(result.error.message);
    }
    setIsAuthenticating(false);
    co_return std::nullopt;
}

QCoro::Task<std::optional<AuthError>> SupabaseAuthManager::handleCallback(QUrl url)
{
    QPointer<SupabaseAuthManager> self(this);
    const auto result = co_await m_client->sessionFromUrl(url);
    // Success gives no error here because the session reaches the manager through followChange.
    if (!self || result.ok())
        co_return std::nullopt;
    Analytics::captureAuthError(result.error.message, QStringLiteral("magicLinkCallback"));
    co_return AuthError::backend(result.error.message);
}

QCoro::Task<std::optional<AuthError>> SupabaseAuthManager::signOut()
{
    QPointer<SupabaseAuthManager> self(this);
    setIsAuthenticating(true);
    const auto result = co_await m_client->signOut();
    if (!self)
        co_return std::nullopt;
    // On failure the session is left as it is and the error is returned.
    if (!result.ok()) {
        Analytics::captureAuthError(result.error.message, QStringLiteral("signOut"));
        setIsAuthenticating(false);
        co_return AuthError::backend(result.error.message);
    }
    // Cleared here directly, besides whatever the client reports through authStateChanged.
    setSession(std::nullopt);
    setIsAuthenticating(false);
    // The sign-in screen that follows starts clean.
    setLastError(std::nullopt);
    co_return std::nullopt;
}
