#pragma once

#include "LocalBackend.h"
#include "auth/SecretStore.h"
#include "auth/SupabaseAuthManager.h"

#include <QDateTime>
#include <QList>
#include <QUrl>

#include <memory>

// The error's text, empty for success: failures then show what went wrong.
inline QString errorText(const std::optional<AuthError> &error)
{
    return error ? error->description() : QString();
}

// A local backend on a free port, a clock the test moves, and managers
// made against them with a given secret store.
class AuthFixture {
public:
    AuthFixture();

    LocalBackend backend;
    QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    qint64 backendSkew = 0; // seconds the backend's clock runs ahead
    QList<QUrl> links; // every link the backend "sent"
    MemorySecretStore memory;
    QList<QUrl> opened; // URLs handed to the browser opener

    SupabaseAuthClient::Options clientOptions(SecretStore *storage = nullptr);
    std::unique_ptr<SupabaseAuthManager> makeManager(SecretStore *storage = nullptr, bool browserOpens = true);
    // A restored manager: made, and its restore finished.
    std::unique_ptr<SupabaseAuthManager> restoredManager(SecretStore *storage = nullptr);
    // Sends a link for this address and signs in with it.
    void signIn(SupabaseAuthManager &manager, const QString &email);
    // The session of another account, as its owner gets it by signing in
    // anywhere (with a store of its own).
    BackendSession otherAccountSession(const QString &email);
    // An identity token as the Apple sheet would return it for this nonce.
    static QString appleIdentityToken(const QString &email, const QString &rawNonce);
};
