#pragma once

#include "PgCluster.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>
#include <memory>

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponse;

// The part of the hosted backend's data API (PostgREST under /rest/v1) that
// the program uses, over a PostgreSQL database: rows read with select=,
// filters, order= and limit=; upserts; calls of the schema's functions at
// /rest/v1/rpc/NAME; errors as {code, message, details, hint}.
//
// Each request's access token is checked (signature, expiry), then the
// request runs in one transaction as the token's role with its claims in
// request.jwt.claims. The database's policies decide what a user may touch:
// this class has no per-user rules of its own.
class DataApi : public QObject {
    Q_OBJECT

public:
    struct Options {
        QByteArray jwtSecret;
        QString publicKey; // when set, calls must carry it as apikey
        std::function<QDateTime()> clock = [] { return QDateTime::currentDateTimeUtc(); };
        qsizetype maxBodyBytes = 8 * 1024 * 1024;
    };

    DataApi(QByteArray connectionString, Options options, QObject *parent = nullptr);
    ~DataApi() override;

    // Connects and reads the tables, columns and functions of public.
    bool open(QString *error);
    // Serves /rest/v1/ on the server.
    void route(QHttpServer &server);

    QHttpServerResponse handle(const QString &path, const QHttpServerRequest &request);

private:
    struct Caller {
        QByteArray role;
        QByteArray claims;
        bool authenticated = false;
    };
    struct Function {
        QStringList arguments;
        bool returnsSet = false;
    };

    QHttpServerResponse read(const QString &table, const QList<std::pair<QString, QString>> &query, const Caller &caller);
    QHttpServerResponse write(const QString &table, const QList<std::pair<QString, QString>> &query,
                              const QSet<QString> &prefer, const QByteArray &body, const Caller &caller);
    QHttpServerResponse remove(const QString &table, const QList<std::pair<QString, QString>> &query, const Caller &caller);
    QHttpServerResponse call(const QString &name, const QByteArray &body, const Caller &caller);
    // Runs one statement in a transaction as the caller; the first column
    // of the first row, or the database's error as an answer.
    std::optional<PgResult> run(const QByteArray &sql, const QList<QByteArray> &parameters, const Caller &caller,
                                bool readOnly, QHttpServerResponse *failure);

    QByteArray m_connectionString;
    Options m_options;
    std::unique_ptr<PgConnection> m_connection;
    QHash<QString, QStringList> m_columns; // table -> columns, in order
    QHash<QString, Function> m_functions;
};
