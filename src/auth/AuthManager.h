#pragma once

#include "AuthError.h"
#include "TarnwickSession.h"

#include <QObject>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

// The observable account: who is signed in, whether a request is in
// flight, the last error the sign-in screen shows, and whether a session
// was known at the end of the last run (so the sidebar can show at once
// while it is restored). Operations report failure as an AuthError value
// (empty: success). Main thread only.
class AuthManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY sessionChanged)
    Q_PROPERTY(QString email READ email NOTIFY sessionChanged)
    Q_PROPERTY(bool isAuthenticating READ isAuthenticating NOTIFY isAuthenticatingChanged)
    // The last error's text; empty when there is none.
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)
    Q_PROPERTY(bool hadCachedSession READ hadCachedSession NOTIFY hadCachedSessionChanged)
    // The nonce of the Apple request being prepared; empty before one.
    Q_PROPERTY(QString currentNonce READ currentNonce NOTIFY currentNonceChanged)
    // A word about the session for the sidebar: "offline — will retry"
    // while it is kept but its access token has expired and refreshing it
    // keeps failing; empty otherwise.
    Q_PROPERTY(QString sessionNotice READ sessionNotice NOTIFY sessionNoticeChanged)
    // The browser sign-in page, when the browser could not be opened for
    // it: the sign-in screen shows it to copy. Empty otherwise.
    Q_PROPERTY(QString linkToCopy READ linkToCopy NOTIFY linkToCopyChanged)

public:
    // User default: a session was known at the end of the last run.
    static constexpr auto hadSessionKey = "tarnwick.auth.hadSession";
    // Where sign-in links and the browser sign-in lead back to.
    static QUrl callbackUrl() { return QUrl(QStringLiteral("tarnwick://login-callback")); }

    // hadCachedSession starts from the user default.
    explicit AuthManager(QObject *parent = nullptr);
    ~AuthManager() override;

    const std::optional<TarnwickSession> &session() const { return m_session; }
    bool signedIn() const { return m_session.has_value(); }
    QString email() const { return m_session && m_session->email ? *m_session->email : QString(); }
    bool isAuthenticating() const { return m_isAuthenticating; }
    const std::optional<AuthError> &lastError() const { return m_lastError; }
    QString lastErrorText() const { return m_lastError ? m_lastError->description() : QString(); }
    bool hadCachedSession() const { return m_hadCachedSession; }
    QString currentNonce() const { return m_currentNonce; }
    QString sessionNotice() const { return m_sessionNotice; }
    QString linkToCopy() const { return m_linkToCopy; }
    static QString offlineNotice() { return QStringLiteral("offline — will retry"); }

    void setLastError(const std::optional<AuthError> &error);

    // The four operations of an account manager.
    virtual QCoro::Task<std::optional<AuthError>> signInWithApple(QString idToken, QString nonce) = 0;
    virtual QCoro::Task<std::optional<AuthError>> sendMagicLink(QString email) = 0;
    virtual QCoro::Task<std::optional<AuthError>> handleCallback(QUrl url) = 0;
    virtual QCoro::Task<std::optional<AuthError>> signOut() = 0;
    // Where no native Apple sheet exists: the backend's browser sign-in for
    // Apple, whose session arrives through the callback URL.
    virtual QCoro::Task<std::optional<AuthError>> signInWithAppleInBrowser() = 0;

    // The sign-in screen's e-mail submission: nothing for an invalid
    // address; otherwise "SignIn.Started", the request, then either the
    // error in lastError or a cleared error, magicLinkSent and "MagicLink.Sent".
    Q_INVOKABLE void submitMagicLink(const QString &email);
    QCoro::Task<> submitMagicLinkTask(QString email);
    // The sign-in screen's Apple button: a fresh nonce, "SignIn.Started",
    // then the browser sign-in; a failure ends in lastError.
    Q_INVOKABLE void startAppleSignIn();
    QCoro::Task<> startAppleSignInTask();
    // A completed native Apple request: the identity token (empty when the
    // credential had none) goes with the current nonce; errors end in lastError.
    QCoro::Task<> completeAppleSignIn(QString idToken);
    // The settings' sign-out: its failure is ignored and the session stays.
    Q_INVOKABLE void requestSignOut();
    // A URL the program was opened with: its failure becomes lastError.
    Q_INVOKABLE void openUrl(const QUrl &url);
    QCoro::Task<> openUrlTask(QUrl url);

Q_SIGNALS:
    void sessionChanged();
    void isAuthenticatingChanged();
    void lastErrorChanged();
    void hadCachedSessionChanged();
    void currentNonceChanged();
    void sessionNoticeChanged();
    void linkToCopyChanged();
    // A sign-in link was sent to this address.
    void magicLinkSent(const QString &email);

protected:
    void setSession(const std::optional<TarnwickSession> &session);
    void setIsAuthenticating(bool value);
    void setHadCachedSession(bool value);
    void setSessionNotice(const QString &notice);
    void setLinkToCopy(const QString &link);

private:
    std::optional<TarnwickSession> m_session;
    bool m_isAuthenticating = false;
    std::optional<AuthError> m_lastError;
    bool m_hadCachedSession = false;
    QString m_currentNonce;
    QString m_sessionNotice;
    QString m_linkToCopy;
};
