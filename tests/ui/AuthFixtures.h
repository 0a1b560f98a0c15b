#pragma once

#include "auth/AuthManager.h"

#include <QObject>
#include <QStringList>

class QQuickItem;

// An account manager whose requests stay in flight until the test ends
// them, so the sign-in screen's states can be looked at one by one.
class FakeAuthManager : public AuthManager {
    Q_OBJECT
    Q_PROPERTY(QStringList requests READ requests NOTIFY requestsChanged)

public:
    using AuthManager::AuthManager;

    QStringList requests() const { return m_requests; }
    // Ends the request in flight: empty for success, else the backend's reason.
    Q_INVOKABLE void finishRequest(const QString &failure);
    Q_INVOKABLE void setError(const QString &message) { setLastError(AuthError::backend(message)); }
    Q_INVOKABLE void clearError() { setLastError(std::nullopt); }

    QCoro::Task<std::optional<AuthError>> signInWithApple(QString idToken, QString nonce) override;
    QCoro::Task<std::optional<AuthError>> sendMagicLink(QString email) override;
    QCoro::Task<std::optional<AuthError>> handleCallback(QUrl url) override;
    QCoro::Task<std::optional<AuthError>> signOut() override;
    QCoro::Task<std::optional<AuthError>> signInWithAppleInBrowser() override;

Q_SIGNALS:
    void requestsChanged();
    void requestFinished();

private:
    void record(const QString &request);
    QStringList m_requests;
    QString m_failure;
};

// Reads items through the accessibility interface, as a screen reader would.
class AccessibilityDriver : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    Q_INVOKABLE QString name(QQuickItem *item) const;
    Q_INVOKABLE QString role(QQuickItem *item) const;
};
