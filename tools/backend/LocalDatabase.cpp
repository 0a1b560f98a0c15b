/*
 * Keeps the local backend's accounts in a private PostgreSQL cluster. open() starts the cluster,
 * connects, applies the bootstrap and the migrations, and then loads or creates the access-token
 * signing secret. attach() reads the auth tables into the backend and registers this object as its
 * Accounts, so each later change comes back through the overrides below as one SQL statement.
 * open() must succeed before attach() or any override, because it creates m_connection.
 */
#include "LocalDatabase.h"

#include <QDebug>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>

LocalDatabase::LocalDatabase(QString directory, PgCluster::Options options)
    : m_directory(directory)
    , m_cluster(directory, options)
{
}

LocalDatabase::~LocalDatabase()
{
    // The connection is closed while the server is still running, before stop() shuts the server
    // down.
    m_connection.reset();
    m_cluster.stop();
}

QString LocalDatabase::bootstrapFile()
{
    // The ":/" prefix makes these Qt resource paths, compiled into the binary.
    return QStringLiteral(":/backend/local/bootstrap.sql");
}

QString LocalDatabase::migrationsDirectory()
{
    return QStringLiteral(":/backend/migrations");
}

bool LocalDatabase::open(QString *error)
{
    if (!m_cluster.start(error))
        return false;
    m_connection = std::make_unique<PgConnection>(m_cluster.connectionString());
    if (!m_connection->ok()) {
        *error = QString::fromUtf8(m_connection->errorMessage());
        return false;
    }
    if (const QString failed = PgCluster::applySchema(*m_connection, bootstrapFile(), migrationsDirectory()); !failed.isEmpty()) {
        *error = failed;
        return false;
    }
    // The secret the access tokens are signed with outlives the process,
    // so tokens issued before a restart still hold.
    QFile secretFile(m_directory + QStringLiteral("/jwt-secret"));
    if (secretFile.open(QIODevice::ReadOnly))
        m_secret = secretFile.readAll().trimmed();
    // A missing file, an unreadable one, or one whose trimmed content is under 32 bytes all lead
    // to a new secret.
    if (m_secret.size() < 32) {
        QByteArray random(48, Qt::Uninitialized);
        // Fills 48 / 4 = 12 words of 32 bits, which covers all 48 bytes; in base64 that is 64
        // characters.
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(random.data()), random.size() / 4);
        m_secret = random.toBase64();
        // QSaveFile writes a temporary file and renames it on commit(), so the secret file is
        // either absent or complete.
        QSaveFile out(secretFile.fileName());
        if (!out.open(QIODevice::WriteOnly) || out.write(m_secret) != m_secret.size() || !out.commit()) {
            *error = QStringLiteral("cannot write %1").arg(secretFile.fileName());
            return false;
        }
        // Applied after commit() has put the file in place.
        QFile::setPermissions(secretFile.fileName(), QFile::ReadOwner | QFile::WriteOwner);
    }
    return true;
}

void LocalDatabase::attach(LocalBackend &backend)
{
    QList<LocalBackend::KeptUser> users;
    // rows() is 0 for a failed statement, so such a table adds nothing.
    const PgResult userRows = m_connection->exec("select id, email, provider from auth.users");
    for (int row = 0; row < userRows.rows(); ++row)
        users.append({QString::fromUtf8(userRows.value(row, 0)), QString::fromUtf8(userRows.value(row, 1)), QString::fromUtf8(userRows.value(row, 2))});
    QHash<QString, QString> sessions;
    const PgResult sessionRows = m_connection->exec("select id, user_id from auth.sessions");
    for (int row = 0; row < sessionRows.rows(); ++row)
        sessions.insert(QString::fromUtf8(sessionRows.value(row, 0)), QString::fromUtf8(sessionRows.value(row, 1)));
    QHash<QString, QString> tokens;
    const PgResult tokenRows = m_connection->exec("select token, session_id from auth.refresh_tokens");
    for (int row = 0; row < tokenRows.rows(); ++row)
        tokens.insert(QString::fromUtf8(tokenRows.value(row, 0)), QString::fromUtf8(tokenRows.value(row, 1)));
    // The backend keeps this pointer as its Accounts and calls it for each change, so this object
    // must outlive that use.
    backend.keepAccountsIn(this, users, sessions, tokens);
}

void LocalDatabase::exec(const QByteArray &sql, const QList<QByteArray> &parameters)
{
    // Failures are only logged, since the Accounts calls return nothing.
    const PgResult result = m_connection->exec(sql, parameters);
    if (!result.ok())
        qWarning().noquote() << "Local backend database:" << result.message();
}

void LocalDatabase::addUser(const QString &id, const QString &email, const QString &provider)
{
    exec("insert into auth.users (id, email, provider) values ($1, $2, $3)", {id.toUtf8(), email.toUtf8(), provider.toUtf8()});
}

void LocalDatabase::addSession(const QString &sessionID, const QString &userID, const QString &refreshToken)
{
    // The CTE inserts the session and its first refresh token in one statement, and the token row
    // takes its session_id from the returned id.
    exec("with s as (insert into auth.sessions (id, user_id) values ($1, $2) returning id) "
         "insert into auth.refresh_tokens (token, session_id) select $3, id from s",
         {sessionID.toUtf8(), userID.toUtf8(), refreshToken.toUtf8()});
}

void LocalDatabase::dropRefreshToken(const QString &refreshToken)
{
    exec("delete from auth.refresh_tokens where token = $1", {refreshToken.toUtf8()});
}

void LocalDatabase::endSessions(const QString &userID)
{
    // An empty userID means every user's sessions, as the Accounts contract states.
    if (userID.isEmpty())
        exec("delete from auth.sessions", {});
    else
        exec("delete from auth.sessions where user_id = $1", {userID.toUtf8()});
}
