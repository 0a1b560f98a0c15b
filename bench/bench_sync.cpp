// bench_sync: the sync's server side at scale, through the real local
// backend (tarnwick-backend --database, a PostgreSQL cluster of its own in a
// temporary folder). Signs in, upserts N records in batches through the
// data API, pulls them back page by page past the cursor, then COPYs the
// same rows straight into the same table as a floor. Prints rows per second
// and bytes per record for each, from one run.
//
//     build/bench/bench_sync [--records 100000] [--batch 500] [--page 1000]
#include "BenchPlayers.h"
#include "PgCluster.h"
#include "model/PlayerJson.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <libpq-fe.h>

#include <cstdio>

namespace {
// Outcome of one request: status is the HTTP code, or 0 when the reply carries none, so a failed
// connection fails every status check below.
struct Reply {
    int status = 0;
    QByteArray body;
};

// Issues one request at a time against the backend's base URL, blocking until each answer arrives,
// and tallies body bytes in both directions for the per-record figures.
class Client {
public:
    explicit Client(QUrl base) : m_base(std::move(base)) {}
    // Empty until sign-in succeeds; while it is empty no Authorization header is sent.
    QByteArray token;
    // Body bytes only, not headers; main resets received before the pull so that figure covers
    // just the pages.
    qint64 sent = 0;
    qint64 received = 0;

    Reply send(const QByteArray &method, const QByteArray &pathAndQuery, const QByteArray &body = {}, const QByteArray &prefer = {})
    {
        // The path is appended to the encoded base as raw bytes, so callers pass it already
        // percent-encoded, as the redirect_to value is.
        QNetworkRequest request(QUrl::fromEncoded(m_base.toEncoded() + pathAndQuery, QUrl::StrictMode));
        request.setRawHeader("apikey", "bench-key");
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token);
        if (!prefer.isEmpty())
            request.setRawHeader("Prefer", prefer);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        QNetworkReply *reply = m_network.sendCustomRequest(request, method, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // Waits with no timeout; a request that never finishes stalls the run here.
        loop.exec();
        // Deferred deletion keeps the reply readable on the next line.
        reply->deleteLater();
        Reply answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
        sent += body.size();
        received += answer.body.size();
        return answer;
    }

private:
    QUrl m_base;
    QNetworkAccessManager m_network;
};

[[noreturn]] void fail(const QString &what)
{
    std::fprintf(stderr, "bench_sync: %s\n", qPrintable(what));
    std::exit(1);
}

// Rates divide by at least 1 ms so a sub-millisecond phase cannot divide by zero; 100000 rows in
// 2500 ms print as 40000 rows/s.
void report(const char *what, qint64 rows, qint64 milliseconds, double bytesPerRecord, const char *bytesMeaning)
{
    std::printf("%-34s %8lld rows %8.2f s %10.0f rows/s %8.0f bytes/record (%s)\n", what, static_cast<long long>(rows),
                milliseconds / 1000.0, rows * 1000.0 / qMax<qint64>(milliseconds, 1), bytesPerRecord, bytesMeaning);
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption recordsOption(QStringLiteral("records"), QStringLiteral("Records to sync."), QStringLiteral("N"), QStringLiteral("100000"));
    const QCommandLineOption batchOption(QStringLiteral("batch"), QStringLiteral("Records per upsert."), QStringLiteral("N"), QStringLiteral("500"));
    const QCommandLineOption pageOption(QStringLiteral("page"), QStringLiteral("Rows per pulled page."), QStringLiteral("N"), QStringLiteral("1000"));
    parser.addOptions({recordsOption, batchOption, pageOption});
    parser.process(app);
    // Non-numeric, zero or negative values end up as 1, so every loop below makes progress.
    const int count = qMax(1, parser.value(recordsOption).toInt());
    const int batchSize = qMax(1, parser.value(batchOption).toInt());
    const int pageSize = qMax(1, parser.value(pageOption).toInt());

    // The XXXXXX becomes a unique suffix; the folder, with the database under it, is removed when
    // main returns.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/tarnwick-bench-sync-XXXXXX"));
    // As root the cluster runs as postgres, who must be able to pass through.
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    const QString database = folder.path() + QStringLiteral("/backend");
    QProcess backend;
    backend.start(QStringLiteral(TARNWICK_BACKEND_BINARY), {QStringLiteral("--public-key"), QStringLiteral("bench-key"),
                                                            QStringLiteral("--database"), database});
    // Allows two minutes for the backend's first output; the line read next is taken as the base
    // URL of every request.
    if (!backend.waitForReadyRead(120000))
        fail(QStringLiteral("the backend did not start: ") + QString::fromLocal8Bit(backend.readAllStandardError()));
    const QUrl base(QString::fromUtf8(backend.readLine().trimmed()));
    Client client(base);

    // Sign in as a user would, with an e-mailed PKCE link.
    const QByteArray verifier = "bench-sync-code-verifier-0123456789-abcdefghijklmnop";
    // PKCE with S256: the challenge is the base64url SHA-256 of the verifier without padding, and
    // the verifier itself is sent only at the token exchange.
    const QByteArray challenge = QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                                     .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    if (client.send("POST", "/auth/v1/otp?redirect_to=tarnwick%3A%2F%2Flogin-callback",
                    R"({"email":"bench@example.com","create_user":true,"code_challenge":")" + challenge + R"(","code_challenge_method":"s256"})")
            .status != 200)
        fail(QStringLiteral("no sign-in link"));
    // The link is read from the backend's error output: up to 100 waits of 100 ms, about 10 s,
    // until code= followed by hex digits and dashes appears. If none appears the empty code is
    // still sent and the token request's status decides.
    QString code;
    for (int attempt = 0; attempt < 100 && code.isEmpty(); ++attempt) {
        backend.waitForReadyRead(100);
        const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("code=([0-9a-f-]+)")).match(QString::fromUtf8(backend.readAllStandardError()));
        code = match.captured(1);
    }
    const Reply session = client.send("POST", "/auth/v1/token?grant_type=pkce",
                                      R"({"auth_code":")" + code.toUtf8() + R"(","code_verifier":")" + verifier + "\"}");
    if (session.status != 200)
        fail(QStringLiteral("sign-in failed: ") + QString::fromUtf8(session.body));
    // The access token authorises every later request; a missing field leaves it empty.
    client.token = QJsonDocument::fromJson(session.body).object().value(QStringLiteral("access_token")).toString().toUtf8();

    // The records: generated opponents in the export's field names.
    const QList<Player> players = BenchPlayers::make(BenchPlayers::Shape{count});
    // The rows are serialised before the timer starts, so the upsert figure holds only the
    // requests and the server's work.
    QList<QJsonObject> rows;
    rows.reserve(count);
    for (const Player &player : players) {
        rows.append(QJsonObject{{QStringLiteral("id"), PlayerJson::uuidText(player.id)},
                                {QStringLiteral("record"), PlayerJson::toJson(player, PlayerJson::DateForm::iso8601)},
                                {QStringLiteral("changed_at"), player.updatedAt.toString(Qt::ISODate)},
                                {QStringLiteral("device"), QStringLiteral("bench")}});
    }

    QElapsedTimer timer;
    timer.start();
    // Batches of batchSize with a shorter last one: 1050 records at 500 give 500, 500 and 50, one
    // request each.
    for (int start = 0; start < count; start += batchSize) {
        QJsonArray batch;
        for (int i = start; i < qMin(count, start + batchSize); ++i)
            batch.append(rows[i]);
        // Conflicts on (user_id, id) are merged rather than rejected, and return=minimal asks for
        // no rows back, keeping response bytes out of this phase.
        const Reply written = client.send("POST", "/rest/v1/reads?on_conflict=user_id,id", QJsonDocument(batch).toJson(QJsonDocument::Compact),
                                          "resolution=merge-duplicates, return=minimal");
        if (written.status != 201 && written.status != 200)
            fail(QStringLiteral("upsert answered %1: %2").arg(written.status).arg(QString::fromUtf8(written.body)));
    }
    const qint64 upsertMs = timer.elapsed();
    // Request body bytes per record, e.g. 60 MB sent for 100000 records gives 600.
    const double upsertBytes = double(client.sent) / count;

    timer.restart();
    client.received = 0;
    qint64 last = 0;
    qint64 pulled = 0;
    // Keyset paging: each page asks for cursors above the last one seen, ascending, and the loop
    // ends on the first empty page, so 100000 rows in pages of 1000 take 101 requests.
    for (;;) {
        const Reply page = client.send("GET", "/rest/v1/reads?select=*&cursor=gt." + QByteArray::number(last) + "&order=cursor.asc&limit="
                                                  + QByteArray::number(pageSize));
        if (page.status != 200)
            fail(QStringLiteral("pull answered %1: %2").arg(page.status).arg(QString::fromUtf8(page.body)));
        const QJsonArray array = QJsonDocument::fromJson(page.body).array();
        if (array.isEmpty())
            break;
        pulled += array.size();
        // The last row carries the page's highest cursor because pages are ordered ascending.
        last = array.last()[QStringLiteral("cursor")].toInteger();
    }
    const qint64 pullMs = timer.elapsed();
    // Any mismatch, more rows or fewer, stops the run before a rate is printed.
    if (pulled != count)
        fail(QStringLiteral("pulled %1 of %2 records").arg(pulled).arg(count));
    const double pullBytes = double(client.received) / count;

    // The floor: the same rows COPYed into the same table (as another user,
    // so the keys are new), over the cluster's socket, triggers and all.
    PgConnection connection(PgCluster(database).connectionString());
    if (!connection.ok())
        fail(QString::fromUtf8(connection.errorMessage()));
    // The COPY text is built before the timer restarts. Each row is five tab-separated columns
    // ending in a newline; backslashes are doubled first so the escapes then added for tabs and
    // newlines are not doubled again.
    QByteArray copyText;
    for (const QJsonObject &row : rows) {
        QByteArray record = QJsonDocument(row.value(QStringLiteral("record")).toObject()).toJson(QJsonDocument::Compact);
        record.replace('\\', "\\\\").replace('\t', "\\t").replace('\n', "\\n");
        // A fixed user id other than the signed-in user's, so (user_id, id) never collides with
        // the upserted rows.
        copyText += "cccccccc-0000-4000-8000-00000000000c\t" + row.value(QStringLiteral("id")).toString().toUtf8() + '\t' + record + '\t'
                    + row.value(QStringLiteral("changed_at")).toString().toUtf8() + "\tbench\n";
    }
    timer.restart();
    // Opens COPY FROM STDIN, sends the whole text in one PQputCopyData call and ends it with
    // PQputCopyEnd; libpq returns 1 from both on success.
    PgResult copy = connection.execScript("copy public.reads (user_id, id, record, changed_at, device) from stdin");
    if (!copy.ok() || PQputCopyData(connection.handle(), copyText.constData(), int(copyText.size())) != 1
        || PQputCopyEnd(connection.handle(), nullptr) != 1)
        fail(QStringLiteral("copy failed: ") + QString::fromUtf8(connection.errorMessage()));
    const PgResult copied = PgResult(PQgetResult(connection.handle()));
    // libpq hands out results until a null one; draining them frees the connection for the size
    // query below.
    while (PGresult *rest = PQgetResult(connection.handle()))
        PQclear(rest);
    if (!copied.ok())
        fail(QStringLiteral("copy failed: ") + QString::fromUtf8(copied.message()));
    const qint64 copyMs = timer.elapsed();
    // count(*) counts every row in the table, upserted and COPYed alike, so with 100000 records
    // the size is spread over 200000 rows.
    const double stored = connection.exec("select pg_total_relation_size('public.reads')::float8 / count(*) from public.reads").value(0, 0).toDouble();

    std::printf("bench_sync: %d records, upsert batches of %d, pulled pages of %d\n", count, batchSize, pageSize);
    report("upsert through the data API", count, upsertMs, upsertBytes, "request body");
    report("pull page by page past the cursor", pulled, pullMs, pullBytes, "response body");
    report("COPY of the same rows", count, copyMs, double(copyText.size()) / count, "COPY text");
    std::printf("%-34s %8.0f bytes/record (table, indexes and TOAST)\n", "stored", stored);
    // Ratios against COPY: an upsert of 5000 ms against a COPY of 500 ms prints 10.0 x.
    std::printf("upsert is %.1f x, pull %.1f x the time of COPY\n", double(upsertMs) / qMax<qint64>(copyMs, 1),
                double(pullMs) / qMax<qint64>(copyMs, 1));

    // Stops the backend and waits up to a minute before the temporary folder under it is removed.
    backend.terminate();
    backend.waitForFinished(60000);
    return 0;
}
