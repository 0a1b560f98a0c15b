#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

struct pg_conn;
struct pg_result;

// One result of a statement; empty (ok() false) when the statement failed,
// with the server's error fields.
class PgResult {
public:
    PgResult() = default;
    explicit PgResult(pg_result *result);
    bool ok() const;
    int rows() const;
    QByteArray value(int row, int column) const;
    bool isNull(int row, int column) const;
    // The error's fields (SQLSTATE, message, detail, hint); empty when ok.
    QByteArray sqlState() const;
    QByteArray message() const;
    QByteArray detail() const;
    QByteArray hint() const;

private:
    struct Free { void operator()(pg_result *result) const; };
    std::shared_ptr<pg_result> m_result;
    QByteArray m_connectionError;
};

// A connection through libpq. Parameters are sent as text, typed by the server.
class PgConnection {
public:
    explicit PgConnection(const QByteArray &connectionString);
    ~PgConnection();
    PgConnection(const PgConnection &) = delete;
    PgConnection &operator=(const PgConnection &) = delete;

    bool ok() const;
    QByteArray errorMessage() const;
    PgResult exec(const QByteArray &sql, const QList<QByteArray> &parameters = {});
    // Several statements in one string, without parameters; the last result.
    PgResult execScript(const QByteArray &sql);
    // Sends a statement without waiting for its end (see finished/take).
    bool send(const QByteArray &sql);
    // Reads what arrived; true when the statement sent has finished.
    bool finished();
    PgResult take();
    pg_conn *handle() const { return m_connection; }

private:
    pg_conn *m_connection = nullptr;
};

// A private PostgreSQL 15 cluster in a folder: created on first use
// (initdb), started with a Unix socket in the folder and no TCP port, so
// clusters side by side never collide, and stopped by stop() or the
// destructor. PostgreSQL refuses to run as root, so as root the cluster runs
// as the unprivileged "postgres" user, who then owns the folder.
class PgCluster {
public:
    struct Options {
        // Tests trade durability for speed.
        bool durable = true;
    };
    explicit PgCluster(QString directory, Options options);
    explicit PgCluster(QString directory) : PgCluster(std::move(directory), Options{}) {}
    ~PgCluster();
    PgCluster(const PgCluster &) = delete;
    PgCluster &operator=(const PgCluster &) = delete;

    bool start(QString *error);
    void stop();
    bool running() const { return m_running; }
    QString directory() const { return m_directory; }
    QByteArray connectionString(const QByteArray &database = "postgres") const;

    // Where PostgreSQL 15's programs are (initdb, pg_ctl, postgres).
    static QString binDirectory();
    // Runs the bootstrap (roles, auth schema) and then every migration in
    // order, each in its own transaction. Returns an empty string or the error.
    static QString applySchema(PgConnection &connection, const QString &bootstrapFile, const QString &migrationsDirectory);

private:
    bool run(const QString &program, const QStringList &arguments, QString *error) const;

    QString m_directory;
    Options m_options;
    bool m_running = false;
};
