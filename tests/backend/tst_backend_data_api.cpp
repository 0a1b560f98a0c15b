// The local backend's data API over HTTP against a real PostgreSQL 15: two
// users' tokens, upserts and pulls, PostgREST's query decoding, bad inputs
// (each answered PostgREST's way, with no row changed), and users and
// sessions that outlive a restart of the backend.
#include "BackendTestSupport.h"
#include "DataApi.h"
#include "Jwt.h"
#include "LocalBackend.h"
#include "LocalDatabase.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QHttpServer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimeZone>

namespace {
// Both LocalBackend and DataApi get this key in init, so tokens signed by tokenFor verify. The
// "token of another backend" row signs with a different key instead.
const QByteArray secret = "a-test-secret-of-the-local-backend-0123456789";
const QString userA = QStringLiteral("aaaaaaaa-0000-4000-8000-000000000001");
const QString userB = QStringLiteral("bbbbbbbb-0000-4000-8000-000000000002");
// This is a fixed clock handed to both servers in init, so expiry is judged against it and not the
// wall clock. With expiresIn -1 the exp claim is one second before this instant, which the server
// must treat as expired.
const QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc());

// Builds the claims sub, role, aud and exp, then signs them with key. With the default of 3600,
// exp is the fixed now in epoch seconds plus 3600, one hour of validity as the servers see it.
QByteArray tokenFor(const QString &user, qint64 expiresIn = 3600, const QByteArray &key = secret)
{
    return Jwt::sign(QJsonObject{{QStringLiteral("sub"), user},
                                 {QStringLiteral("role"), QStringLiteral("authenticated")},
                                 {QStringLiteral("aud"), QStringLiteral("authenticated")},
                                 {QStringLiteral("exp"), now.toSecsSinceEpoch() + expiresIn}},
                     key);
}

QString readId(int n)
{
    // Pads n with zeros to 12 decimal digits for the last UUID group. For example, readId(7) gives
    // "10000000-0000-4000-8000-000000000007", and readId(12) ends in "000000000012".
    return QStringLiteral("10000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

QByteArray body(const QJsonObject &object)
{
    // Compact JSON for single objects, as the auth endpoints take.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray rows(const QJsonArray &array)
{
    // Compact JSON for arrays of rows, as the upsert batches take.
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QJsonObject read(int n, const QString &name, const QJsonObject &extra = {})
{
    // Builds a minimal row: id, a record holding only the name, and a device.
    QJsonObject row{{QStringLiteral("id"), readId(n)},
                    {QStringLiteral("record"), QJsonObject{{QStringLiteral("name"), name}}},
                    {QStringLiteral("device"), QStringLiteral("laptop")}};
    // Keys in extra are inserted over the base row. Passing "device" replaces "laptop", and keys
    // such as user_id, base_cursor, deleted or an unknown column are added.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        row.insert(it.key(), it.value());
    return row;
}

// Holds one HTTP answer. status stays 0 when the reply has no HTTP status code.
struct Reply {
    int status = 0;
    QByteArray body;
    // Each accessor parses the body again. A body that is not JSON, or has the other shape, yields
    // an empty array or object, so code() is then an empty string.
    QJsonArray array() const { return QJsonDocument::fromJson(body).array(); }
    QJsonObject object() const { return QJsonDocument::fromJson(body).object(); }
    QString code() const { return object().value(QStringLiteral("code")).toString(); }
};

// on_conflict names the pair user_id,id, so rows of different users may share an id.
const QByteArray upsertPath = "/rest/v1/reads?on_conflict=user_id,id";
// merge-duplicates turns the POST into an upsert. return=representation asks for the written rows
// back, which the tests read for user_id and cursor.
const QByteArray upsertPrefer = "resolution=merge-duplicates, return=representation";
} // namespace

// init gives every test function its own database, backend and data API; only the cluster is
// shared by the whole process.
class TestBackendDataApi : public QObject {
    Q_OBJECT

    TestCluster m_cluster;
    QNetworkAccessManager m_network;
    std::unique_ptr<LocalBackend> m_backend;
    std::unique_ptr<DataApi> m_api;
    QByteArray m_database;

    // An empty apikey, token or prefer omits that header, which is how tests send anonymous or
    // key-less calls. The content type is JSON on every method, GET included.
    Reply send(const QByteArray &method, const QByteArray &pathAndQuery, const QByteArray &token, const QByteArray &body = {},
               const QByteArray &prefer = {}, const QByteArray &apikey = "public-key")
    {
        // The path and query are appended as raw bytes in StrictMode. Escapes such as %2B and a
        // bare "+" therefore reach the server as written, which queryValuesDecodeAsPostgrestDoes
        // depends on.
        QNetworkRequest request(QUrl::fromEncoded(m_backend->url().toEncoded() + pathAndQuery, QUrl::StrictMode));
        if (!apikey.isEmpty())
            request.setRawHeader("apikey", apikey);
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token);
        if (!prefer.isEmpty())
            request.setRawHeader("Prefer", prefer);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        // sendCustomRequest takes the method as a string, so GET, POST and DELETE all go through
        // this one call.
        QNetworkReply *reply = m_network.sendCustomRequest(request, method, body);
        // A local event loop blocks this test until the reply's finished signal quits it.
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        // deleteLater only frees the reply once the event loop runs again, so the status and body
        // can still be read on the next line.
        reply->deleteLater();
        return Reply{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    }

    // Everything in the tables, whoever owns it: equal before and after a
    // refused request.
    QByteArray fingerprint()
    {
        // The admin connection string bypasses the per-user role, so every user's rows are hashed.
        PgConnection admin(m_cluster.cluster().connectionString(m_database));
        // For example, an empty table gives "0:0:", because string_agg is null and coalesce turns
        // it into an empty string. Any change of a record, deleted flag or cursor changes the md5.
        // Ordering by user_id and id keeps the hash independent of scan order.
        return admin.exec("select count(*) || ':' || coalesce(max(cursor), 0) || ':' || "
                          "coalesce(md5(string_agg(user_id || id || record::text || deleted || cursor, ',' order by user_id, id)), '') "
                          "from reads")
            .value(0, 0);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The cluster starts once for the whole process; a non-empty string is the error and fails
        // the run.
        const QString error = m_cluster.start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void init()
    {
        // A fresh clone of the template per test, so no test sees another's rows.
        m_database = m_cluster.newDatabase();
        // The backend and the data API share the secret, the public key and the fixed clock.
        m_backend = std::make_unique<LocalBackend>(LocalBackend::Options{QStringLiteral("public-key"), 3600, [] { return now; }, secret});
        // The last option is 1024 * 1024. The "body over the bound" row sends that many spaces
        // inside two brackets, two bytes more, and expects 413.
        m_api = std::make_unique<DataApi>(m_cluster.cluster().connectionString(m_database),
                                          DataApi::Options{secret, QStringLiteral("public-key"), [] { return now; }, 1024 * 1024});
        QString error;
        QVERIFY2(m_api->open(&error), qPrintable(error));
        // Routes are registered on the backend's server before it starts listening. A zero from
        // listen() fails the test.
        m_api->route(m_backend->httpServer());
        QVERIFY(m_backend->listen() != 0);
    }

    void cleanup()
    {
        // The data API goes first, then the backend; the next init builds both again.
        m_api.reset();
        m_backend.reset();
    }

    void twoUsersOverHttp()
    {
        const Reply written = send("POST", upsertPath, tokenFor(userA), rows({read(1, "Ann"), read(2, "Bob")}), upsertPrefer);
        QCOMPARE(written.status, 201);
        QCOMPARE(written.array().size(), 2);
        QCOMPARE(written.array().at(0)[QStringLiteral("user_id")].toString(), userA);
        // This is A's real current cursor. B's overwrite below sends it as base_cursor, so the
        // refusal must come from ownership and not from a stale cursor.
        const qint64 cursor = written.array().at(0)[QStringLiteral("cursor")].toInteger();
        QVERIFY(cursor > 0);
        const QByteArray before = fingerprint();

        // B reads none, changes none, deletes none, and cannot write as A.
        QCOMPARE(send("GET", "/rest/v1/reads?select=*", tokenFor(userB)).body, QByteArray("[]"));
        // Even filtering by the exact id of A's row returns nothing to B.
        QCOMPARE(send("GET", "/rest/v1/reads?id=eq." + readId(1).toUtf8(), tokenFor(userB)).body, QByteArray("[]"));
        const Reply overwrite = send("POST", upsertPath, tokenFor(userB),
                                     rows({read(1, "Mallory", {{QStringLiteral("user_id"), userA}, {QStringLiteral("base_cursor"), cursor}})}),
                                     upsertPrefer);
        QCOMPARE(overwrite.status, 403);
        QCOMPARE(overwrite.code(), QStringLiteral("42501"));
        const Reply removal = send("DELETE", "/rest/v1/reads?id=eq." + readId(1).toUtf8(), tokenFor(userB));
        QCOMPARE(removal.status, 403);
        QCOMPARE(removal.code(), QStringLiteral("42501"));
        // DELETE is refused to the owner too; deletions go through tombstones, as the next test
        // shows.
        QCOMPARE(send("DELETE", "/rest/v1/reads?id=eq." + readId(1).toUtf8(), tokenFor(userA)).status, 403);
        // Three refused writes and deletes left every row as it was.
        QCOMPARE(fingerprint(), before);

        // Without a token: the same refusal, as 401.
        const Reply anonymous = send("GET", "/rest/v1/reads?select=*", {});
        QCOMPARE(anonymous.status, 401);
        QCOMPARE(anonymous.code(), QStringLiteral("42501"));
        // The public key sent as a bearer token is not a user's token and gets 401.
        const Reply publicKeyOnly = send("GET", "/rest/v1/reads?select=*", "public-key");
        QCOMPARE(publicKeyOnly.status, 401);

        // select limits the columns, and the order by cursor is expected to put Ann, first in the
        // batch, first.
        const Reply own = send("GET", "/rest/v1/reads?select=id,record&order=cursor.asc", tokenFor(userA));
        QCOMPARE(own.status, 200);
        QCOMPARE(own.array().size(), 2);
        QCOMPARE(own.array().at(0)[QStringLiteral("record")][QStringLiteral("name")].toString(), QStringLiteral("Ann"));
        // QJsonObject keys come back sorted, so exactly these two keys mean no other column
        // leaked.
        QCOMPARE(own.array().at(0).toObject().keys(), (QStringList{QStringLiteral("id"), QStringLiteral("record")}));
    }

    void pullsPageByPageWithTombstonesAndConflicts()
    {
        QJsonArray batch;
        for (int n = 1; n <= 5; ++n)
            batch.append(read(n, QStringLiteral("P%1").arg(n)));
        // Only merge-duplicates here: the body is not read, just the status.
        QCOMPARE(send("POST", upsertPath, tokenFor(userA), rows(batch), "resolution=merge-duplicates").status, 201);

        QHash<QString, qint64> cursors;
        qint64 last = 0;
        int pages = 0;
        // Pages are at most 2 rows past the last cursor seen. For 5 rows: pages 0, 1 and 2 return
        // 2, 2 and 1 rows, and the fourth request is empty. It breaks before the increment,
        // leaving pages at 3.
        for (;; ++pages) {
            const Reply page = send("GET", "/rest/v1/reads?select=*&cursor=gt." + QByteArray::number(last) + "&order=cursor.asc&limit=2",
                                    tokenFor(userA));
            QCOMPARE(page.status, 200);
            if (page.array().isEmpty())
                break;
            for (const QJsonValue &row : page.array()) {
                // Cursors must grow strictly across pages, or a page boundary could repeat or skip
                // a row.
                QVERIFY(row[QStringLiteral("cursor")].toInteger() > last);
                last = row[QStringLiteral("cursor")].toInteger();
                // Remembers each id's cursor for use as base_cursor in the writes below.
                cursors.insert(row[QStringLiteral("id")].toString(), last);
            }
        }
        QCOMPARE(pages, 3);
        QCOMPARE(cursors.size(), 5);

        // A deletion is a tombstone, written on the cursor last pulled, and pulled like any change.
        const Reply tombstone = send("POST", upsertPath, tokenFor(userA),
                                     rows({read(3, "P3", {{QStringLiteral("deleted"), true}, {QStringLiteral("base_cursor"), cursors.value(readId(3))}})}),
                                     upsertPrefer);
        // Unlike the inserting batches above, this write to an existing row is expected to answer
        // 200.
        QCOMPARE(tombstone.status, 200);
        // Without order or limit, only the tombstone lies past the last pulled cursor, since it
        // took a new one.
        const Reply changes = send("GET", "/rest/v1/reads?cursor=gt." + QByteArray::number(last), tokenFor(userA));
        QCOMPARE(changes.array().size(), 1);
        QCOMPARE(changes.array().at(0)[QStringLiteral("deleted")].toBool(), true);

        // A write based on an older pull is refused with 409; nothing changes.
        const QByteArray before = fingerprint();
        // This reuses row 3's cursor from before the tombstone, which the tombstone has since
        // replaced, so the base is outdated.
        const Reply stale = send("POST", upsertPath, tokenFor(userA),
                                 rows({read(3, "again", {{QStringLiteral("base_cursor"), cursors.value(readId(3))}})}), upsertPrefer);
        QCOMPARE(stale.status, 409);
        QCOMPARE(stale.code(), QStringLiteral("PT409"));
        // The 409 body must also carry a non-empty hint.
        QVERIFY(!stale.object().value(QStringLiteral("hint")).toString().isEmpty());
        QCOMPARE(fingerprint(), before);

        // The same pull through the schema's function.
        const Reply rpc = send("POST", "/rest/v1/rpc/pull_reads", tokenFor(userA), R"({"after":0,"max_rows":4})");
        QCOMPARE(rpc.status, 200);
        QCOMPARE(rpc.array().size(), 4);
        // B's call of the same function sees none of A's rows.
        QCOMPARE(send("POST", "/rest/v1/rpc/pull_reads", tokenFor(userB), R"({"after":0})").body, QByteArray("[]"));
        QCOMPARE(send("POST", "/rest/v1/rpc/pull_reads", {}, R"({"after":0})").status, 401);
        // An unknown function name is answered 404 with PGRST202.
        const Reply unknown = send("POST", "/rest/v1/rpc/drop_everything", tokenFor(userA), "{}");
        QCOMPARE(unknown.status, 404);
        QCOMPARE(unknown.code(), QStringLiteral("PGRST202"));
    }

    // PostgREST reads "+" in a query value as a space; the program
    // percent-encodes every value, so a real "+" arrives as %2B.
    void queryValuesDecodeAsPostgrestDoes()
    {
        // Two rows whose devices differ only by a space versus a plus sign.
        QCOMPARE(send("POST", upsertPath, tokenFor(userA),
                      rows({read(1, "space", {{QStringLiteral("device"), QStringLiteral("a b")}}),
                            read(2, "plus", {{QStringLiteral("device"), QStringLiteral("a+b")}})}),
                      "resolution=merge-duplicates")
                     .status,
                 201);
        // Returns the name when exactly one row matched, otherwise the raw body, so a failed
        // comparison shows what the server sent.
        auto nameFor = [&](const QByteArray &value) {
            const Reply reply = send("GET", "/rest/v1/reads?select=record&device=eq." + value, tokenFor(userA));
            return reply.array().size() == 1 ? reply.array().at(0)[QStringLiteral("record")][QStringLiteral("name")].toString() : reply.body;
        };
        // A bare "+" decodes as a space and so matches the "a b" row.
        QCOMPARE(nameFor("a+b"), QStringLiteral("space"));
        QCOMPARE(nameFor("a%20b"), QStringLiteral("space"));
        // toPercentEncoding turns "+" into %2B, which decodes to a literal plus and finds the
        // "a+b" row.
        QCOMPARE(nameFor(QUrl::toPercentEncoding(QStringLiteral("a+b"))), QStringLiteral("plus"));
    }

    void badInputsChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("token");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        const QByteArray a = tokenFor(userA);
        // A valid row, used where only the token is at fault, so the token alone decides the
        // answer.
        const QByteArray good = rows({read(9, "new")});
        // Truncated JSON.
        QTest::newRow("not JSON") << QByteArray("POST") << upsertPath << a << QByteArray("{\"id\": ") << 400 << "PGRST102";
        QTest::newRow("rows that are not objects") << QByteArray("POST") << upsertPath << a << QByteArray("[1, 2]") << 400 << "PGRST102";
        // 1024 * 1024 spaces plus two brackets.
        QTest::newRow("body over the bound") << QByteArray("POST") << upsertPath << a
                                             << QByteArray("[" + QByteArray(1024 * 1024, ' ') + "]") << 413 << "54000";
        QTest::newRow("unknown column") << QByteArray("POST") << upsertPath << a
                                        << rows({read(9, "new", {{QStringLiteral("colour"), QStringLiteral("red")}})}) << 400 << "PGRST204";
        QTest::newRow("wrong type") << QByteArray("POST") << upsertPath << a
                                    << rows({read(9, "new", {{QStringLiteral("deleted"), QStringLiteral("maybe")}})}) << 400 << "22P02";
        QTest::newRow("filter on unknown column") << QByteArray("GET") << QByteArray("/rest/v1/reads?colour=eq.red") << a << QByteArray() << 400 << "42703";
        QTest::newRow("select of unknown column") << QByteArray("GET") << QByteArray("/rest/v1/reads?select=id,colour") << a << QByteArray() << 400 << "42703";
        QTest::newRow("unknown operator") << QByteArray("GET") << QByteArray("/rest/v1/reads?cursor=like.1") << a << QByteArray() << 400 << "PGRST100";
        QTest::newRow("value of the wrong type") << QByteArray("GET") << QByteArray("/rest/v1/reads?cursor=gt.many") << a << QByteArray() << 400 << "22P02";
        QTest::newRow("unknown table") << QByteArray("GET") << QByteArray("/rest/v1/secrets") << a << QByteArray() << 404 << "PGRST205";
        QTest::newRow("private schema") << QByteArray("GET") << QByteArray("/rest/v1/sync_writers") << a << QByteArray() << 404 << "PGRST205";
        QTest::newRow("token of another backend") << QByteArray("POST") << upsertPath << tokenFor(userA, 3600, "another-backend's-secret") << good
                                                  << 401 << "PGRST301";
        // exp is one second before the fixed now.
        QTest::newRow("expired token") << QByteArray("POST") << upsertPath << tokenFor(userA, -1) << good << 401 << "PGRST303";
        QTest::newRow("not a token") << QByteArray("POST") << upsertPath << QByteArray("garbage") << good << 401 << "PGRST301";
        QByteArray unsigned_ = tokenFor(userA);
        // Overwrites the first four characters of the signature part after the last dot. The
        // header and payload stay intact, so only the signature check can refuse it.
        unsigned_.replace(unsigned_.lastIndexOf('.') + 1, 4, "AAAA");
        QTest::newRow("forged signature") << QByteArray("POST") << upsertPath << unsigned_ << good << 401 << "PGRST301";
        // Without a token, a write fails like the anonymous read in twoUsersOverHttp, with 42501.
        QTest::newRow("no token") << QByteArray("POST") << upsertPath << QByteArray() << good << 401 << "42501";
        QTest::newRow("user_id of someone else") << QByteArray("POST") << upsertPath << a
                                                 << rows({read(9, "new", {{QStringLiteral("user_id"), userB}})}) << 403 << "42501";
        // Row 8 alone would be accepted. The fingerprint check proves the whole batch is refused,
        // row 8 included.
        QTest::newRow("one bad row in a batch") << QByteArray("POST") << upsertPath << a
                                                << rows({read(8, "fine", {{QStringLiteral("user_id"), userA}}), read(9, "new", {{QStringLiteral("user_id"), userB}})})
                                                << 403 << "42501";
        // As in PostgREST, a key missing from one row of a batch is null there, not the default.
        QTest::newRow("a key missing from one row") << QByteArray("POST") << upsertPath << a
                                                    << rows({read(8, "fine"), read(9, "new", {{QStringLiteral("user_id"), userA}})}) << 400 << "23502";
    }

    void badInputsChangeNothing()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, token);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, code);
        // Seeds row 1 first, so there is a row that a wrong answer could alter.
        QCOMPARE(send("POST", upsertPath, tokenFor(userA), rows({read(1, "Ann")}), "resolution=merge-duplicates").status, 201);
        const QByteArray before = fingerprint();
        // Every case sends upsertPrefer, GET rows included.
        const Reply reply = send(method, path, token, body, upsertPrefer);
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.code(), code);
        // Each error body must have all four of PostgREST's error keys; the body is printed on
        // failure.
        for (const char *key : {"code", "message", "details", "hint"})
            QVERIFY2(reply.object().contains(QLatin1String(key)), reply.body.constData());
        QVERIFY(!reply.object().value(QStringLiteral("message")).toString().isEmpty());
        QCOMPARE(fingerprint(), before);
    }

    void callsWithoutTheApiKeyAreRefused()
    {
        // An empty apikey omits the header. Even a valid user token is then refused, as it is with
        // a wrong key.
        QCOMPARE(send("GET", "/rest/v1/reads", tokenFor(userA), {}, {}, {}).status, 401);
        QCOMPARE(send("GET", "/rest/v1/reads", tokenFor(userA), {}, {}, "another-key").status, 401);
    }

    // The backend's users, sessions and token secret live in its database
    // folder: after a restart the same account signs in with the same id,
    // and the session from before still refreshes and reaches its rows.
    void usersAndSessionsOutliveARestart()
    {
        // This test builds its own backend on a LocalDatabase, so it drops the one init made; the
        // per-test database goes unused.
        m_api.reset();
        m_backend.reset();
        // The folder and everything in it are removed when folder leaves scope at the end of the
        // test.
        QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/tarnwick-backend-XXXXXX"));
        // As root the cluster runs as postgres, who must be able to pass through.
        QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
        // The folder name has a space, so the cluster and backend run on such a path.
        const QString directory = folder.path() + QStringLiteral("/local backend");
        QJsonObject session;
        qint64 cursor = 0;
        // Run 0 creates the account, a session and a row. Run 1 opens the same directory again and
        // checks that all three are still there.
        for (int run = 0; run < 2; ++run) {
            LocalDatabase database(directory, PgCluster::Options{false});
            QString error;
            QVERIFY2(database.open(&error), qPrintable(error));
            m_backend = std::make_unique<LocalBackend>(
                LocalBackend::Options{QStringLiteral("public-key"), 3600, [] { return QDateTime::currentDateTimeUtc(); }, database.jwtSecret()});
            database.attach(*m_backend);
            // Only the secret and the public key are given; the other options keep their defaults.
            m_api = std::make_unique<DataApi>(database.connectionString(), DataApi::Options{database.jwtSecret(), QStringLiteral("public-key")});
            QVERIFY2(m_api->open(&error), qPrintable(error));
            m_api->route(m_backend->httpServer());
            QVERIFY(m_backend->listen() != 0);

            if (run == 0) {
                QUrl link;
                // The lambda writes into link by reference, so link holds the sign-in link the
                // backend issues during the otp call below.
                connect(m_backend.get(), &LocalBackend::linkIssued, this, [&](const QUrl &issued) { link = issued; });
                const QByteArray verifier = "a-verifier-long-enough-for-pkce-0123456789abcdef";
                // The challenge is the SHA-256 of the verifier in base64url without padding,
                // matching the "s256" method sent with it.
                const QByteArray challenge = QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                                                 .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
                // No token is sent; create_user true lets the otp call make the account.
                QCOMPARE(send("POST", "/auth/v1/otp?redirect_to=tarnwick%3A%2F%2Flogin-callback", {},
                              body({{QStringLiteral("email"), QStringLiteral("ann@example.com")}, {QStringLiteral("create_user"), true},
                                   {QStringLiteral("code_challenge"), QString::fromLatin1(challenge)},
                                   {QStringLiteral("code_challenge_method"), QStringLiteral("s256")}}))
                             .status,
                         200);
                // The code travels in the issued link's query and must not be empty.
                const QString code = QUrlQuery(link).queryItemValue(QStringLiteral("code"));
                QVERIFY(!code.isEmpty());
                // Trading the code plus the original verifier for a session; the session keeps
                // access_token, refresh_token and user.
                const Reply exchanged = send("POST", "/auth/v1/token?grant_type=pkce", {},
                                             body({{QStringLiteral("auth_code"), code}, {QStringLiteral("code_verifier"), QString::fromLatin1(verifier)}}));
                QCOMPARE(exchanged.status, 200);
                session = exchanged.object();
                const Reply written = send("POST", upsertPath, session.value(QStringLiteral("access_token")).toString().toUtf8(),
                                           rows({read(1, "Ann")}), upsertPrefer);
                QCOMPARE(written.status, 201);
                // Kept for run 1, which must pull the same row with this same cursor.
                cursor = written.array().at(0)[QStringLiteral("cursor")].toInteger();
                // Run 0 stops here. Its backend and data API are replaced when run 1 assigns new
                // ones.
                continue;
            }

            const QString userID = session[QStringLiteral("user")][QStringLiteral("id")].toString();
            // The access token from before the restart still identifies the same user.
            const Reply user = send("GET", "/auth/v1/user", session.value(QStringLiteral("access_token")).toString().toUtf8());
            QCOMPARE(user.status, 200);
            QCOMPARE(user.object().value(QStringLiteral("id")).toString(), userID);
            // The refresh token from run 0 must still be accepted by the restarted backend.
            const Reply refreshed = send("POST", "/auth/v1/token?grant_type=refresh_token", {},
                                         body({{QStringLiteral("refresh_token"), session.value(QStringLiteral("refresh_token"))}}));
            QCOMPARE(refreshed.status, 200);
            QCOMPARE(refreshed.object()[QStringLiteral("user")][QStringLiteral("id")].toString(), userID);
            // The refreshed access token reaches the row written in run 0.
            const Reply pulled = send("GET", "/rest/v1/reads?select=id,cursor",
                                      refreshed.object().value(QStringLiteral("access_token")).toString().toUtf8());
            QCOMPARE(pulled.status, 200);
            QCOMPARE(pulled.array().size(), 1);
            QCOMPARE(pulled.array().at(0)[QStringLiteral("cursor")].toInteger(), cursor);
            // Resets both while this run's LocalDatabase is still in scope.
            m_api.reset();
            m_backend.reset();
        }
    }
};

TARNWICK_TEST_MAIN(TestBackendDataApi)
#include "tst_backend_data_api.moc"
