/*
 * Serves a PostgREST-style REST interface over one PostgreSQL connection for QHttpServer. open
 * caches the column names of the public schema's tables and views and the argument names of its
 * functions; route sends /rest/v1 paths to handle. handle picks the caller from the apikey and
 * Authorization headers, then dispatches GET, POST and DELETE on a table to read, write or remove,
 * and POST on rpc/<name> to call. Each checks names against the caches, quotes identifiers and
 * binds values as numbered parameters. run executes the SQL in a transaction under the caller's
 * role and claims, turning database errors into JSON error bodies.
 */
#include "DataApi.h"

#include "Jwt.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>

#include <optional>

namespace {
using Query = QList<std::pair<QString, QString>>;

QHttpServerResponse json(const QByteArray &body, int status)
{
    return QHttpServerResponse(QByteArrayLiteral("application/json; charset=utf-8"), body, QHttpServerResponse::StatusCode(status));
}

// Empty details or hint appear as JSON null rather than "".
QJsonValue textOrNull(const QByteArray &text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(QString::fromUtf8(text));
}

// Every error body has the same four keys: code, message, details and hint.
QHttpServerResponse error(int status, const QByteArray &code, const QString &message, const QByteArray &details = {},
                          const QByteArray &hint = {})
{
    const QJsonObject body{{QStringLiteral("code"), QString::fromLatin1(code)},
                           {QStringLiteral("message"), message},
                           {QStringLiteral("details"), textOrNull(details)},
                           {QStringLiteral("hint"), textOrNull(hint)}};
    return json(QJsonDocument(body).toJson(QJsonDocument::Compact), status);
}

// The HTTP status PostgREST gives a database error.
int statusFor(const QByteArray &state, bool authenticated)
{
    // Checked in this order. "42501" gives 403 for an authenticated caller and 401 otherwise. A
    // five-character "PT" code carries its status in the last three characters: "PT404" gives 404,
    // while "PT999" falls through to 400. The other listed codes and classes map as written, and
    // anything else gives 400.
    if (state == "42501")
        return authenticated ? 403 : 401;
    if (state.startsWith("PT") && state.size() == 5) {
        const int status = state.mid(2).toInt();
        if (status >= 100 && status < 600)
            return status;
    }
    if (state == "23505" || state == "23503" || state == "40001")
        return 409;
    if (state == "42P01" || state == "42883")
        return 404;
    if (state == "25006")
        return 405;
    if (state.startsWith("08") || state.startsWith("53"))
        return 503;
    if (state.startsWith("XX") || state == "57014")
        return 500;
    return 400;
}

// Query values as PostgREST reads them: percent-decoded, with "+" as a space.
Query decodeQuery(const QByteArray &raw)
{
    Query query;
    for (const QByteArray &pair : raw.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype equals = pair.indexOf('=');
        // "+" is replaced before percent-decoding, so "a+b%2Bc" becomes "a b+c". A pair without
        // "=" yields the whole pair as key and an empty value. Empty pairs such as those from "&&"
        // are skipped; order and duplicates are kept.
        auto decode = [](QByteArray text) { return QString::fromUtf8(QByteArray::fromPercentEncoding(text.replace('+', ' '))); };
        query.append({decode(equals < 0 ? pair : pair.left(equals)), equals < 0 ? QString() : decode(pair.mid(equals + 1))});
    }
    return query;
}

QByteArray quoted(const QString &identifier)
{
    // Inner double quotes are doubled, so a"b becomes "a""b". Every identifier placed in SQL
    // passes through here.
    return '"' + identifier.toUtf8().replace('"', "\"\"") + '"';
}

bool isReserved(const QString &key)
{
    // These keys steer the request rather than filter it, so filters skips them and they need not
    // be columns.
    static const QSet<QString> reserved{QStringLiteral("select"), QStringLiteral("order"), QStringLiteral("limit"),
                                        QStringLiteral("offset"), QStringLiteral("on_conflict"), QStringLiteral("columns")};
    return reserved.contains(key);
}

QHttpServerResponse unknownColumn(const QString &table, const QString &column)
{
    return error(400, "42703", QStringLiteral("column %1.%2 does not exist").arg(table, column));
}

QHttpServerResponse parseError(const QString &message, const QString &details)
{
    return error(400, "PGRST100", message, details.toUtf8());
}

// The WHERE clause of the filters (col=op.value), their values as parameters.
std::optional<QHttpServerResponse> filters(const QString &table, const QStringList &columns, const Query &query,
                                           QByteArray *where, QList<QByteArray> *parameters)
{
    static const QHash<QString, QByteArray> operators{
        {QStringLiteral("eq"), "="}, {QStringLiteral("neq"), "<>"}, {QStringLiteral("gt"), ">"},
        {QStringLiteral("gte"), ">="}, {QStringLiteral("lt"), "<"}, {QStringLiteral("lte"), "<="}};
    QByteArrayList conditions;
    // Every other key must be a cached column. The value splits at its first dot, so "eq.1.5"
    // gives operator "eq" and operand "1.5". Duplicate keys add one condition each, joined with
    // and.
    for (const auto &[key, value] : query) {
        if (isReserved(key))
            continue;
        if (!columns.contains(key))
            return unknownColumn(table, key);
        const qsizetype dot = value.indexOf(QLatin1Char('.'));
        const QString op = value.left(dot);
        const QString operand = dot < 0 ? QString() : value.mid(dot + 1);
        if (dot < 0 || (!operators.contains(op) && op != QLatin1String("is")))
            return parseError(QStringLiteral("\"failed to parse filter (%1)\" (line 1, column 1)").arg(value),
                              QStringLiteral("unknown operator"));
        // "is" accepts only null, true or false, which are written into the SQL directly with no
        // parameter.
        if (op == QLatin1String("is")) {
            static const QHash<QString, QByteArray> constants{
                {QStringLiteral("null"), "null"}, {QStringLiteral("true"), "true"}, {QStringLiteral("false"), "false"}};
            if (!constants.contains(operand))
                return parseError(QStringLiteral("\"failed to parse filter (%1)\" (line 1, column 1)").arg(value),
                                  QStringLiteral("is takes null, true or false"));
            conditions.append(quoted(key) + " is " + constants.value(operand));
            continue;
        }
        parameters->append(operand.toUtf8());
        // Placeholders count in the order values are bound: the first filter's operand is $1 and
        // the second's is $2.
        conditions.append(quoted(key) + ' ' + operators.value(op) + " $" + QByteArray::number(parameters->size()));
    }
    if (!conditions.isEmpty())
        *where = " where " + conditions.join(" and ");
    return std::nullopt;
}

// select=a,b or *; the column list for SQL.
std::optional<QHttpServerResponse> selection(const QString &table, const QStringList &columns, const Query &query, QByteArray *list)
{
    *list = "*";
    // Each select key replaces the previous list, so the last one counts; "*" or an empty value
    // keeps "*". "select=id, name" becomes "id", "name" after trimming, and an unknown column
    // gives a 42703 error.
    for (const auto &[key, value] : query) {
        if (key != QLatin1String("select") || value.trimmed() == QLatin1String("*") || value.isEmpty())
            continue;
        QByteArrayList chosen;
        for (const QString &column : value.split(QLatin1Char(','))) {
            if (!columns.contains(column.trimmed()))
                return unknownColumn(table, column.trimmed());
            chosen.append(quoted(column.trimmed()));
        }
        *list = chosen.join(", ");
    }
    return std::nullopt;
}

QString queryValue(const Query &query, const QString &key)
{
    // The first matching key wins, unlike selection, where the last select wins.
    for (const auto &[k, v] : query) {
        if (k == key)
            return v;
    }
    return {};
}
} // namespace

DataApi::DataApi(QByteArray connectionString, Options options, QObject *parent)
    : QObject(parent)
    , m_connectionString(std::move(connectionString))
    , m_options(std::move(options))
{
}

DataApi::~DataApi() = default;

bool DataApi::open(QString *errorText)
{
    // Any earlier connection is replaced; a failed connection reports its own message.
    m_connection = std::make_unique<PgConnection>(m_connectionString);
    if (!m_connection->ok()) {
        *errorText = QString::fromUtf8(m_connection->errorMessage());
        return false;
    }
    // relkind r, v and p cover tables, views and partitioned tables. attnum > 0 leaves out system
    // columns, and the ordering keeps each table's list in column order.
    const PgResult columns = m_connection->exec(
        "select c.relname, a.attname from pg_class c join pg_namespace n on n.oid = c.relnamespace "
        "join pg_attribute a on a.attrelid = c.oid "
        "where n.nspname = 'public' and c.relkind in ('r', 'v', 'p') and a.attnum > 0 and not a.attisdropped "
        "order by c.relname, a.attnum");
    // Argument names arrive comma-joined, empty for a function with none. The third column is true
    // for set-returning functions or composite return types, which call then aggregates with
    // json_agg.
    const PgResult functions = m_connection->exec(
        "select p.proname, array_to_string(coalesce(p.proargnames, '{}'), ','), p.proretset or t.typtype = 'c' "
        "from pg_proc p join pg_type t on t.oid = p.prorettype "
        "where p.pronamespace = 'public'::regnamespace and p.prokind = 'f'");
    if (!columns.ok() || !functions.ok()) {
        *errorText = QString::fromUtf8(columns.ok() ? functions.message() : columns.message());
        return false;
    }
    // The caches are cleared only after both queries succeed, so a failed reconnect in run keeps
    // the previous caches.
    m_columns.clear();
    m_functions.clear();
    for (int row = 0; row < columns.rows(); ++row)
        m_columns[QString::fromUtf8(columns.value(row, 0))].append(QString::fromUtf8(columns.value(row, 1)));
    for (int row = 0; row < functions.rows(); ++row) {
        const QString arguments = QString::fromUtf8(functions.value(row, 1));
        // "t" is the text form of a true boolean.
        m_functions.insert(QString::fromUtf8(functions.value(row, 0)),
                           Function{arguments.isEmpty() ? QStringList() : arguments.split(QLatin1Char(',')), functions.value(row, 2) == "t"});
    }
    return true;
}

void DataApi::route(QHttpServer &server)
{
    // The "rpc/" prefix added here is what handle uses to tell function calls from tables.
    server.route(QStringLiteral("/rest/v1/rpc/<arg>"), [this](const QString &name, const QHttpServerRequest &request) {
        return handle(QStringLiteral("rpc/") + name, request);
    });
    server.route(QStringLiteral("/rest/v1/<arg>"), [this](const QString &table, const QHttpServerRequest &request) {
        return handle(table, request);
    });
}

QHttpServerResponse DataApi::handle(const QString &path, const QHttpServerRequest &request)
{
    // With a public key configured, the apikey header must equal it exactly; an empty key turns
    // the check off.
    if (!m_options.publicKey.isEmpty() && request.value("apikey") != m_options.publicKey.toUtf8())
        return error(401, "PGRST301", QStringLiteral("Invalid API key"), {}, "Send the project's public key as apikey.");

    // The caller: anon without a token (or with the public key as the
    // token), else the role and claims of a valid access token.
    Caller caller{"anon", R"({"role":"anon"})", false};
    const QByteArray authorization = request.value("authorization");
    const QByteArray bearer = authorization.startsWith("Bearer ") ? authorization.mid(7).trimmed() : QByteArray();
    // Only a "Bearer " value is taken as a token. A token equal to the public key leaves the
    // caller anon without verification; any other Authorization value goes through Jwt::verify.
    if (!authorization.isEmpty() && bearer != m_options.publicKey.toUtf8()) {
        QJsonObject claims;
        // Expiry is judged against the options' clock, in seconds since the epoch.
        switch (Jwt::verify(bearer, m_options.jwtSecret, m_options.clock().toSecsSinceEpoch(), &claims)) {
        case Jwt::Check::Valid: break;
        case Jwt::Check::Expired: return error(401, "PGRST303", QStringLiteral("JWT expired"));
        case Jwt::Check::Malformed: return error(401, "PGRST301", QStringLiteral("JWT could not be decoded"), "Expected three parts of base64url JSON");
        case Jwt::Check::BadSignature: return error(401, "PGRST301", QStringLiteral("JWSError JWSInvalidSignature"));
        }
        // A token without a role claim counts as anon. Only anon and authenticated are accepted,
        // and the authenticated flag decides between 401 and 403 in statusFor.
        const QString role = claims.value(QLatin1String("role")).toString(QStringLiteral("anon"));
        if (role != QLatin1String("anon") && role != QLatin1String("authenticated"))
            return error(401, "PGRST301", QStringLiteral("The token's role is not allowed: %1").arg(role));
        // The claims are re-serialised compactly for the request.jwt.claims setting in run.
        caller = Caller{role.toUtf8(), QJsonDocument(claims).toJson(QJsonDocument::Compact), role == QLatin1String("authenticated")};
    }

    // The size check comes after the token check, so a bad token gets 401 even with an oversized
    // body.
    if (request.body().size() > m_options.maxBodyBytes)
        return error(413, "54000", QStringLiteral("Request body too large"),
                     QStringLiteral("The body is %1 bytes; the bound is %2.").arg(request.body().size()).arg(m_options.maxBodyBytes).toUtf8());

    // The query is taken still encoded, so decodeQuery does the only decoding.
    const Query query = decodeQuery(request.url().query(QUrl::FullyEncoded).toUtf8());
    QSet<QString> prefer;
    // Prefer values are split on commas and trimmed: "return=representation,
    // resolution=merge-duplicates" gives two entries.
    for (const QByteArray &value : request.value("prefer").split(','))
        prefer.insert(QString::fromUtf8(value.trimmed()));

    using Method = QHttpServerRequest::Method;
    if (path.startsWith(QLatin1String("rpc/"))) {
        if (request.method() != Method::Post)
            return error(405, "PGRST101", QStringLiteral("Only POST calls functions here"));
        return call(path.mid(4), request.body(), caller);
    }
    // Unknown tables get 404 here, which also keeps the m_columns[table] lookups below from adding
    // empty entries.
    if (!m_columns.contains(path))
        return error(404, "PGRST205", QStringLiteral("Could not find the table 'public.%1' in the schema cache").arg(path));
    // Any other method on a table, such as PATCH, gets 405.
    switch (request.method()) {
    case Method::Get: return read(path, query, caller);
    case Method::Post: return write(path, query, prefer, request.body(), caller);
    case Method::Delete: return remove(path, query, caller);
    default: return error(405, "PGRST117", QStringLiteral("Unsupported HTTP method"));
    }
}

std::optional<PgResult> DataApi::run(const QByteArray &sql, const QList<QByteArray> &parameters, const Caller &caller,
                                     bool readOnly, QHttpServerResponse *failure)
{
    // The connection is opened lazily and reopened once it fails; open also reloads the schema
    // caches. A failure here answers 503.
    if (!m_connection || !m_connection->ok()) {
        QString ignored;
        if (!open(&ignored)) {
            *failure = error(503, "PGRST000", QStringLiteral("Database connection error"), ignored.toUtf8());
            return std::nullopt;
        }
    }
    // Reads run read-only at read committed; writes and calls use a plain transaction.
    m_connection->exec(readOnly ? "begin isolation level read committed read only" : "begin");
    // With true as the third argument, set_config lasts only for this transaction, so the role and
    // claims end at commit or rollback and do not carry over to the next request on the shared
    // connection.
    PgResult result = m_connection->exec("select set_config('role', $1, true), set_config('request.jwt.claims', $2, true)",
                                         {caller.role, caller.claims});
    if (result.ok())
        result = m_connection->exec(sql, parameters);
    // A failure in the settings or the statement rolls back. The response carries the SQLSTATE as
    // its code, with the server's message, detail and hint.
    if (!result.ok()) {
        m_connection->exec("rollback");
        *failure = error(statusFor(result.sqlState(), caller.authenticated), result.sqlState(), QString::fromUtf8(result.message()),
                         result.detail(), result.hint());
        return std::nullopt;
    }
    const PgResult commit = m_connection->exec("commit");
    if (!commit.ok()) {
        *failure = error(statusFor(commit.sqlState(), caller.authenticated), commit.sqlState(), QString::fromUtf8(commit.message()));
        return std::nullopt;
    }
    return result;
}

QHttpServerResponse DataApi::read(const QString &table, const Query &query, const Caller &caller)
{
    const QStringList &columns = m_columns[table];
    QByteArray list, where, tail;
    QList<QByteArray> parameters;
    if (auto failure = selection(table, columns, query, &list))
        return std::move(*failure);
    if (auto failure = filters(table, columns, query, &where, &parameters))
        return std::move(*failure);
    // "name.desc.nullslast" becomes "name" desc nulls last. Terms are comma-separated, and an
    // unknown modifier gives a PGRST100 error.
    if (const QString order = queryValue(query, QStringLiteral("order")); !order.isEmpty()) {
        QByteArrayList terms;
        for (const QString &term : order.split(QLatin1Char(','))) {
            const QStringList parts = term.split(QLatin1Char('.'));
            if (!columns.contains(parts.first()))
                return unknownColumn(table, parts.first());
            QByteArray sql = quoted(parts.first());
            for (const QString &modifier : parts.mid(1)) {
                static const QHash<QString, QByteArray> modifiers{{QStringLiteral("asc"), " asc"}, {QStringLiteral("desc"), " desc"},
                                                                  {QStringLiteral("nullsfirst"), " nulls first"},
                                                                  {QStringLiteral("nullslast"), " nulls last"}};
                if (!modifiers.contains(modifier))
                    return parseError(QStringLiteral("\"failed to parse order (%1)\" (line 1, column 1)").arg(order),
                                      QStringLiteral("unexpected \"%1\"").arg(modifier));
                sql += modifiers.value(modifier);
            }
            terms.append(sql);
        }
        tail += " order by " + terms.join(", ");
    }
    // Limit comes before offset: "limit=10&offset=20" gives " limit 10 offset 20". A negative or
    // non-numeric value is an error.
    for (const char *key : {"limit", "offset"}) {
        const QString value = queryValue(query, QLatin1String(key));
        if (value.isEmpty())
            continue;
        bool ok = false;
        const qint64 number = value.toLongLong(&ok);
        if (!ok || number < 0)
            return parseError(QStringLiteral("\"failed to parse %1 (%2)\" (line 1, column 1)").arg(QLatin1String(key), value),
                              QStringLiteral("a number of rows is expected"));
        tail += ' ' + QByteArray(key) + ' ' + QByteArray::number(number);
    }
    // The rows are aggregated into one JSON text, and coalesce makes an empty result "[]" rather
    // than null.
    const QByteArray sql = "select coalesce(json_agg(r), '[]')::text from (select " + list + " from public." + quoted(table) + where
                           + tail + ") r";
    // Placeholder only; run overwrites it whenever it returns nothing.
    QHttpServerResponse failure(QHttpServerResponse::StatusCode::InternalServerError);
    const auto result = run(sql, parameters, caller, true, &failure);
    if (!result)
        return failure;
    return json(result->value(0, 0), 200);
}

QHttpServerResponse DataApi::write(const QString &table, const Query &query, const QSet<QString> &prefer, const QByteArray &body,
                                   const Caller &caller)
{
    const QStringList &columns = m_columns[table];
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    // The body must be a JSON array or object; a single object is treated as a one-row array.
    if (parseError.error != QJsonParseError::NoError || (!document.isArray() && !document.isObject()))
        return error(400, "PGRST102", QStringLiteral("Empty or invalid json"), parseError.errorString().toUtf8());
    const QJsonArray rows = document.isArray() ? document.array() : QJsonArray{document.object()};
    // The columns written are the keys of the rows; the others keep their defaults.
    QStringList written;
    // The written columns are the union of all rows' keys, in first-seen order. A row lacking a
    // key that another row has gets null there, not the column default.
    for (const QJsonValue &row : rows) {
        if (!row.isObject())
            return error(400, "PGRST102", QStringLiteral("Empty or invalid json"), "Every row must be a JSON object");
        for (const QString &key : row.toObject().keys()) {
            if (!columns.contains(key))
                return error(400, "PGRST204", QStringLiteral("Could not find the '%1' column of '%2' in the schema cache").arg(key, table));
            if (!written.contains(key))
                written.append(key);
        }
    }
    QByteArray representation;
    // select only shapes the rows returned with return=representation.
    if (auto failure = selection(table, columns, query, &representation))
        return std::move(*failure);
    QByteArrayList names;
    for (const QString &column : written)
        names.append(quoted(column));
    const QByteArray target = "public." + quoted(table);
    // [] and [{}] both end here, since no row names a column.
    if (names.isEmpty())
        return error(400, "PGRST102", QStringLiteral("Empty or invalid json"), "The rows have no columns");
    // All rows travel as one JSON parameter, $1, and json_populate_recordset turns them into rows
    // of the table's type.
    QByteArray sql = "insert into " + target + " (" + names.join(", ") + ") select " + names.join(", ")
                     + " from json_populate_recordset(null::" + target + ", $1::json)";
    // Either resolution requires on_conflict columns. Merge updates every written non-key column
    // from excluded: written id and name with on_conflict=id gives set "name" = excluded."name".
    // Ignore-duplicates, or merge with only key columns written, gives do nothing.
    if (prefer.contains(QStringLiteral("resolution=merge-duplicates")) || prefer.contains(QStringLiteral("resolution=ignore-duplicates"))) {
        QByteArrayList conflict;
        const QString onConflict = queryValue(query, QStringLiteral("on_conflict"));
        for (const QString &column : onConflict.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            if (!columns.contains(column.trimmed()))
                return unknownColumn(table, column.trimmed());
            conflict.append(quoted(column.trimmed()));
        }
        if (conflict.isEmpty())
            return error(400, "PGRST100", QStringLiteral("An upsert needs on_conflict with the key's columns"));
        QByteArrayList updates;
        for (const QByteArray &name : names) {
            if (!conflict.contains(name))
                updates.append(name + " = excluded." + name);
        }
        sql += " on conflict (" + conflict.join(", ") + ")";
        sql += prefer.contains(QStringLiteral("resolution=merge-duplicates")) && !updates.isEmpty()
                   ? " do update set " + updates.join(", ")
                   : QByteArray(" do nothing");
    }
    // xmax = 0 is true for rows this statement inserted and false for rows an on-conflict update
    // rewrote. inserted_ is added to a chosen column list so bool_or can read it.
    sql = "with written as (" + sql + " returning *, xmax = 0 as inserted_) select coalesce(json_agg(r), '[]')::text, "
          + "coalesce(bool_or(inserted_), false) from (select " + (representation == "*" ? QByteArray("*") : representation + ", inserted_")
          + " from written) r";
    // The marker column is removed from every returned JSON row, including those from select *.
    sql.replace("json_agg(r)", "json_agg(to_jsonb(r) - 'inserted_')");
    QHttpServerResponse failure(QHttpServerResponse::StatusCode::InternalServerError);
    const auto result = run(sql, {QJsonDocument(rows).toJson(QJsonDocument::Compact)}, caller, false, &failure);
    if (!result)
        return failure;
    // 201 when at least one row was inserted. Updates alone give 200, and so do rows skipped by do
    // nothing, since skipped rows are not returned and bool_or then falls back to false.
    const int status = result->value(0, 1) == "t" || rows.isEmpty() ? 201 : 200;
    // The rows are returned only when asked for; otherwise the body is empty.
    if (prefer.contains(QStringLiteral("return=representation")))
        return json(result->value(0, 0), status);
    return QHttpServerResponse(QByteArray(), QByteArray(), QHttpServerResponse::StatusCode(status));
}

QHttpServerResponse DataApi::remove(const QString &table, const Query &query, const Caller &caller)
{
    QByteArray where;
    QList<QByteArray> parameters;
    // With no filters there is no where clause, and the delete covers every row the caller's role
    // may delete.
    if (auto failure = filters(table, m_columns[table], query, &where, &parameters))
        return std::move(*failure);
    QHttpServerResponse failure(QHttpServerResponse::StatusCode::InternalServerError);
    if (!run("delete from public." + quoted(table) + where, parameters, caller, false, &failure))
        return failure;
    return QHttpServerResponse(QHttpServerResponse::StatusCode::NoContent);
}

QHttpServerResponse DataApi::call(const QString &name, const QByteArray &body, const Caller &caller)
{
    QJsonParseError parseError{};
    // An empty or whitespace-only body counts as {}, a call without arguments.
    const QJsonDocument document = body.trimmed().isEmpty() ? QJsonDocument(QJsonObject{}) : QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return error(400, "PGRST102", QStringLiteral("Empty or invalid json"), parseError.errorString().toUtf8());
    const QJsonObject arguments = document.object();
    const auto function = m_functions.constFind(name);
    bool known = function != m_functions.cend();
    // The call is known only if the function exists and every given key is one of its argument
    // names. Omitted arguments are simply not passed.
    for (auto it = arguments.begin(); known && it != arguments.end(); ++it)
        known = function->arguments.contains(it.key());
    if (!known) {
        return error(404, "PGRST202",
                     QStringLiteral("Could not find the function public.%1(%2) in the schema cache").arg(name, arguments.keys().join(QStringLiteral(", "))));
    }
    QByteArrayList named;
    QList<QByteArray> parameters;
    for (auto it = arguments.begin(); it != arguments.end(); ++it) {
        const QJsonValue value = it.value();
        QByteArray text;
        // Strings pass as is and booleans as true or false. Numbers use 17 significant digits so a
        // double survives the round trip (0.1 becomes "0.10000000000000001"). Arrays and objects
        // pass as compact JSON.
        if (value.isString())
            text = value.toString().toUtf8();
        else if (value.isBool())
            text = value.toBool() ? "true" : "false";
        else if (value.isDouble())
            text = QByteArray::number(value.toDouble(), 'g', 17);
        else if (value.isArray())
            text = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
        else if (value.isObject())
            text = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
        parameters.append(text); // a null value stays a null QByteArray: SQL null
        // Named notation, "x" => $1, so argument order in the body does not matter.
        named.append(quoted(it.key()) + " => $" + QByteArray::number(parameters.size()));
    }
    const QByteArray invocation = "public." + quoted(name) + '(' + named.join(", ") + ')';
    // Set-returning and composite results are used as a row source and aggregated; any other
    // result is a single value turned into JSON.
    const QByteArray sql = function->returnsSet ? "select coalesce(json_agg(r), '[]')::text from " + invocation + " r"
                                                : "select to_json(" + invocation + ")::text";
    QHttpServerResponse failure(QHttpServerResponse::StatusCode::InternalServerError);
    const auto result = run(sql, parameters, caller, false, &failure);
    if (!result)
        return failure;
    // A SQL null result is sent as the JSON literal null.
    return json(result->isNull(0, 0) ? QByteArray("null") : result->value(0, 0), 200);
}
