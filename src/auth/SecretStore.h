#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// Where the account keeps its secrets between runs (the session and the
// PKCE verifier). The program uses the system keychain; tests may use the
// in-memory store.
class SecretStore {
public:
    virtual ~SecretStore();
    virtual QCoro::Task<std::optional<QByteArray>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QByteArray value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;
};

// Secrets for this run only.
class MemorySecretStore final : public SecretStore {
public:
    QCoro::Task<std::optional<QByteArray>> read(QString key) override;
    QCoro::Task<> write(QString key, QByteArray value) override;
    QCoro::Task<> remove(QString key) override;

    const QHash<QString, QByteArray> &values() const { return m_values; }

private:
    QHash<QString, QByteArray> m_values;
};

// The system keychain through QtKeychain (the Secret Service on Linux, the
// Keychain on macOS), under one service name. Its insecure fallback, which
// writes secrets in plain text, is never turned on. When no keychain service
// answers, the secrets live in memory for this run: one log line says so and
// nothing is written anywhere.
class KeychainSecretStore final : public SecretStore {
public:
    explicit KeychainSecretStore(QString service);

    QCoro::Task<std::optional<QByteArray>> read(QString key) override;
    QCoro::Task<> write(QString key, QByteArray value) override;
    QCoro::Task<> remove(QString key) override;

    // True once the keychain failed to answer and memory took over.
    bool isInMemory() const { return m_inMemory; }

private:
    void fallBackToMemory(const QString &reason);

    QString m_service;
    bool m_inMemory = false;
    MemorySecretStore m_memory;
};
