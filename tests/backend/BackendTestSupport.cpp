/*
 * Runs a throwaway PostgreSQL cluster in a temporary folder for backend tests. start() launches it
 * and builds a schema_template database from the bootstrap file and the migrations; newDatabase()
 * then copies that template into a fresh numbered database, and psql() runs an SQL file against
 * one database through the psql client. newDatabase() depends on the template that start()
 * creates, so start() must succeed first.
 */
#include "BackendTestSupport.h"

#include "LocalDatabase.h"

#include <QProcess>

TestCluster::TestCluster()
    : m_folder(QDir::tempPath() + QStringLiteral("/tarnwick-pg-XXXXXX"))
    , m_cluster(std::make_unique<PgCluster>(m_folder.path(), PgCluster::Options{false}))
{
}

TestCluster::~TestCluster()
{
    // The destructor body runs before the members are destroyed, so the cluster stops before the
    // temporary folder is deleted.
    m_cluster->stop();
}

QString TestCluster::start()
{
    QString error;
    if (!m_folder.isValid())
        return QStringLiteral("no temporary folder");
    if (!m_cluster->start(&error))
        return error;
    PgConnection admin(m_cluster->connectionString());
    // The schema is applied once, to this template; each test database is then a copy of it rather
    // than a fresh migration run.
    if (!admin.exec("create database schema_template").ok())
        return QString::fromUtf8(admin.errorMessage());
    PgConnection templateConnection(m_cluster->connectionString("schema_template"));
    return PgCluster::applySchema(templateConnection, LocalDatabase::bootstrapFile(), LocalDatabase::migrationsDirectory());
}

QByteArray TestCluster::newDatabase()
{
    // The counter makes names unique within the cluster: the first call gives test_1, the next
    // test_2.
    const QByteArray name = "test_" + QByteArray::number(++m_databases);
    PgConnection admin(m_cluster->connectionString());
    const PgResult result = admin.exec("create database " + name + " template schema_template");
    // A failed create is only warned about; the name is returned anyway, and the caller's first
    // query on it fails.
    if (!result.ok())
        qWarning() << "create database:" << result.message();
    return name;
}

TestCluster::PsqlRun TestCluster::psql(const QByteArray &database, const QString &file) const
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // -X skips any psqlrc, -At prints bare unaligned rows, ON_ERROR_STOP makes the first failing
    // statement end psql with a non-zero code, and -h names the folder holding the cluster's
    // socket.
    process.start(PgCluster::binDirectory() + QStringLiteral("/psql"),
                  {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-At"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                   QStringLiteral("-h"), m_folder.path(), QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("-d"),
                   QString::fromUtf8(database), QStringLiteral("-f"), file});
    process.waitForFinished(120000);
    // A crash or timeout gives -1 rather than a misleading exit code; the output holds stdout and
    // stderr together.
    return PsqlRun{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, QString::fromUtf8(process.readAll())};
}
