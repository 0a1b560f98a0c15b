#pragma once

#include "BackendTypes.h"
#include "common/Clock.h"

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
        QNetworkAccessManager *network = nullptr; // made when not given
    };

    explicit SupabaseAuthClient(Options options, QObject *parent = nullptr);
    ~SupabaseAuthClient() override;

    // The session kept between runs, refreshed first when it is due. The
    // first call also reports it (or its absence) as initialSession, and a
    // stored session that is not due is then checked with the backend in
    // the background: one the backend no longer knows ends with signedOut.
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
    // A session from a callback URL: a PKCE code, an implicit-flow fragment,
    // or the error the backend put there.
    QCoro::Task<BackendResult<BackendSession>> sessionFromUrl(QUrl url);
    // Ends the session everywhere (scope global). 401, 403 and 404 still end
    // it here; other failures keep it.
    QCoro::Task<BackendDone> signOut();
    QCoro::Task<BackendResult<BackendUser>> user(QString accessToken);
    // One refresh check, as the timer makes it.
    QCoro::Task<> refreshIfDue();

    QString codeVerifierKey() const { return m_options.storageKey + QStringLiteral("-code-verifier"); }

Q_SIGNALS:
    void authStateChanged(SupabaseAuthClient::ChangeEvent event, const std::optional<BackendSession> &session);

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

    Options m_options;
    QNetworkAccessManager *m_network = nullptr;
    QTimer m_refreshTimer;
    std::optional<BackendSession> m_session;
    bool m_loaded = false;
    bool m_loading = false;
    bool m_initialReported = false;
    bool m_refreshing = false;
    std::optional<BackendResult<BackendSession>> m_lastRefresh;

Q_SIGNALS:
    // Internal: a load or a refresh in flight finished.
    void loadFinished();
    void refreshFinished();
};
