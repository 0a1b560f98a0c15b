#pragma once

#include "PgCluster.h"

#include <QTemporaryDir>

#include <memory>

// One private PostgreSQL cluster for a test process, in a temporary folder,
// stopped and removed when the process ends its tests (also when they
// fail). Each test takes a fresh database cloned from a template that has
// the bootstrap and the migrations, so one initdb serves them all.
class TestCluster {
public:
    TestCluster();
    ~TestCluster();

    // Starts the cluster and builds the template; an empty string or the error.
    QString start();
    // A new database with the schema; its connection string.
    QByteArray newDatabase();
    QString directory() const { return m_folder.path(); }
    PgCluster &cluster() { return *m_cluster; }

    struct PsqlRun {
        int exitCode = -1;
        QString output;
    };
    // Runs a SQL file with psql, stopping at the first error.
    PsqlRun psql(const QByteArray &database, const QString &file) const;

private:
    QTemporaryDir m_folder;
    std::unique_ptr<PgCluster> m_cluster;
    int m_databases = 0;
};
