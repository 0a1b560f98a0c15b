/*
 * Talks to the backend's auth REST endpoints and keeps one current session, mirrored in the
 * SecretStore under storageKey. Every HTTP exchange goes through call(), token grants go through
 * sessionCall(), and every session change goes through saveSession() or dropSession(), which reset
 * the retry state and emit authStateChanged. loadStored() reads the stored session lazily and
 * once; session() reports it as the initial session and refreshes it when due, while a timer calls
 * refreshIfDue() on each tick. Concurrent loads and refreshes share one run by waiting for
 * loadFinished or refreshFinished, and coroutines check a QPointer after awaits because the client
 * may be destroyed meanwhile.
 */
#include "SupabaseAuthClient.h"

#include "AuthLog.h"
#include "SecretStore.h"
#include "SignInRules.h"
#include "common/DeleteLater.h"
#include "common/OwnedWait.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrlQuery>

SupabaseAuthClient::SupabaseAuthClient(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    // Storage has no default: it must be supplied in the options.
    Q_ASSERT(m_options.storage);
    // A supplied network manager is used as is; otherwise one is made as a child so it is
    // destroyed with the client.
    m_network = m_options.network ? m_options.network : new QNetworkAccessManager(this);
    m_retryDelay = m_options.firstRetryDelay;
    m_refreshTimer.setInterval(m_options.refreshTick);
    // refreshIfDue runs as a coroutine on each tick and nothing awaits its task.
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] { refreshIfDue(); });
    m_refreshTimer.start();
}

SupabaseAuthClient::~SupabaseAuthClient() = default;

qint64 SupabaseAuthClient::nowSeconds() const
{
    return m_options.clock().toSecsSinceEpoch();
}

bool SupabaseAuthClient::isDue(const BackendSession &session) const
{
    // Due when fewer than refreshMargin seconds remain: with a 60 s margin, a session that expires
    // in 30 s is due, and so is one that has already expired.
    return session.expiresAt - nowSeconds() < qint64(m_options.refreshMargin.count());
}

void SupabaseAuthClient::updateWaitingToRefresh()
{
    // Waiting means the last refresh failed without a refusal and the access token's expiry time
    // has passed.
    const bool waiting = m_refreshFailing && m_session && m_session->expiresAt <= nowSeconds();
    if (waiting == m_waitingToRefresh)
        return;
    m_waitingToRefresh = waiting;
    Q_EMIT waitingToRefreshChanged();
}

void SupabaseAuthClient::resetRetries()
{
    m_refreshFailing = false;
    m_retryDelay = m_options.firstRetryDelay;
    // Zero lets refreshIfDue try again at once.
    m_nextRefreshAt = 0;
}

BackendError SupabaseAuthClient::Answer::error() const
{
    // Status 0 means no HTTP answer; the network's text, or a fixed message, becomes the error,
    // with no code.
    if (status == 0) {
        BackendError error;
        error.message = networkError.isEmpty() ? QStringLiteral("The server did not answer.") : networkError;
        return error;
    }
    return BackendError::fromAnswer(status, body);
}

QCoro::Task<SupabaseAuthClient::Answer> SupabaseAuthClient::call(QByteArray method, QString path,
                                                                  QList<std::pair<QString, QString>> query,
                                                                  std::optional<QJsonObject> body, QString bearer)
{
    QUrl url = m_options.projectUrl;
    QString basePath = url.path();
    // Trailing slashes are dropped so a base path of "/base/" gives "/base/auth/v1/token" and not
    // "/base//auth/v1/token".
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    url.setPath(basePath + QStringLiteral("/auth/v1") + path);
    if (!query.isEmpty()) {
        QUrlQuery urlQuery;
        for (const auto &[key, value] : query)
            urlQuery.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
        url.setQuery(urlQuery.query(QUrl::FullyEncoded), QUrl::StrictMode);
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(int(m_options.requestTimeout.count()));
    request.setRawHeader("apikey", m_options.publicKey.toUtf8());
    // Without a user's token, the public key also serves as the bearer.
    request.setRawHeader("Authorization", "Bearer " + (bearer.isEmpty() ? m_options.publicKey : bearer).toUtf8());
    request.setRawHeader("Accept", "application/json");
    QByteArray payload;
    if (body) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json;charset=UTF-8"));
        payload = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    }
    // The QPointer shows whether the reply was deleted during the wait.
    QPointer<QNetworkReply> reply = m_network->sendCustomRequest(request, method, payload);
    NetworkLimits::apply(reply.data(), m_options.limits);
    // A client destroyed meanwhile deletes the reply with its network
    // manager, which ends this wait.
    if (reply->isRunning()) {
        OwnedWait::SignalOrGone finished(reply.data(), &QNetworkReply::finished, reply.data());
        co_await finished;
    }
    Answer answer;
    // The reply was deleted with its manager while this coroutine waited.
    if (!reply) {
        answer.networkError = QStringLiteral("The request was cancelled.");
        co_return answer;
    }
    // From here on, the reply is deleted later on every return path.
    const std::unique_ptr<QNetworkReply, DeleteLater> release(reply.data());
    // An answer cut short by its limits is no answer, whatever its status.
    std::optional<QByteArray> received;
    // The body is read only when no limit was hit; if readBody gives nothing, the message below
    // takes exceeded()'s text at that point.
    if (NetworkLimits::exceeded(reply).isEmpty())
        received = NetworkLimits::readBody(reply, m_options.limits);
    if (!received) {
        answer.networkError = QStringLiteral("The server %1.").arg(NetworkLimits::exceeded(reply));
        co_return answer;
    }
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = *received;
    // A reply with no HTTP status keeps status 0 and takes the reply's errorString as its text.
    if (answer.status == 0)
        answer.networkError = reply->errorString();
    co_return answer;
}

QCoro::Task<BackendResult<BackendSession>> SupabaseAuthClient::sessionCall(QString grantType, QJsonObject body)
{
    // Arguments are made before co_await: g++ 12 miscompiles string literals inside it.
    const QList<std::pair<QString, QString>> query{{QStringLiteral("grant_type"), grantType}};
    const Answer answer = co_await call("POST", QStringLiteral("/token"), query, body, {});
    if (!answer.ok())
        co_return BackendResult<BackendSession>::failure(answer.error());
    // The current time is passed so expires_at can be computed from expires_in when the answer
    // lacks it.
    const auto session = BackendSession::fromJson(QJsonDocument::fromJson(answer.body).object(), nowSeconds());
    if (!session)
        co_return BackendResult<BackendSession>::failure({answer.status, {}, QStringLiteral("The server sent an unreadable session.")});
    co_return BackendResult<BackendSession>::success(*session);
}

QCoro::Task<> SupabaseAuthClient::saveSession(BackendSession session, ChangeEvent event)
{
    // Memory is updated before the awaited store write, so other coroutines see the new session at
    // once; the signal follows the write.
    m_session = session;
    m_loaded = true;
    resetRetries();
    updateWaitingToRefresh();
    co_await m_options.storage->write(m_options.storageKey, QJsonDocument(session.toJson()).toJson(QJsonDocument::Compact));
    Q_EMIT authStateChanged(event, m_session);
}

QCoro::Task<> SupabaseAuthClient::dropSession()
{
    // signedOut is emitted only when a session existed; dropping with none still removes the
    // stored copy, silently.
    const bool had = m_session.has_value();
    m_session.reset();
    m_loaded = true;
    resetRetries();
    updateWaitingToRefresh();
    co_await m_options.storage->remove(m_options.storageKey);
    if (had)
        Q_EMIT authStateChanged(ChangeEvent::signedOut, std::nullopt);
}

QCoro::Task<> SupabaseAuthClient::loadStored()
{
    // The stored session is loaded at most once per client.
    if (m_loaded)
        co_return;
    if (m_loading) {
        // Ends early when the client is destroyed; callers check for that.
        OwnedWait::SignalOrGone loaded(this, &SupabaseAuthClient::loadFinished, this);
        co_await loaded;
        co_return;
    }
    m_loading = true;
    const std::optional<QByteArray> stored = co_await m_options.storage->read(m_options.storageKey);
    // A sign-in that finished meanwhile wins over what was stored.
    if (!m_loaded && stored) {
        // An unreadable stored value leaves the client signed out; the stored bytes are not
        // removed here.
        m_session = BackendSession::fromJson(QJsonDocument::fromJson(*stored).object(), nowSeconds());
        if (!m_session)
            qCWarning(lcAuth) << "The stored session is unreadable; it is ignored";
    }
    // Set even when nothing was stored, so a missing entry is not looked up again.
    m_loaded = true;
    m_loading = false;
    // Wakes every caller waiting in the branch above.
    Q_EMIT loadFinished();
}

QCoro::Task<BackendResult<BackendSession>> SupabaseAuthClient::session()
{
    QPointer<SupabaseAuthClient> self(this);
    co_await loadStored();
    if (!self)
        co_return BackendResult<BackendSession>::failure({0, {}, QStringLiteral("Auth session missing!")});
    // With no session, this failure is returned and the initial report carries nullopt.
    BackendResult<BackendSession> result = BackendResult<BackendSession>::failure({0, {}, QStringLiteral("Auth session missing!")});
    bool verify = false;
    if (m_session) {
        // A due session is refreshed first; on success, refresh's saveSession emits tokenRefreshed
        // before the initial report below.
        if (isDue(*m_session)) {
            result = co_await refresh(m_session->refreshToken);
            // Not refused, only not refreshed (offline): the stored session
            // stays the session, and the timer tries again.
            if (self && !result.ok() && m_session)
                result = BackendResult<BackendSession>::success(*m_session);
        } else {
            result = BackendResult<BackendSession>::success(*m_session);
            // A session taken straight from storage is checked against the backend, but only on
            // the first report.
            verify = !m_initialReported;
        }
    }
    if (!self)
        co_return result;
    // initialSession is emitted once per client, on the first session() call that gets this far.
    if (!m_initialReported) {
        m_initialReported = true;
        Q_EMIT authStateChanged(ChangeEvent::initialSession, result.value);
        if (verify)
            verifyStored(m_session->accessToken);
    }
    co_return result;
}

QCoro::Task<> SupabaseAuthClient::verifyStored(QString accessToken)
{
    QPointer<SupabaseAuthClient> self(this);
    const auto result = co_await user(accessToken);
    if (!self || result.ok())
        co_return;
    // Offline is no reason to sign out, nor is a page that is not the
    // backend's (a Wi-Fi portal's): only the backend's refusal is.
    const int status = result.error.status;
    const QString &code = result.error.code;
    // The check is stale if the session changed during the request, e.g. a refresh replaced the
    // token; then nothing is done.
    if (!m_session || m_session->accessToken != accessToken)
        co_return;
    if (status == 401) {
        // Expired by the backend's clock: a refresh decides.
        co_await refresh(m_session->refreshToken);
    } else if ((status == 403 || status == 404)
               && (code == QLatin1String("session_not_found") || code == QLatin1String("user_not_found"))) {
        // Revoked, or the user is gone.
        qCInfo(lcAuth) << "The stored session is no longer valid:" << result.error.message;
        co_await dropSession();
        if (self)
            Q_EMIT sessionEnded(result.error.message);
    }
}

QCoro::Task<BackendResult<BackendSession>> SupabaseAuthClient::refresh(QString refreshToken)
{
    QPointer<SupabaseAuthClient> self(this);
    // A second caller waits for the refresh already running and takes its result, so the same
    // refresh token is not sent twice.
    if (m_refreshing) {
        OwnedWait::SignalOrGone refreshed(this, &SupabaseAuthClient::refreshFinished, this);
        co_await refreshed;
        if (!self)
            co_return BackendResult<BackendSession>::failure({0, {}, QStringLiteral("Auth session missing!")});
        // m_lastRefresh is set just before refreshFinished is emitted, so it holds the result of
        // the refresh this caller waited for.
        co_return *m_lastRefresh;
    }
    m_refreshing = true;
    const QJsonObject body{{QStringLiteral("refresh_token"), refreshToken}};
    auto result = co_await sessionCall(QStringLiteral("refresh_token"), body);
    if (!self)
        co_return result;
    if (result.ok()) {
        co_await saveSession(*result.value, ChangeEvent::tokenRefreshed);
    } else if (result.error.refusesRefreshToken() && m_session && m_session->refreshToken == refreshToken) {
        // The backend refused the refresh token: this session is over.
        qCInfo(lcAuth) << "Session refresh refused:" << result.error.message;
        co_await dropSession();
        if (self)
            Q_EMIT sessionEnded(result.error.message);
    } else if (m_session && m_session->refreshToken == refreshToken) {
        m_refreshFailing = true;
        // Backoff: with a first delay of 5 s, retries come after 5, 10 and 20 s and so on,
        // doubling up to maximumRetryDelay; saveSession or dropSession starts it over.
        m_nextRefreshAt = nowSeconds() + m_retryDelay.count();
        qCInfo(lcAuth) << "Session refresh failed, tried again in" << m_retryDelay.count() << "s:" << result.error.message;
        m_retryDelay = std::min(m_retryDelay * 2, m_options.maximumRetryDelay);
        updateWaitingToRefresh();
    }
    m_refreshing = false;
    m_lastRefresh = result;
    Q_EMIT refreshFinished();
    co_return result;
}

QCoro::Task<> SupabaseAuthClient::refreshIfDue()
{
    updateWaitingToRefresh();
    // The timer refreshes only a loaded, due session that is not already refreshing, and not
    // before the backoff time; session() calls refresh() without the backoff check.
    if (!m_loaded || m_refreshing || !m_session || !isDue(*m_session) || nowSeconds() < m_nextRefreshAt)
        co_return;
    co_await refresh(m_session->refreshToken);
}

QCoro::Task<QString> SupabaseAuthClient::newCodeChallenge()
{
    const QString verifier = SignInRules::makeCodeVerifier();
    // Each new challenge overwrites the stored verifier, so only the code from the latest request
    // can be exchanged.
    co_await m_options.storage->write(codeVerifierKey(), verifier.toUtf8());
    co_return SignInRules::codeChallenge(verifier);
}

QCoro::Task<BackendDone> SupabaseAuthClient::signInWithOtp(QString email, QUrl redirect)
{
    const QString challenge = co_await newCodeChallenge();
    // The mailed code is bound to this challenge; sessionFromUrl later exchanges it together with
    // the stored verifier.
    const QJsonObject body{
        {QStringLiteral("email"), email},
        {QStringLiteral("create_user"), true},
        {QStringLiteral("data"), QJsonObject{}},
        {QStringLiteral("gotrue_meta_security"), QJsonObject{{QStringLiteral("captcha_token"), QJsonValue::Null}}},
        {QStringLiteral("code_challenge"), challenge},
        {QStringLiteral("code_challenge_method"), QStringLiteral("s256")},
    };
    const QList<std::pair<QString, QString>> query{{QStringLiteral("redirect_to"), redirect.toString(QUrl::FullyEncoded)}};
    const Answer answer = co_await call("POST", QStringLiteral("/otp"), query, body, {});
    if (!answer.ok())
        co_return BackendDone::failure(answer.error());
    // Success only means the backend accepted the request; the session does not change.
    co_return BackendDone::success({});
}

QCoro::Task<BackendResult<BackendSession>> SupabaseAuthClient::signInWithIdToken(QString provider, QString idToken, QString nonce)
{
    QPointer<SupabaseAuthClient> self(this);
    const QJsonObject body{
        {QStringLiteral("provider"), provider},
        {QStringLiteral("id_token"), idToken},
        {QStringLiteral("nonce"), nonce},
        {QStringLiteral("access_token"), QJsonValue::Null},
        {QStringLiteral("gotrue_meta_security"), QJsonObject{{QStringLiteral("captcha_token"), QJsonValue::Null}}},
    };
    auto result = co_await sessionCall(QStringLiteral("id_token"), body);
    // Only a successful sign-in is saved; a failure leaves the current session as it was.
    if (self && result.ok())
        co_await saveSession(*result.value, ChangeEvent::signedIn);
    co_return result;
}

QCoro::Task<QUrl> SupabaseAuthClient::authorizeUrl(QString provider, QUrl redirect)
{
    const QString challenge = co_await newCodeChallenge();
    QUrl url = m_options.projectUrl;
    QString basePath = url.path();
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    url.setPath(basePath + QStringLiteral("/auth/v1/authorize"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("provider"), provider);
    // The redirect is fully percent-encoded so its own query and fragment stay inside one
    // parameter value.
    query.addQueryItem(QStringLiteral("redirect_to"), QString::fromLatin1(QUrl::toPercentEncoding(redirect.toString())));
    query.addQueryItem(QStringLiteral("code_challenge"), challenge);
    query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("s256"));
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    co_return url;
}

QCoro::Task<BackendResult<BackendSession>> SupabaseAuthClient::sessionFromUrl(QUrl url)
{
    using Result = BackendResult<BackendSession>;
    QPointer<SupabaseAuthClient> self(this);
    const QString path = url.path();
    // Only a bare link with the program's scheme and host login-callback is read: any path other
    // than "/", any user info or any port rejects it. The error text leaves out the query and
    // fragment, which carry the parameters.
    if (url.scheme() != QLatin1String("tarnwick") || url.host() != QLatin1String("login-callback")
        || !(path.isEmpty() || path == QLatin1String("/")) || !url.userInfo().isEmpty() || url.port() != -1)
        co_return Result::failure({0, {}, QStringLiteral("Not a sign-in link: %1").arg(url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment))});
    const CallbackParameters parameters = CallbackParameters::fromUrl(url);
    // Tokens in a link are never taken: anyone can put the tokens of their
    // own account in a link, and a click would sign the user in to it.
    if (parameters.carriesSession()) {
        qCWarning(lcAuth) << "Refused a sign-in link that carries tokens instead of a code";
        co_return Result::failure({0, QStringLiteral("implicit_flow_refused"),
                                   QStringLiteral("This sign-in link carries a session instead of a code, and Tarnwick does not accept those. "
                                                  "Ask for a new link from the sign-in screen.")});
    }
    // An error callback wins over a code that may also be present.
    if (parameters.isError())
        co_return Result::failure({0, parameters.value(QStringLiteral("error_code")), parameters.errorMessage()});
    const QString code = parameters.value(QStringLiteral("code"));
    if (code.isEmpty())
        co_return Result::failure({0, {}, QStringLiteral("This sign-in link has no sign-in code.")});

    co_await loadStored();
    if (!self)
        co_return Result::failure({});
    // Whoever is signed in stays signed in: a link does not replace them.
    if (m_session) {
        qCWarning(lcAuth) << "Refused a sign-in link while signed in";
        co_return Result::failure({0, QStringLiteral("already_signed_in"),
                                   QStringLiteral("You are already signed in. Sign out in the settings first to use another sign-in link.")});
    }
    // This is the verifier written by the latest newCodeChallenge call.
    const std::optional<QByteArray> verifier = co_await m_options.storage->read(codeVerifierKey());
    if (!self)
        co_return Result::failure({});
    if (!verifier || verifier->isEmpty())
        co_return Result::failure({0, QStringLiteral("pkce_verifier_missing"),
                                   QStringLiteral("This sign-in link was not requested from this computer, or it was already used.")});
    const QJsonObject body{{QStringLiteral("auth_code"), code}, {QStringLiteral("code_verifier"), QString::fromUtf8(*verifier)}};
    auto result = co_await sessionCall(QStringLiteral("pkce"), body);
    if (!self)
        co_return result;
    if (result.ok()) {
        // One verifier, one sign-in.
        co_await m_options.storage->remove(codeVerifierKey());
        co_await saveSession(*result.value, ChangeEvent::signedIn);
    }
    co_return result;
}

QCoro::Task<BackendResult<BackendUser>> SupabaseAuthClient::user(QString accessToken)
{
    // The access token is sent as the bearer, so the answer describes the user who owns it.
    const Answer answer = co_await call("GET", QStringLiteral("/user"), {}, std::nullopt, accessToken);
    if (!answer.ok())
        co_return BackendResult<BackendUser>::failure(answer.error());
    const auto user = BackendUser::fromJson(QJsonDocument::fromJson(answer.body).object());
    if (!user)
        co_return BackendResult<BackendUser>::failure({answer.status, {}, QStringLiteral("The server sent an unreadable user.")});
    co_return BackendResult<BackendUser>::success(*user);
}

QCoro::Task<BackendDone> SupabaseAuthClient::signOut()
{
    QPointer<SupabaseAuthClient> self(this);
    co_await loadStored();
    // With no session there is nothing to revoke, which counts as success.
    if (!self || !m_session)
        co_return BackendDone::success({});
    const QList<std::pair<QString, QString>> query{{QStringLiteral("scope"), QStringLiteral("global")}};
    const Answer answer = co_await call("POST", QStringLiteral("/logout"), query, std::nullopt, m_session->accessToken);
    if (!self)
        co_return BackendDone::success({});
    // 401, 403 and 404 still lead to the local sign-out; any other failure, including no answer,
    // keeps the session and is returned.
    if (!answer.ok() && answer.status != 401 && answer.status != 403 && answer.status != 404)
        co_return BackendDone::failure(answer.error());
    co_await dropSession();
    co_return BackendDone::success({});
}
