#pragma once

#include "LocalBackend.h"
#include "PgCluster.h"

#include <memory>

// The local backend's database: a private PostgreSQL cluster in a folder,
// with the hosted backend's environment (bootstrap) and the migrations, the
// access-token secret beside it, and the backend's users and sessions in
// the auth schema, so a restart keeps them.
class LocalDatabase : public LocalBackend::Accounts {
public:
    explicit LocalDatabase(QString directory, PgCluster::Options options = {});
    ~LocalDatabase() override;

    bool open(QString *error);
    QByteArray jwtSecret() const { return m_secret; }
    QByteArray connectionString() const { return m_cluster.connectionString(); }
    // Hands the kept users and sessions to the backend and keeps its changes.
    void attach(LocalBackend &backend);

    void addUser(const QString &id, const QString &email, const QString &provider) override;
    void addSession(const QString &sessionID, const QString &userID, const QString &refreshToken) override;
    void dropRefreshToken(const QString &refreshToken) override;
    void endSessions(const QString &userID) override;

    // The schema as shipped: the bootstrap for a plain PostgreSQL and the migrations.
    static QString bootstrapFile();
    static QString migrationsDirectory();

private:
    void exec(const QByteArray &sql, const QList<QByteArray> &parameters);

    QString m_directory;
    PgCluster m_cluster;
    std::unique_ptr<PgConnection> m_connection;
    QByteArray m_secret;
};
