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
    struct Token {
        QString userID;
        qint64 expiresAt = 0;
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
    QHash<QString, Token> m_accessTokens;
    QHash<QString, QString> m_refreshTokens; // token -> user id
    QHash<QString, std::pair<int, QJsonObject>> m_failures;
    QList<Request> m_requests;
};
