/*
 * Serves a local HTTP copy of the hosted backend's auth endpoints under /auth/v1, and lets its
 * owner queue one-off failures and read back every request it received. handle records each
 * request, applies any queued failure and the apikey check, then dispatches on path and method.
 * otp and authorize tie a one-time code to a PKCE challenge and emit linkIssued with the redirect
 * link. token exchanges that code, a refresh token or an identity token for a session from
 * newSession. newSession signs the access JWT with jwtSecret and stores the session (id to user)
 * and the refresh token (token to session id). user and logout accept a bearer token only while
 * its session exists. When an Accounts object is attached through keepAccountsIn, every change to
 * users and sessions is mirrored to it.
 */
#include "LocalBackend.h"

#include "Jwt.h"

#include <QCryptographicHash>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUuid>

namespace {
// Only whole 32-bit words are filled (bytes / 4 of them); the 32 and 12 used here are multiples of
// 4, so every byte is random. 12 bytes encode to 16 characters.
QString randomToken(int bytes)
{
    QByteArray data(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(data.data()), bytes / 4);
    return QString::fromLatin1(data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The auth API's error shape: the numeric HTTP status as code, the symbolic name as error_code and
// the text as msg.
QJsonObject errorBody(int status, const QString &code, const QString &message)
{
    return QJsonObject{{QStringLiteral("code"), status}, {QStringLiteral("error_code"), code}, {QStringLiteral("msg"), message}};
}

QHttpServerResponse answer(const QJsonObject &body, int status)
{
    return QHttpServerResponse(body, QHttpServerResponse::StatusCode(status));
}

QHttpServerResponse failure(int status, const QString &code, const QString &message)
{
    return answer(errorBody(status, code, message), status);
}

// The PKCE S256 transform: unpadded base64url of the SHA-256 of the verifier. token compares its
// result with the challenge stored by issueCode.
QString s256(const QString &verifier)
{
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The claims of an identity token (header.payload.signature); the local
// backend does not check the signature.
QJsonObject tokenClaims(const QString &idToken)
{
    const QStringList parts = idToken.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return {};
    // A payload that does not parse yields an empty object, which token rejects for lacking an
    // email.
    return QJsonDocument::fromJson(QByteArray::fromBase64(parts[1].toLatin1(), QByteArray::Base64UrlEncoding)).object();
}
} // namespace

LocalBackend::LocalBackend(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_server(std::make_unique<QHttpServer>())
{
    // Without a configured secret, a random one is made, so the access tokens of this instance
    // verify only against this instance.
    if (m_options.jwtSecret.isEmpty())
        m_options.jwtSecret = randomToken(32).toLatin1();
    for (const QString path : {QStringLiteral("/otp"), QStringLiteral("/token"), QStringLiteral("/user"),
                               QStringLiteral("/logout"), QStringLiteral("/authorize")}) {
        // Each route passes its own suffix to handle, which dispatches on it. Routes accept any
        // method, and handle answers 405 to unsupported ones.
        m_server->route(QStringLiteral("/auth/v1") + path,
                        [this, path](const QHttpServerRequest &request) { return handle(path, request); });
    }
}

LocalBackend::~LocalBackend() = default;

quint16 LocalBackend::listen(const QHostAddress &address, quint16 port)
{
    // Port 0 lets the server choose a port. The chosen port, or 0 on failure, is returned, and
    // only a success sets m_url.
    const quint16 chosen = m_server->listen(address, port);
    if (chosen != 0) {
        m_url.setScheme(QStringLiteral("http"));
        m_url.setHost(address.toString());
        m_url.setPort(chosen);
    }
    return chosen;
}

void LocalBackend::failNext(const QString &path, int status, const QJsonObject &body)
{
    // Holds one queued failure per path, so a second call for the same path replaces the first.
    // handle consumes it on the next request to that path.
    m_failures.insert(path, {status, body});
}

void LocalBackend::revokeAll()
{
    // Clears sessions and refresh tokens but keeps users and pending codes. The accounts store
    // receives an empty user id.
    m_sessions.clear();
    m_refreshTokens.clear();
    if (m_accounts)
        m_accounts->endSessions({});
}

void LocalBackend::keepAccountsIn(Accounts *accounts, const QList<KeptUser> &users, const QHash<QString, QString> &sessions,
                                  const QHash<QString, QString> &refreshTokens)
{
    // Seeds state from what the accounts store kept. sessions maps session id to user id and
    // refreshTokens maps token to session id, the shapes the members use. Users are merged by id,
    // while sessions and refresh tokens are replaced outright.
    m_accounts = accounts;
    for (const KeptUser &user : users)
        m_users.insert(user.id, User{user.id, user.email, user.provider});
    m_sessions = sessions;
    m_refreshTokens = refreshTokens;
}

QList<LocalBackend::Request> LocalBackend::requestsTo(const QString &path) const
{
    QList<Request> matching;
    for (const Request &request : m_requests) {
        if (request.path == path)
            matching.append(request);
    }
    return matching;
}

QHttpServerResponse LocalBackend::handle(const QString &path, const QHttpServerRequest &httpRequest)
{
    // Every request is recorded before any check, so requestsTo also returns requests that were
    // then refused.
    Request request;
    switch (httpRequest.method()) {
    case QHttpServerRequest::Method::Get: request.method = "GET"; break;
    case QHttpServerRequest::Method::Post: request.method = "POST"; break;
    default: request.method = "OTHER"; break;
    }
    request.path = path;
    request.query = httpRequest.query();
    // A body that is not a JSON object becomes an empty object, so the endpoints see missing
    // fields rather than a parse error.
    request.body = QJsonDocument::fromJson(httpRequest.body()).object();
    request.apikey = httpRequest.value("apikey");
    request.authorization = httpRequest.value("authorization");
    request.contentType = httpRequest.value("content-type");
    m_requests.append(request);

    // A queued failure takes precedence even over the apikey check. It is erased, so only the next
    // request to that path fails.
    if (const auto failure = m_failures.find(path); failure != m_failures.end()) {
        const auto [status, body] = *failure;
        m_failures.erase(failure);
        return answer(body, status);
    }
    // The browser sign-in page is opened without headers.
    if (path != QLatin1String("/authorize") && !m_options.publicKey.isEmpty()
        && request.apikey != m_options.publicKey.toUtf8())
        return failure(401, QStringLiteral("no_api_key"), QStringLiteral("Invalid API key"));

    // A GET to a POST endpoint, a POST to a GET endpoint, and any other method all fall through to
    // 405.
    const bool get = request.method == "GET";
    if (path == QLatin1String("/otp") && !get)
        return otp(request);
    if (path == QLatin1String("/token") && !get)
        return token(request);
    if (path == QLatin1String("/user") && get)
        return user(request);
    if (path == QLatin1String("/logout") && !get)
        return logout(request);
    if (path == QLatin1String("/authorize") && get)
        return authorize(request);
    return failure(405, QStringLiteral("method_not_allowed"), QStringLiteral("Method not allowed"));
}

LocalBackend::User &LocalBackend::userFor(const QString &email, const QString &provider)
{
    for (User &user : m_users) {
        if (user.email.compare(email, Qt::CaseInsensitive) == 0)
            return user;
    }
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_users.insert(id, User{id, email, provider});
    if (m_accounts)
        m_accounts->addUser(id, email, provider);
    // The reference points into m_users, so it stays valid only until the hash next changes.
    return m_users[id];
}

QJsonObject LocalBackend::userJson(const User &user) const
{
    return QJsonObject{
        {QStringLiteral("id"), user.id},
        {QStringLiteral("aud"), QStringLiteral("authenticated")},
        {QStringLiteral("role"), QStringLiteral("authenticated")},
        {QStringLiteral("email"), user.email},
        {QStringLiteral("app_metadata"), QJsonObject{{QStringLiteral("provider"), user.provider},
                                                     {QStringLiteral("providers"), QJsonArray{user.provider}}}},
        {QStringLiteral("user_metadata"), QJsonObject{}},
    };
}

QJsonObject LocalBackend::newSession(const QString &userID)
{
    // The access token is what the hosted backend issues: a JWT its data
    // API checks by signature alone.
    const User user = m_users.value(userID);
    const QString sessionID = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // With now 1000 and a lifetime of 3600, exp is 4600. bearerUser answers 401 once now reaches
    // 4600.
    const qint64 expiresAt = now() + m_options.accessTokenLifetime;
    const QString accessToken = QString::fromLatin1(Jwt::sign(
        QJsonObject{{QStringLiteral("sub"), userID},
                    {QStringLiteral("role"), QStringLiteral("authenticated")},
                    {QStringLiteral("aud"), QStringLiteral("authenticated")},
                    {QStringLiteral("iat"), now()},
                    {QStringLiteral("exp"), expiresAt},
                    {QStringLiteral("email"), user.email},
                    {QStringLiteral("session_id"), sessionID},
                    {QStringLiteral("app_metadata"), QJsonObject{{QStringLiteral("provider"), user.provider}}}},
        m_options.jwtSecret));
    const QString refreshToken = randomToken(12);
    // Both maps are filled before the answer, so the refresh grant and bearerUser can find this
    // session.
    m_sessions.insert(sessionID, userID);
    m_refreshTokens.insert(refreshToken, sessionID);
    if (m_accounts)
        m_accounts->addSession(sessionID, userID, refreshToken);
    return QJsonObject{
        {QStringLiteral("access_token"), accessToken},
        {QStringLiteral("token_type"), QStringLiteral("bearer")},
        {QStringLiteral("expires_in"), m_options.accessTokenLifetime},
        {QStringLiteral("expires_at"), expiresAt},
        {QStringLiteral("refresh_token"), refreshToken},
        {QStringLiteral("user"), userJson(m_users.value(userID))},
    };
}

QString LocalBackend::issueCode(const QString &userID, const QString &challenge)
{
    // Codes are single use: token erases a code only after a successful exchange.
    const QString code = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_codes.insert(code, Code{userID, challenge});
    return code;
}

QUrl LocalBackend::withCode(const QString &redirect, const QString &code) const
{
    QUrl link(redirect);
    QUrlQuery query(link);
    query.addQueryItem(QStringLiteral("code"), code);
    link.setQuery(query);
    return link;
}

QHttpServerResponse LocalBackend::otp(const Request &request)
{
    const QString email = request.body.value(QLatin1String("email")).toString().trimmed();
    // Only a rough check: "a@b" passes, while "@b", "a@" and "ab" fail.
    if (!email.contains(QLatin1Char('@')) || email.startsWith(QLatin1Char('@')) || email.endsWith(QLatin1Char('@')))
        return failure(400, QStringLiteral("validation_failed"), QStringLiteral("Unable to validate email address: invalid format"));
    const QString redirect = request.query.queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded);
    if (redirect.isEmpty())
        return failure(400, QStringLiteral("validation_failed"), QStringLiteral("A redirect URL is required"));
    // Links carry a code for the PKCE flow only: a link with the session in
    // it (the implicit flow) is what Tarnwick refuses.
    const QString challenge = request.body.value(QLatin1String("code_challenge")).toString();
    if (challenge.isEmpty())
        return failure(400, QStringLiteral("validation_failed"), QStringLiteral("PKCE flow required: code_challenge is missing"));
    const bool known = std::any_of(m_users.cbegin(), m_users.cend(),
                                   [&](const User &user) { return user.email.compare(email, Qt::CaseInsensitive) == 0; });
    // An unknown address is accepted only with create_user true. A known address signs in either
    // way.
    if (!known && !request.body.value(QLatin1String("create_user")).toBool())
        return failure(422, QStringLiteral("otp_disabled"), QStringLiteral("Signups not allowed for otp"));
    const User &user = userFor(email, QStringLiteral("email"));
    const QUrl link = withCode(redirect, issueCode(user.id, challenge));
    // The link goes out through the signal rather than by mail. The HTTP answer is an empty
    // object.
    Q_EMIT linkIssued(link);
    return answer(QJsonObject{}, 200);
}

QHttpServerResponse LocalBackend::token(const Request &request)
{
    // The grant type comes from the query string, while every other field comes from the JSON
    // body.
    const QString grantType = request.query.queryItemValue(QStringLiteral("grant_type"));
    QString userID;
    if (grantType == QLatin1String("pkce")) {
        const auto code = m_codes.find(request.body.value(QLatin1String("auth_code")).toString());
        if (code == m_codes.end())
            return failure(404, QStringLiteral("flow_state_not_found"), QStringLiteral("invalid flow state, no valid flow state found"));
        // A wrong verifier returns before the erase, so the code stays usable for another attempt.
        if (s256(request.body.value(QLatin1String("code_verifier")).toString()) != code->challenge)
            return failure(400, QStringLiteral("bad_code_verifier"),
                           QStringLiteral("code challenge does not match previously saved code verifier"));
        userID = code->userID;
        m_codes.erase(code);
    } else if (grantType == QLatin1String("refresh_token")) {
        const QString refreshToken = request.body.value(QLatin1String("refresh_token")).toString();
        if (!m_refreshTokens.contains(refreshToken))
            return failure(400, QStringLiteral("refresh_token_not_found"), QStringLiteral("Invalid Refresh Token: Refresh Token Not Found"));
        // Refresh tokens are used once.
        userID = m_sessions.value(m_refreshTokens.take(refreshToken));
        if (m_accounts)
            m_accounts->dropRefreshToken(refreshToken);
        if (userID.isEmpty())
            return failure(400, QStringLiteral("session_not_found"), QStringLiteral("Session not found"));
    } else if (grantType == QLatin1String("id_token")) {
        if (request.body.value(QLatin1String("provider")).toString() != QLatin1String("apple"))
            return failure(400, QStringLiteral("validation_failed"), QStringLiteral("Custom OIDC provider not allowed"));
        const QJsonObject claims = tokenClaims(request.body.value(QLatin1String("id_token")).toString());
        const QString email = claims.value(QLatin1String("email")).toString();
        if (email.isEmpty())
            return failure(400, QStringLiteral("bad_oauth_callback"), QStringLiteral("Bad ID token"));
        // The identity token carries the nonce's hash; the raw nonce comes with the call.
        const QString nonce = request.body.value(QLatin1String("nonce")).toString();
        // The token's nonce claim must be the lowercase hex SHA-256 of the raw nonce sent in the
        // body.
        const QString hashed = QString::fromLatin1(QCryptographicHash::hash(nonce.toUtf8(), QCryptographicHash::Sha256).toHex());
        if (claims.value(QLatin1String("nonce")).toString() != hashed)
            return failure(400, QStringLiteral("bad_oauth_callback"), QStringLiteral("Nonces mismatch"));
        // Any address found in the claims signs in, and unknown ones are created, because otp's
        // create_user rule does not apply here.
        userID = userFor(email, QStringLiteral("apple")).id;
    } else {
        return failure(400, QStringLiteral("unsupported_grant_type"), QStringLiteral("unsupported_grant_type"));
    }
    return answer(newSession(userID), 200);
}

QString LocalBackend::bearerUser(const Request &request, int *status, QJsonObject *error) const
{
    const QByteArray prefix = "Bearer ";
    // A missing header or another scheme leaves the token empty, which verify reports as
    // malformed.
    const QString token = request.authorization.startsWith(prefix) ? QString::fromLatin1(request.authorization.mid(prefix.size())) : QString();
    QJsonObject claims;
    const Jwt::Check check = Jwt::verify(token.toLatin1(), m_options.jwtSecret, now(), &claims);
    // Only an expired token with a good signature gets 401. A malformed token, a bad signature, an
    // ended session or a sub that differs from the session's user all get 403.
    if (check == Jwt::Check::Expired) {
        *status = 401;
        *error = errorBody(401, QStringLiteral("bad_jwt"), QStringLiteral("invalid JWT: unable to parse or verify signature, token has invalid claims: token is expired"));
        return {};
    }
    // The signature alone outlives logout, so this session lookup is what makes a token fail once
    // its session is gone.
    const QString userID = m_sessions.value(claims.value(QLatin1String("session_id")).toString());
    if (check != Jwt::Check::Valid || userID.isEmpty() || userID != claims.value(QLatin1String("sub")).toString()) {
        *status = 403;
        *error = errorBody(403, QStringLiteral("session_not_found"), QStringLiteral("Session from session_id claim in JWT does not exist"));
        return {};
    }
    return userID;
}

QHttpServerResponse LocalBackend::user(const Request &request)
{
    int status = 0;
    QJsonObject error;
    const QString userID = bearerUser(request, &status, &error);
    if (userID.isEmpty())
        return answer(error, status);
    return answer(userJson(m_users.value(userID)), 200);
}

QHttpServerResponse LocalBackend::logout(const Request &request)
{
    int status = 0;
    QJsonObject error;
    const QString userID = bearerUser(request, &status, &error);
    if (userID.isEmpty())
        return answer(error, status);
    // Scope global: every session of the user ends.
    m_refreshTokens.removeIf([&](const auto &entry) { return m_sessions.value(entry.value()) == userID; });
    m_sessions.removeIf([&](const auto &entry) { return entry.value() == userID; });
    if (m_accounts)
        m_accounts->endSessions(userID);
    return QHttpServerResponse(QHttpServerResponse::StatusCode::NoContent);
}

QHttpServerResponse LocalBackend::authorize(const Request &request)
{
    // Needs provider=apple, a redirect and a challenge in the query, then issues a code for one
    // fixed local user, as otp does.
    if (request.query.queryItemValue(QStringLiteral("provider")) != QLatin1String("apple"))
        return failure(400, QStringLiteral("validation_failed"), QStringLiteral("Unsupported provider: provider is not enabled"));
    const QString redirect = request.query.queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded);
    const QString challenge = request.query.queryItemValue(QStringLiteral("code_challenge"));
    if (redirect.isEmpty() || challenge.isEmpty())
        return failure(400, QStringLiteral("validation_failed"), QStringLiteral("A redirect URL and a code challenge are required"));
    // Signing in with the local Apple account always succeeds.
    const User &user = userFor(QStringLiteral("apple-user@privaterelay.localhost"), QStringLiteral("apple"));
    Q_EMIT linkIssued(withCode(redirect, issueCode(user.id, challenge)));
    // It answers with a small HTML page rather than JSON, because a browser opens this endpoint.
    return QHttpServerResponse(QByteArrayLiteral("text/html; charset=utf-8"),
                               QByteArrayLiteral("<!doctype html><title>Tarnwick</title>"
                                                 "<p>Signed in with the local Apple account. You can return to Tarnwick.</p>"));
}
