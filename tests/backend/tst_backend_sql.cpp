// The backend's schema on a real PostgreSQL 15: the policy tests (pgTAP),
// the catalog check, and what two writers at once must never break: a pull
// that misses a late commit, or a write that loses another computer's field.
#include "BackendTestSupport.h"
#include "LocalDatabase.h"
#include "TestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {
const QByteArray userA = "aaaaaaaa-0000-4000-8000-000000000001";

// A connection acting as the data API does for a user: role authenticated,
// the user's claims for the session.
std::unique_ptr<PgConnection> asUser(TestCluster &cluster, const QByteArray &database, const QByteArray &user)
{
    auto connection = std::make_unique<PgConnection>(cluster.cluster().connectionString(database));
    const PgResult result = connection->exec("select set_config('role', 'authenticated', false), "
                                             "set_config('request.jwt.claims', $1, false)",
                                             {R"({"role":"authenticated","sub":")" + user + "\"}"});
    if (!result.ok())
        qWarning() << result.message();
    return connection;
}

// What a computer's pull returns past a cursor: (id, cursor) in cursor order.
QList<std::pair<QByteArray, qint64>> pull(PgConnection &connection, qint64 after)
{
    QList<std::pair<QByteArray, qint64>> rows;
    const PgResult result = connection.exec("select id, cursor from pull_reads($1, 1000)", {QByteArray::number(after)});
    for (int row = 0; row < result.rows(); ++row)
        rows.append({result.value(row, 0), result.value(row, 1).toLongLong()});
    return rows;
}

QByteArray upsert(const QByteArray &id, const QByteArray &record, const QByteArray &baseCursor)
{
    return "insert into reads (id, record, device, base_cursor) values ('" + id + "', '" + record + "', 'test', " + baseCursor
           + ") on conflict (user_id, id) do update set record = excluded.record, device = excluded.device, "
             "base_cursor = excluded.base_cursor";
}
} // namespace

class TestBackendSql : public QObject {
    Q_OBJECT

    TestCluster m_cluster;

    // True once the connection's statement finished or waits for a lock.
    bool finishedOrWaiting(PgConnection &connection, int pid)
    {
        if (connection.finished())
            return true;
        PgConnection observer(m_cluster.cluster().connectionString());
        return observer.exec("select 1 from pg_stat_activity where pid = $1 and wait_event_type = 'Lock'", {QByteArray::number(pid)}).rows() == 1;
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString error = m_cluster.start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void sqlTests_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("policies with two users") << QStringLiteral("policies.sql");
        QTest::newRow("catalog check") << QStringLiteral("catalog.sql");
    }

    void sqlTests()
    {
        QFETCH(QString, file);
        const TestCluster::PsqlRun run = m_cluster.psql(m_cluster.newDatabase(), QStringLiteral(TARNWICK_BACKEND_SQL_TESTS "/") + file);
        QVERIFY2(run.exitCode == 0 && !run.output.contains(QLatin1String("not ok")), qPrintable(run.output));
        QVERIFY2(run.output.contains(QLatin1String("\nok ")), qPrintable(run.output));
    }

    // The catalog check is only worth having if a careless table fails it.
    void catalogCheckRefusesCarelessTables_data()
    {
        QTest::addColumn<QByteArray>("sql");
        QTest::addColumn<QString>("failure");
        QTest::newRow("no row-level security") << QByteArray("create table public.notes (user_id uuid)") << QStringLiteral("enabled and forced");
        QTest::newRow("enabled, not forced") << QByteArray("create table public.notes (user_id uuid); "
                                                           "alter table public.notes enable row level security; "
                                                           "create policy p on public.notes for select using (user_id = (select auth.uid()))")
                                             << QStringLiteral("enabled and forced");
        QTest::newRow("no policies") << QByteArray("create table public.notes (user_id uuid); "
                                                   "alter table public.notes enable row level security; "
                                                   "alter table public.notes force row level security; "
                                                   "revoke all on public.notes from anon")
                                     << QStringLiteral("has policies");
        QTest::newRow("auth.uid() per row") << QByteArray("create policy p on public.reads for select using (user_id = auth.uid())")
                                            << QStringLiteral("once per statement");
        QTest::newRow("owner's rights function") << QByteArray("create function public.f() returns int language sql security definer as 'select 1'")
                                                 << QStringLiteral("owner's rights");
        QTest::newRow("view without security_invoker") << QByteArray("create view public.v as select * from public.reads")
                                                       << QStringLiteral("caller's rights");
    }

    void catalogCheckRefusesCarelessTables()
    {
        QFETCH(QByteArray, sql);
        QFETCH(QString, failure);
        const QByteArray database = m_cluster.newDatabase();
        PgConnection admin(m_cluster.cluster().connectionString(database));
        QVERIFY2(admin.execScript(sql).ok(), admin.errorMessage().constData());
        const TestCluster::PsqlRun run = m_cluster.psql(database, QStringLiteral(TARNWICK_BACKEND_SQL_TESTS "/catalog.sql"));
        QVERIFY(run.exitCode != 0);
        QVERIFY2(run.output.contains(QLatin1String("not ok")) && run.output.contains(failure), qPrintable(run.output));
    }

    // T1 writes first and commits last; T2 writes and commits meanwhile.
    // A computer pulling between the two commits must still get T1's row.
    void lateCommitReachesEveryPull()
    {
        const QByteArray database = m_cluster.newDatabase();
        auto first = asUser(m_cluster, database, userA);
        auto second = asUser(m_cluster, database, userA);
        auto reader = asUser(m_cluster, database, userA);
        // The user has written before (the first writes of a user meet anyway).
        QVERIFY(reader->exec(upsert("10000000-0000-4000-8000-000000000000", R"({"name":"before"})", "null")).ok());

        QVERIFY(first->exec("begin").ok());
        const PgResult firstWrite = first->exec(upsert("10000000-0000-4000-8000-000000000001", R"({"name":"late"})", "null"));
        QVERIFY2(firstWrite.ok(), firstWrite.message().constData());
        QVERIFY(second->send("begin; " + upsert("10000000-0000-4000-8000-000000000002", R"({"name":"early"})", "null") + "; commit;"));
        // The second writer has committed, or waits for the first one.
        QTRY_VERIFY(finishedOrWaiting(*second, PQbackendPidOf(*second)));

        QSet<QByteArray> seen;
        qint64 last = 0;
        auto pullAll = [&] {
            for (const auto &[id, cursor] : pull(*reader, last)) {
                QVERIFY2(cursor > last, "cursors grow");
                seen.insert(id);
                last = cursor;
            }
        };
        pullAll();
        QVERIFY(first->exec("commit").ok());
        QTRY_VERIFY(second->finished());
        const PgResult secondResult = second->take();
        QVERIFY2(secondResult.ok(), secondResult.message().constData());
        pullAll();
        QCOMPARE(seen, (QSet<QByteArray>{"10000000-0000-4000-8000-000000000000", "10000000-0000-4000-8000-000000000001",
                                         "10000000-0000-4000-8000-000000000002"}));
    }

    // Two computers change different fields of one record at the same
    // moment, both based on the same pull: the second write is refused (the
    // row changed), the computer pulls, merges and writes again; both
    // fields survive.
    void concurrentWritesOfDifferentFieldsKeepBoth()
    {
        const QByteArray database = m_cluster.newDatabase();
        auto laptop = asUser(m_cluster, database, userA);
        auto desktop = asUser(m_cluster, database, userA);
        const QByteArray id = "10000000-0000-4000-8000-000000000007";
        QVERIFY(laptop->exec(upsert(id, R"({"name":"Ann","note":""})", "null")).ok());
        const QByteArray pulled = laptop->exec("select cursor from reads where id = '" + id + "'").value(0, 0);

        QVERIFY(laptop->exec("begin").ok());
        QVERIFY(laptop->exec(upsert(id, R"({"name":"Ann","note":"tight"})", pulled)).ok());
        QVERIFY(desktop->send("begin; " + upsert(id, R"({"name":"Annie","note":""})", pulled) + "; commit;"));
        QTRY_VERIFY(finishedOrWaiting(*desktop, PQbackendPidOf(*desktop)));
        QVERIFY(laptop->exec("commit").ok());
        QTRY_VERIFY(desktop->finished());
        const PgResult refused = desktop->take();
        QCOMPARE(refused.sqlState(), QByteArray("PT409"));
        desktop->exec("rollback");

        // The desktop pulls the row, keeps its own change of the name, and writes again.
        const PgResult current = desktop->exec("select record, cursor from reads where id = '" + id + "'");
        QJsonObject merged = QJsonDocument::fromJson(current.value(0, 0)).object();
        merged.insert(QStringLiteral("name"), QStringLiteral("Annie"));
        const PgResult again = desktop->exec(upsert(id, QJsonDocument(merged).toJson(QJsonDocument::Compact), current.value(0, 1)));
        QVERIFY2(again.ok(), again.message().constData());
        const QJsonObject stored = QJsonDocument::fromJson(laptop->exec("select record from reads where id = '" + id + "'").value(0, 0)).object();
        QCOMPARE(stored.value(QStringLiteral("name")).toString(), QStringLiteral("Annie"));
        QCOMPARE(stored.value(QStringLiteral("note")).toString(), QStringLiteral("tight"));
    }

    // The migrations run again on a database that has them, unchanged.
    void schemaIsAppliedOnce()
    {
        PgConnection connection(m_cluster.cluster().connectionString(m_cluster.newDatabase()));
        const QString error = PgCluster::applySchema(connection, LocalDatabase::bootstrapFile(), LocalDatabase::migrationsDirectory());
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(connection.exec("select count(*) from auth.schema_migrations").value(0, 0),
                 QByteArray::number(QDir(LocalDatabase::migrationsDirectory()).entryList({QStringLiteral("*.sql")}).size()));
    }

private:
    static int PQbackendPidOf(PgConnection &connection);
};

#include <libpq-fe.h>

int TestBackendSql::PQbackendPidOf(PgConnection &connection)
{
    return PQbackendPID(connection.handle());
}

TARNWICK_TEST_MAIN(TestBackendSql)
#include "tst_backend_sql.moc"
