#pragma once

#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QObject>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <memory>

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponse;

// A local stand-in for the hosted backend's authentication service: the
// same REST calls and answers, with users, codes and tokens in memory. It
// "sends" a sign-in link by announcing it (linkIssued), so a newcomer can
// sign in without an account anywhere, and tests run against it.
class LocalBackend : public QObject {
    Q_OBJECT

public:
    struct Options {
        QString publicKey;              // when set, calls must carry it as apikey
        qint64 accessTokenLifetime = 3600; // seconds
        std::function<QDateTime()> clock = [] { return QDateTime::currentDateTimeUtc(); };
        QByteArray jwtSecret; // signs the access tokens; empty: a random one
    };

    // Where users and sessions outlive the process (see LocalAccounts.h).
    class Accounts {
    public:
        virtual ~Accounts() = default;
        virtual void addUser(const QString &id, const QString &email, const QString &provider) = 0;
        virtual void addSession(const QString &sessionID, const QString &userID, const QString &refreshToken) = 0;
        virtual void dropRefreshToken(const QString &refreshToken) = 0;
        // Every session of the user, or of everyone when userID is empty.
        virtual void endSessions(const QString &userID) = 0;
    };

    // One request as it arrived, for tests that check the wire format.
    struct Request {
        QByteArray method;
        QString path;
        QUrlQuery query;
        QJsonObject body;
        QByteArray apikey;
        QByteArray authorization;
        QByteArray contentType;
    };

    explicit LocalBackend(Options options, QObject *parent = nullptr);
    ~LocalBackend() override;

    // Listens on the address; port 0 picks a free one. Returns the port, 0 on failure.
    quint16 listen(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0);
    // Loads the users and sessions kept there and keeps every change there.
    struct KeptUser {
        QString id;
        QString email;
        QString provider;
    };
    void keepAccountsIn(Accounts *accounts, const QList<KeptUser> &users, const QHash<QString, QString> &sessions,
                        const QHash<QString, QString> &refreshTokens);
    QByteArray jwtSecret() const { return m_options.jwtSecret; }
    // For the data API's routes beside the authentication ones.
    QHttpServer &httpServer() { return *m_server; }
    // The project URL clients are configured with.
    QUrl url() const { return m_url; }

    // The next call to this path ("/otp", "/token", "/user", "/logout")
    // answers with this status and body instead.
    void failNext(const QString &path, int status, const QJsonObject &body);
    // Ends every session: their access and refresh tokens are refused.
    void revokeAll();
    const QList<Request> &requests() const { return m_requests; }
    QList<Request> requestsTo(const QString &path) const;

Q_SIGNALS:
    // A sign-in link was "sent" (e-mail) or a browser sign-in completed.
    void linkIssued(const QUrl &link);

private:
    struct User {
        QString id;
        QString email;
        QString provider;
    };
    struct Code {
        QString userID;
        QString challenge;
    };

    QHttpServerResponse handle(const QString &path, const QHttpServerRequest &request);
    QHttpServerResponse otp(const Request &request);
    QHttpServerResponse token(const Request &request);
    QHttpServerResponse user(const Request &request);
    QHttpServerResponse logout(const Request &request);
    QHttpServerResponse authorize(const Request &request);

    User &userFor(const QString &email, const QString &provider);
    QJsonObject userJson(const User &user) const;
    QJsonObject newSession(const QString &userID);
    // The user a bearer token belongs to; empty with the answer's status otherwise.
    QString bearerUser(const Request &request, int *status, QJsonObject *error) const;
    QString issueCode(const QString &userID, const QString &challenge);
    QUrl withCode(const QString &redirect, const QString &code) const;
    qint64 now() const { return m_options.clock().toSecsSinceEpoch(); }

    Options m_options;
    std::unique_ptr<QHttpServer> m_server;
    QUrl m_url;
    QHash<QString, User> m_users; // by id
    QHash<QString, Code> m_codes;
    QHash<QString, QString> m_sessions;      // session id -> user id
    QHash<QString, QString> m_refreshTokens; // token -> session id
    Accounts *m_accounts = nullptr;
    QHash<QString, std::pair<int, QJsonObject>> m_failures;
    QList<Request> m_requests;
};
