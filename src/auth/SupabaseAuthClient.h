#pragma once

#include "BackendTypes.h"
#include "common/Clock.h"
#include "common/NetworkLimits.h"

#include <QObject>
#include <QTimer>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class QNetworkAccessManager;
class SecretStore;

// Our own client for the hosted backend's REST authentication API (the
// calls the account needs, in the shape the official clients use). It keeps
// the session in a SecretStore between runs, refreshes it before it
// expires, and reports every change of session through authStateChanged.
// Main thread only.
class SupabaseAuthClient : public QObject {
    Q_OBJECT

public:
    enum class ChangeEvent { initialSession, signedIn, signedOut, tokenRefreshed };
    Q_ENUM(ChangeEvent)

    struct Options {
        QUrl projectUrl;         // the calls go to <projectUrl>/auth/v1
        QString publicKey;       // sent as apikey with every call
        SecretStore *storage = nullptr; // not owned
        QString storageKey = QStringLiteral("tarnwick.auth.session");
        Clock clock = systemClock();
        // The official clients check every 30 s and refresh when fewer than
        // three checks remain.
        std::chrono::milliseconds refreshTick{30'000};
        std::chrono::seconds refreshMargin{90};
        std::chrono::milliseconds requestTimeout{15'000};
        // Every call ends within the deadline, whatever the server does, and
        // holds at most this much of the answer (a session is a few KB).
        NetworkLimits::Limits limits{std::chrono::seconds(30), 1024 * 1024};
        // A refresh that failed for any reason but the backend's refusal is
        // tried again after this delay, doubled after each failure.
        std::chrono::seconds firstRetryDelay{30};
        std::chrono::seconds maximumRetryDelay{600};
        QNetworkAccessManager *network = nullptr; // made when not given
    };

    explicit SupabaseAuthClient(Options options, QObject *parent = nullptr);
    ~SupabaseAuthClient() override;

    // The session kept between runs, refreshed first when it is due. A
    // refresh that fails without the backend refusing the token (offline)
    // keeps the stored session, which is returned. The first call also
    // reports it (or its absence) as initialSession, and a stored session
    // that is not due is then checked with the backend in the background:
    // one the backend no longer knows ends with signedOut.
    QCoro::Task<BackendResult<BackendSession>> session();
    // The session in memory, without asking anyone.
    const std::optional<BackendSession> &currentSession() const { return m_session; }

    // E-mail sign-in link with a PKCE challenge; the verifier is stored, so a
    // link opened after a restart still signs in.
    QCoro::Task<BackendDone> signInWithOtp(QString email, QUrl redirect);
    // An identity token from a provider (Apple) with the raw nonce.
    QCoro::Task<BackendResult<BackendSession>> signInWithIdToken(QString provider, QString idToken, QString nonce);
    // The browser sign-in page for a provider, with a PKCE challenge.
    QCoro::Task<QUrl> authorizeUrl(QString provider, QUrl redirect);
    // A session from a callback URL: only tarnwick://login-callback with a
    // PKCE code, exchanged with the verifier of a sign-in this client
    // started. A link carrying tokens (the implicit flow) is refused, and so
    // is every link while a session exists: a link never replaces a session.
    // The error the backend put in the link becomes the failure.
    QCoro::Task<BackendResult<BackendSession>> sessionFromUrl(QUrl url);
    // Ends the session everywhere (scope global). 401, 403 and 404 still end
    // it here; other failures keep it.
    QCoro::Task<BackendDone> signOut();
    QCoro::Task<BackendResult<BackendUser>> user(QString accessToken);
    // One refresh check, as the timer makes it. After a failed refresh the
    // next one waits for its back-off.
    QCoro::Task<> refreshIfDue();
    // The session is kept, but its access token has expired and every
    // refresh since failed without a refusal: it is retried.
    bool isWaitingToRefresh() const { return m_waitingToRefresh; }

    QString codeVerifierKey() const { return m_options.storageKey + QStringLiteral("-code-verifier"); }

Q_SIGNALS:
    void authStateChanged(SupabaseAuthClient::ChangeEvent event, const std::optional<BackendSession> &session);
    void waitingToRefreshChanged();
    // The backend refused the session (revoked, expired for good, its user
    // gone): it has ended, for this reason (the backend's words).
    void sessionEnded(const QString &reason);

private:
    struct Answer {
        int status = 0;
        QByteArray body;
        QString networkError;
        bool ok() const { return status >= 200 && status < 300; }
        BackendError error() const;
    };
    QCoro::Task<Answer> call(QByteArray method, QString path, QList<std::pair<QString, QString>> query,
                             std::optional<QJsonObject> body, QString bearer);
    QCoro::Task<BackendResult<BackendSession>> sessionCall(QString grantType, QJsonObject body);
    QCoro::Task<BackendResult<BackendSession>> refresh(QString refreshToken);
    QCoro::Task<> loadStored();
    QCoro::Task<> verifyStored(QString accessToken);
    QCoro::Task<> saveSession(BackendSession session, ChangeEvent event);
    QCoro::Task<> dropSession();
    QCoro::Task<QString> newCodeChallenge();
    qint64 nowSeconds() const;
    bool isDue(const BackendSession &session) const;
    void updateWaitingToRefresh();
    void resetRetries();

    Options m_options;
    QNetworkAccessManager *m_network = nullptr;
    QTimer m_refreshTimer;
    std::optional<BackendSession> m_session;
    bool m_loaded = false;
    bool m_loading = false;
    bool m_initialReported = false;
    bool m_refreshing = false;
    std::optional<BackendResult<BackendSession>> m_lastRefresh;
    bool m_refreshFailing = false;
    bool m_waitingToRefresh = false;
    std::chrono::seconds m_retryDelay{0};
    qint64 m_nextRefreshAt = 0; // seconds since 1970; no refresh before

Q_SIGNALS:
    // Internal: a load or a refresh in flight finished.
    void loadFinished();
    void refreshFinished();
};
