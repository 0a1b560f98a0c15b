/*
 * Wraps libpq and the PostgreSQL command-line tools. PgResult shares one libpq result through a
 * shared_ptr with PQclear as its deleter, so copies are cheap and the result is freed when the
 * last copy goes. PgConnection runs statements either blocking (exec with text parameters,
 * execScript for multi-statement strings) or in the background: send(), then poll finished(), then
 * collect with take(). PgCluster runs initdb on the first start and pg_ctl to start and stop the
 * server, as the postgres user when the process is root. applySchema runs the bootstrap and then
 * each migration not yet recorded in auth.schema_migrations.
 */
#include "PgCluster.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <libpq-fe.h>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

void PgResult::Free::operator()(pg_result *result) const
{
    PQclear(result);
}

PgResult::PgResult(pg_result *result)
{
    // libpq returns null when it could not send the statement or ran out of memory; the object
    // then stays empty, and message() reports a failed connection.
    if (result)
        m_result.reset(result, Free{});
}

bool PgResult::ok() const
{
    if (!m_result)
        return false;
    const ExecStatusType status = PQresultStatus(m_result.get());
    // COPY_IN counts as success, because COPY FROM STDIN leaves the connection waiting for data
    // instead of failing.
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_COPY_IN;
}

int PgResult::rows() const
{
    return m_result ? PQntuples(m_result.get()) : 0;
}

QByteArray PgResult::value(int row, int column) const
{
    // A row or column past the end gives an empty array.
    if (!m_result || row >= rows() || column >= PQnfields(m_result.get()))
        return {};
    // A SQL NULL also comes back empty, with length 0; isNull() tells it apart from an empty
    // string.
    return QByteArray(PQgetvalue(m_result.get(), row, column), PQgetlength(m_result.get(), row, column));
}

bool PgResult::isNull(int row, int column) const
{
    // An empty result counts as null in every cell.
    return !m_result || PQgetisnull(m_result.get(), row, column);
}

static QByteArray field(pg_result *result, int code)
{
    // libpq gives null for a field the result lacks, as on success, and that becomes an empty
    // array.
    const char *text = result ? PQresultErrorField(result, code) : nullptr;
    return text ? QByteArray(text) : QByteArray();
}

QByteArray PgResult::sqlState() const
{
    if (!m_result)
        return "08006"; // the connection is gone
    return field(m_result.get(), PG_DIAG_SQLSTATE);
}

QByteArray PgResult::message() const
{
    if (!m_result)
        return "The connection to the database failed";
    return field(m_result.get(), PG_DIAG_MESSAGE_PRIMARY);
}

// On an empty result, field() receives null and returns an empty array.
QByteArray PgResult::detail() const { return field(m_result.get(), PG_DIAG_MESSAGE_DETAIL); }
QByteArray PgResult::hint() const { return field(m_result.get(), PG_DIAG_MESSAGE_HINT); }

// PQconnectdb blocks until the connection succeeds or fails; ok() tells which.
PgConnection::PgConnection(const QByteArray &connectionString)
    : m_connection(PQconnectdb(connectionString.constData()))
{
}

PgConnection::~PgConnection()
{
    // PQfinish is needed even after a failed connection, to free the handle.
    PQfinish(m_connection);
}

bool PgConnection::ok() const
{
    return m_connection && PQstatus(m_connection) == CONNECTION_OK;
}

QByteArray PgConnection::errorMessage() const
{
    // libpq's message ends in a newline, which trimmed() removes.
    return QByteArray(PQerrorMessage(m_connection)).trimmed();
}

PgResult PgConnection::exec(const QByteArray &sql, const QList<QByteArray> &parameters)
{
    QList<const char *> values;
    QList<int> lengths;
    for (const QByteArray &parameter : parameters) {
        // A null QByteArray is sent as SQL NULL, while QByteArray("") is sent as an empty string.
        values.append(parameter.isNull() ? nullptr : parameter.constData());
        lengths.append(int(parameter.size()));
    }
    // Null types let the server infer each $n, null formats make every parameter text, and the
    // final 0 asks for text results; for text parameters libpq reads up to the terminating zero
    // that constData() guarantees.
    return PgResult(PQexecParams(m_connection, sql.constData(), int(parameters.size()), nullptr, values.constData(),
                                 lengths.constData(), nullptr, 0));
}

PgResult PgConnection::execScript(const QByteArray &sql)
{
    // With several statements, PQexec returns only the last result, and an error stops the rest.
    return PgResult(PQexec(m_connection, sql.constData()));
}

bool PgConnection::send(const QByteArray &sql)
{
    return PQsendQuery(m_connection, sql.constData()) == 1;
}

bool PgConnection::finished()
{
    // PQconsumeInput reads what the socket holds; without it, PQisBusy would never see the
    // statement end.
    PQconsumeInput(m_connection);
    return PQisBusy(m_connection) == 0;
}

PgResult PgConnection::take()
{
    // The first error, else the last result of what was sent.
    PgResult kept;
    bool failed = false;
    // Results must be drained until null before the connection accepts another command, so the
    // loop goes on after a failure.
    while (PGresult *result = PQgetResult(m_connection)) {
        PgResult current(result);
        if (failed)
            continue;
        failed = !current.ok();
        kept = current;
    }
    return kept;
}

PgCluster::PgCluster(QString directory, Options options)
    : m_directory(QDir(directory).absolutePath())
    , m_options(options)
{
}

PgCluster::~PgCluster()
{
    // Keeps the server from outliving the object.
    stop();
}

QString PgCluster::binDirectory()
{
    return QStringLiteral("/usr/lib/postgresql/15/bin");
}

static bool runningAsRoot()
{
    return ::geteuid() == 0;
}

bool PgCluster::run(const QString &program, const QStringList &arguments, QString *error) const
{
    QProcess process;
    // Merged channels put stderr into the error message as well.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(m_directory);
    const QString path = binDirectory() + QLatin1Char('/') + program;
    // PostgreSQL refuses to run as root, so runuser runs the tool as postgres.
    if (runningAsRoot())
        process.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), path} + arguments);
    else
        process.start(path, arguments);
    // Waits up to 120 s; a timeout, a crash or a nonzero exit code all count as failure.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("%1 failed: %2").arg(program, QString::fromLocal8Bit(process.readAll()).trimmed());
        return false;
    }
    return true;
}

bool PgCluster::start(QString *error)
{
    // A second start is a no-op.
    if (m_running)
        return true;
    if (!QDir().mkpath(m_directory)) {
        *error = QStringLiteral("cannot create %1").arg(m_directory);
        return false;
    }
    // Mode 0700: only the owner can enter the folder.
    QFile::setPermissions(m_directory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (runningAsRoot()) {
        const passwd *postgres = ::getpwnam("postgres");
        if (!postgres || ::chown(QFile::encodeName(m_directory).constData(), postgres->pw_uid, postgres->pw_gid) != 0) {
            *error = QStringLiteral("cannot hand %1 to the postgres user").arg(m_directory);
            return false;
        }
        // Root passes every permission check; ask as postgres whether it can reach the folder.
        QProcess probe;
        probe.start(QStringLiteral("runuser"), {QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"),
                                                QStringLiteral("test"), QStringLiteral("-w"), m_directory});
        if (!probe.waitForFinished(10000) || probe.exitCode() != 0) {
            *error = QStringLiteral("the postgres user cannot reach %1; choose a folder outside a private home").arg(m_directory);
            return false;
        }
    }
    const QString data = m_directory + QStringLiteral("/pgdata");
    // PG_VERSION marks an initialised data directory; when it exists, the existing cluster is
    // reused.
    if (!QFileInfo::exists(data + QStringLiteral("/PG_VERSION"))) {
        // Trust authentication admits any connection without a password; only the socket's
        // permissions decide who can connect.
        QStringList arguments{QStringLiteral("-D"), data, QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-U"),
                              QStringLiteral("postgres"), QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C")};
        if (!m_options.durable)
            arguments.append(QStringLiteral("--no-sync"));
        if (!run(QStringLiteral("initdb"), arguments, error))
            return false;
    }
    // Only the socket in the folder, readable by its owner alone.
    QString settings = QStringLiteral("-c listen_addresses='' -c unix_socket_permissions=0700 -k '%1'").arg(m_directory);
    // Non-durable clusters skip disk flushes, so a crash can lose or corrupt data.
    if (!m_options.durable)
        settings += QStringLiteral(" -c fsync=off -c synchronous_commit=off -c full_page_writes=off");
    // -w waits until the server accepts connections, for at most 60 s (-t), and the server's log
    // goes to postgresql.log in the folder.
    if (!run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), data, QStringLiteral("-o"), settings, QStringLiteral("-l"),
                                        m_directory + QStringLiteral("/postgresql.log"), QStringLiteral("-w"), QStringLiteral("-t"),
                                        QStringLiteral("60"), QStringLiteral("start")},
             error))
        return false;
    m_running = true;
    return true;
}

void PgCluster::stop()
{
    if (!m_running)
        return;
    // Fast mode rolls back open transactions and disconnects clients; an error is ignored here.
    run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), m_directory + QStringLiteral("/pgdata"), QStringLiteral("-m"),
                                   QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop")},
        nullptr);
    // Cleared even if pg_ctl failed, so stop() does not run pg_ctl again.
    m_running = false;
}

QByteArray PgCluster::connectionString(const QByteArray &database) const
{
    // A host starting with "/" is a socket directory for libpq; for /tmp/x this gives
    // host='/tmp/x' user=postgres dbname=postgres.
    return "host='" + QFile::encodeName(m_directory) + "' user=postgres dbname=" + database;
}

QString PgCluster::applySchema(PgConnection &connection, const QString &bootstrapFile, const QString &migrationsDirectory)
{
    QFile bootstrap(bootstrapFile);
    if (!bootstrap.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read %1").arg(bootstrapFile);
    // Raising client_min_messages keeps NOTICE output from the bootstrap quiet.
    PgResult result = connection.execScript("set client_min_messages = warning;\n" + bootstrap.readAll());
    if (!result.ok())
        return QStringLiteral("%1: %2").arg(bootstrapFile, QString::fromUtf8(result.message()));
    // Sorted by file name, so the names set the order: 001_a.sql runs before 002_b.sql.
    const QStringList migrations = QDir(migrationsDirectory).entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    if (migrations.isEmpty())
        return QStringLiteral("no migrations in %1").arg(migrationsDirectory);
    for (const QString &name : migrations) {
        // Recorded migrations are skipped, so applySchema can run on every open.
        if (connection.exec("select 1 from auth.schema_migrations where name = $1", {name.toUtf8()}).rows() > 0)
            continue;
        QFile file(migrationsDirectory + QLatin1Char('/') + name);
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("cannot read %1").arg(file.fileName());
        // The "\n;" ends a last statement that lacks a semicolon, and the recording insert sits in
        // the same transaction, so a migration and its record commit together.
        result = connection.execScript("begin;\n" + file.readAll() + "\n;insert into auth.schema_migrations (name) values ('"
                                       + name.toUtf8() + "');\ncommit;");
        if (!result.ok()) {
            // A failed statement leaves the transaction aborted; rollback returns the connection
            // to normal use.
            connection.execScript("rollback");
            return QStringLiteral("%1: %2").arg(name, QString::fromUtf8(result.message()));
        }
    }
    return {};
}
