#pragma once

#include "AuthManager.h"
#include "SecretStore.h"
#include "SupabaseAuthClient.h"

#include <functional>
#include <memory>

// The account on the hosted backend: the four operations over
// SupabaseAuthClient, the restore at start and the following of the
// client's session changes.
class SupabaseAuthManager final : public AuthManager {
    Q_OBJECT

public:
    // Opens a URL in the user's browser; false when it could not.
    using UrlOpener = std::function<bool(const QUrl &)>;

    struct Options {
        SupabaseAuthClient::Options client;
        UrlOpener openUrl;
        // A store the manager keeps alive, used when client.storage is unset.
        std::unique_ptr<SecretStore> ownedStorage;
    };

    // Creates the client, reads hadCachedSession, starts following the
    // session changes and then the restore.
    explicit SupabaseAuthManager(Options options, QObject *parent = nullptr);
    ~SupabaseAuthManager() override;

    SupabaseAuthClient *client() const { return m_client.get(); }

    QCoro::Task<std::optional<AuthError>> signInWithApple(QString idToken, QString nonce) override;
    QCoro::Task<std::optional<AuthError>> sendMagicLink(QString email) override;
    QCoro::Task<std::optional<AuthError>> handleCallback(QUrl url) override;
    QCoro::Task<std::optional<AuthError>> signOut() override;
    QCoro::Task<std::optional<AuthError>> signInWithAppleInBrowser() override;

    // Finishes when the restore at start has finished.
    QCoro::Task<> restored();

Q_SIGNALS:
    void restoreFinished();

private:
    QCoro::Task<> restore();
    void followChange(const std::optional<BackendSession> &session);
    void remember(bool hadSession);

    std::unique_ptr<SecretStore> m_ownedStorage;
    std::unique_ptr<SupabaseAuthClient> m_client;
    UrlOpener m_openUrl;
    QString m_previousUserID;
    bool m_restored = false;
};
