// Runs the real program's export mode, as backup scripts do.
#include "FullFolder.h"
#include "StoreFixture.h"
#include "services/Analytics.h"

#include <QCryptographicHash>
#include <QLockFile>
#include <QProcess>
#include <QDeadlineTimer>
#include <QTcpServer>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>

using namespace Qt::StringLiterals;

class TestExportCommand : public QObject {
    Q_OBJECT

private:
    struct Run {
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
    };

    static Run run(const QStringList &arguments, const QMap<QString, QString> &variables = {},
                   std::function<void()> childSetup = {})
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // No display of any kind: the export must not need one.
        env.remove(u"QT_QPA_PLATFORM"_s);
        env.remove(u"DISPLAY"_s);
        env.remove(u"WAYLAND_DISPLAY"_s);
        env.insert(u"TARNWICK_VERSION"_s, u"7.8.9"_s);
        for (auto it = variables.cbegin(); it != variables.cend(); ++it)
            env.insert(it.key(), it.value());
        process.setProcessEnvironment(env);
        if (childSetup)
            process.setChildProcessModifier(childSetup);
        process.start(QStringLiteral(TARNWICK_BINARY), arguments);
        if (!process.waitForFinished(60'000))
            qFatal("tarnwick did not finish");
        Run result;
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }

private Q_SLOTS:
    void writesTheExport();
    void unwritableFileFails();
    void unreadableStoreIsNotExported();
    void missingFileNameIsAnError();
    void exportToStandardOutput();
    void exportIntoAFifo();
    void exportIntoADeviceWritesInPlace();
    void exportOntoAFolderIsRefused();
    void secondHeadlessRunIsRefused();
    void staleLockIsTakenOver();
    void exportOverOwnFilesIsRefused_data();
    void exportOverOwnFilesIsRefused();
    void symlinkLoopIsRefused();
    void fifoWithoutReaderTimesOut();
    void closedPipeFails();
    void lockFailureSaysWhy_data();
    void lockFailureSaysWhy();
    void exportChangesNothingInTheFolder();
    void missingDataFolderFails_data();
    void missingDataFolderFails();
    void settingsMissingAKeyExportAsTheWindowShows();
};

void TestExportCommand::writesTheExport()
{
    StoreFixture f;
    Player a = makePlayer(u"Alpha#1"_s, {u"NLHE Ring|1"_s}, f.time);
    a.note = u"3-bets light"_s;
    f.openWith({a, makePlayer(u"Beta"_s, {}, f.time)});
    f.store.reset();
    const QString target = f.dir.filePath(u"backup.json"_s);

    const Run r = run({u"--export"_s, target, u"--data-dir"_s, f.dir.path()});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QVERIFY2(r.err.isEmpty(), r.err.constData());
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(TestSupport::readFile(target), &parseError);
    QCOMPARE(parseError.error, QJsonParseError::NoError);
    const QJsonObject root = doc.object();
    QCOMPARE(root[u"schemaVersion"_s].toInt(), 1);
    QCOMPARE(root[u"appVersion"_s].toString(), u"7.8.9"_s);
    const QJsonArray players = root[u"players"_s].toArray();
    QCOMPARE(players.size(), 2);
    QCOMPARE(players.at(0)[u"note"_s].toString(), u"3-bets light"_s);
    QCOMPARE(players.at(0)[u"createdAt"_s].toString(), u"2025-01-31T14:02:11Z"_s);
    QCOMPARE(root[u"settings"_s][u"phraseTagCatalog"_s].toArray().size(), 5);
    // The data folder is only read.
    QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files), (QStringList{u"backup.json"_s, u"players.json"_s}));
}

void TestExportCommand::unwritableFileFails()
{
    StoreFixture f;
    const QString target = f.dir.filePath(u"no/such/folder/backup.json"_s);
    const Run r = run({u"--data-dir"_s, f.dir.path(), u"--export"_s, target});
    QVERIFY(r.exitCode != 0);
    QVERIFY2(r.err.startsWith("Export failed: "), r.err.constData());
    QVERIFY(r.err.contains(target.toLocal8Bit()));
    QVERIFY(!QFile::exists(target));
}

void TestExportCommand::unreadableStoreIsNotExported()
{
    StoreFixture f;
    TestSupport::writeFile(f.playersPath(), "[{\"broken\": ");
    const QString target = f.dir.filePath(u"backup.json"_s);
    const Run r = run({u"--export"_s, target, u"--data-dir"_s, f.dir.path()});
    QVERIFY(r.exitCode != 0);
    QVERIFY2(r.err.contains("players.json"), r.err.constData());
    QVERIFY(r.out.startsWith("Failed to load players: "));
    QVERIFY(!QFile::exists(target));
    // The unreadable file is left as it was.
    QCOMPARE(TestSupport::readFile(f.playersPath()), QByteArray("[{\"broken\": "));
}

void TestExportCommand::missingFileNameIsAnError()
{
    const Run r = run({u"--export"_s});
    QVERIFY(r.exitCode != 0);
    QVERIFY(!r.err.isEmpty());
}

namespace {
// A store of two players, closed again so that only the files remain.
void writeTwoPlayers(StoreFixture &f)
{
    Player a = makePlayer(u"Alpha#1"_s, {u"NLHE Ring|1"_s}, f.time);
    a.note = u"3-bets light"_s;
    f.openWith({a, makePlayer(u"Beta"_s, {}, f.time)});
    f.store.reset();
}

int exportedPlayers(const QByteArray &bytes)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return -1;
    return int(doc.object()[u"players"_s].toArray().size());
}

// A port nothing listens on.
quint16 unusedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

// tarnwick --headless on a folder, running until stopped.
struct HeadlessRun {
    QProcess process;
    QByteArray err;

    explicit HeadlessRun(const QString &dataDirectory)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(u"DISPLAY"_s);
        env.remove(u"WAYLAND_DISPLAY"_s);
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(TARNWICK_BINARY),
                      {u"--headless"_s, u"--no-launch"_s, u"--port"_s, QString::number(unusedPort()), u"--data-dir"_s,
                       dataDirectory});
    }
    // Waits for the line that says it reads the client; false when it ended.
    bool waitUntilReading()
    {
        QDeadlineTimer deadline(60'000);
        while (!err.contains("Headless: reading")) {
            if (process.state() == QProcess::NotRunning || deadline.hasExpired())
                return false;
            process.waitForReadyRead(1000);
            err += process.readAllStandardError();
        }
        return true;
    }
    ~HeadlessRun()
    {
        if (process.state() != QProcess::NotRunning) {
            ::kill(pid_t(process.processId()), SIGTERM);
            process.waitForFinished(30'000);
        }
    }
};
} // namespace

// With "-", stdout carries the export alone; log lines go to stderr.
void TestExportCommand::exportToStandardOutput()
{
    StoreFixture f;
    // A duplicate to merge makes the store log a line while it loads.
    const QList<Player> players{makePlayer(u"Alpha#1"_s, {u"NLHE Ring|1"_s}, f.time), makePlayer(u"Beta"_s, {}, f.time),
                                makePlayer(u"Alpha2#1"_s, {}, f.time.addSecs(60))};
    TestSupport::writeFile(f.playersPath(),
                           QJsonDocument(PlayerJson::toJson(players, PlayerJson::DateForm::referenceSeconds)).toJson());
    const QByteArray before = TestSupport::readFile(f.playersPath());
    const Run r = run({u"--export"_s, u"-"_s, u"--data-dir"_s, f.dir.path()});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QCOMPARE(exportedPlayers(r.out), 2);
    QVERIFY(r.out.startsWith("{\n"));
    QVERIFY2(r.err.contains("Merge [playerId]"), r.err.constData());
    QVERIFY(!QFile::exists(f.dir.filePath(u"-"_s)));
    // The merge is not written back: an export only reads the folder.
    QCOMPARE(TestSupport::readFile(f.playersPath()), before);
}

// A FIFO is written in place; renaming a file over it would replace it.
void TestExportCommand::exportIntoAFifo()
{
    StoreFixture f;
    writeTwoPlayers(f);
    const QString fifo = f.dir.filePath(u"backup.fifo"_s);
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QByteArray received;
    std::thread reader([&] {
        QFile file(fifo);
        if (file.open(QIODevice::ReadOnly))
            received = file.readAll();
    });
    const Run r = run({u"--export"_s, fifo, u"--data-dir"_s, f.dir.path()});
    {
        // Releases the reader should the export never have opened the FIFO.
        // Non-blocking: when the reader is already done, a blocking open for
        // writing would wait for a reader that never comes.
        const int release = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (release >= 0)
            ::close(release);
    }
    reader.join();
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QCOMPARE(exportedPlayers(received), 2);
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(fifo).constData(), &info), 0);
    QVERIFY(S_ISFIFO(info.st_mode));
}

// A character device is written in place. A full one fails with a clear
// error, and the node stays what it was.
void TestExportCommand::exportIntoADeviceWritesInPlace()
{
    StoreFixture f;
    writeTwoPlayers(f);
    // Nodes of their own, so that a fault never replaces the machine's.
    const QString null = f.dir.filePath(u"null"_s);
    const QString full = f.dir.filePath(u"full"_s);
    if (::mknod(QFile::encodeName(null).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0
        || ::mknod(QFile::encodeName(full).constData(), S_IFCHR | 0666, makedev(1, 7)) != 0)
        QSKIP("creating device nodes needs root");

    Run r = run({u"--export"_s, null, u"--data-dir"_s, f.dir.path()});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    r = run({u"--export"_s, full, u"--data-dir"_s, f.dir.path()});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.startsWith("Export failed: "), r.err.constData());
    QVERIFY(r.err.contains(full.toLocal8Bit()));
    for (const QString &node : {null, full}) {
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(node).constData(), &info), 0);
        QVERIFY2(S_ISCHR(info.st_mode), qPrintable(node));
    }
}

void TestExportCommand::exportOntoAFolderIsRefused()
{
    StoreFixture f;
    writeTwoPlayers(f);
    const QString folder = f.dir.filePath(u"backups"_s);
    QVERIFY(QDir().mkpath(folder + u"/inside"_s));
    const Run r = run({u"--export"_s, folder, u"--data-dir"_s, f.dir.path()});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.startsWith("Export failed: "), r.err.constData());
    QVERIFY2(r.err.contains("folder"), r.err.constData());
    QVERIFY(QFileInfo(folder + u"/inside"_s).isDir());
}

// One program per data folder: a second headless run is refused at once;
// an export beside the running program reads the files and writes nothing.
void TestExportCommand::secondHeadlessRunIsRefused()
{
    StoreFixture f;
    writeTwoPlayers(f);
    HeadlessRun first(f.dir.path());
    QVERIFY2(first.waitUntilReading(), first.err.constData());

    HeadlessRun second(f.dir.path());
    QVERIFY(second.process.waitForFinished(60'000));
    QCOMPARE(second.process.exitCode(), 1);
    const QByteArray err = second.process.readAllStandardError();
    QVERIFY2(err.contains("in use by another Tarnwick"), err.constData());
    QVERIFY(second.process.readAllStandardOutput().isEmpty());

    const QByteArray before = TestSupport::readFile(f.playersPath());
    const QString target = f.dir.filePath(u"backup.json"_s);
    const Run r = run({u"--export"_s, target, u"--data-dir"_s, f.dir.path()});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QCOMPARE(exportedPlayers(TestSupport::readFile(target)), 2);
    QCOMPARE(TestSupport::readFile(f.playersPath()), before);
}

// A lock whose holder is gone (the program crashed) is taken over.
void TestExportCommand::staleLockIsTakenOver()
{
    StoreFixture f;
    writeTwoPlayers(f);
    // A process that has ended: its ID is no longer in use.
    QProcess ended;
    ended.start(u"sleep"_s, {u"0"_s});
    QVERIFY(ended.waitForStarted());
    const qint64 deadPid = ended.processId();
    QVERIFY(ended.waitForFinished());
    TestSupport::writeFile(f.dir.filePath(u".tarnwick.lock"_s),
                           QByteArray::number(deadPid) + "\ntarnwick\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    HeadlessRun run(f.dir.path());
    QVERIFY2(run.waitUntilReading(), run.err.constData());
}


namespace {
QString link(const QString &target, const QString &path)
{
    return QFile::link(target, path) ? QString() : u"could not link "_s + path;
}

// Names and contents of every file in a folder, to see that nothing changed.
QMap<QString, QByteArray> folderContents(const QString &path)
{
    QMap<QString, QByteArray> contents;
    const QDir dir(path);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        contents.insert(name, QCryptographicHash::hash(TestSupport::readFile(dir.filePath(name)), QCryptographicHash::Sha256)
                                  + QByteArray::number(QFileInfo(dir.filePath(name)).lastModified().toMSecsSinceEpoch()));
    return contents;
}
} // namespace

// The export never replaces the files it was made from, however the path
// reaches them.
void TestExportCommand::exportOverOwnFilesIsRefused_data()
{
    QTest::addColumn<QString>("target"); // in the fixture's folder, "DATA" being the data folder
    QTest::addColumn<QString>("symlink"); // "path -> target" made first, or empty
    QTest::newRow("players.json") << u"DATA/players.json"_s << QString();
    QTest::newRow("settings.json") << u"DATA/settings.json"_s << QString();
    QTest::newRow("the lock file") << u"DATA/.tarnwick.lock"_s << QString();
    QTest::newRow("a link to players.json") << u"backup.json"_s << u"backup.json -> DATA/players.json"_s;
    QTest::newRow("through a linked folder") << u"alias/players.json"_s << u"alias -> DATA"_s;
    QTest::newRow("a dot in the path") << u"DATA/./players.json"_s << QString();
}

void TestExportCommand::exportOverOwnFilesIsRefused()
{
    QFETCH(QString, target);
    QFETCH(QString, symlink);
    QTemporaryDir root;
    const QString data = root.filePath(u"DATA"_s);
    QVERIFY(QDir().mkpath(data));
    QDateTime time(QDate(2025, 1, 31), QTime(14, 2, 11), QTimeZone::utc());
    TestSupport::writeFile(QDir(data).filePath(u"players.json"_s),
                           QJsonDocument(PlayerJson::toJson(QList<Player>{makePlayer(u"Alpha"_s, {}, time)},
                                                            PlayerJson::DateForm::referenceSeconds))
                               .toJson());
    TestSupport::writeFile(QDir(data).filePath(u"settings.json"_s),
                           R"({"phraseTagCatalog":["mine"],"enabledFlagColors":["red"]})");
    TestSupport::writeFile(QDir(data).filePath(u".tarnwick.lock"_s), "");
    if (!symlink.isEmpty()) {
        const QStringList parts = symlink.split(u" -> "_s);
        const QString why = link(root.filePath(parts.at(1)), root.filePath(parts.at(0)));
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }
    const auto before = folderContents(data);

    const Run r = run({u"--export"_s, root.filePath(target), u"--data-dir"_s, data});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.startsWith("Export failed: ") && r.err.contains("own"), r.err.constData());
    QCOMPARE(folderContents(data), before);
    if (!symlink.isEmpty())
        QVERIFY(QFileInfo(root.filePath(symlink.split(u" -> "_s).at(0))).isSymLink());
}

// Links that lead round in a circle are refused and stay links.
void TestExportCommand::symlinkLoopIsRefused()
{
    StoreFixture f;
    writeTwoPlayers(f);
    const QString a = f.dir.filePath(u"a.json"_s);
    const QString b = f.dir.filePath(u"b.json"_s);
    QVERIFY(QFile::link(b, a));
    QVERIFY(QFile::link(a, b));
    const Run r = run({u"--export"_s, a, u"--data-dir"_s, f.dir.path()});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.startsWith("Export failed: ") && r.err.contains("loop"), r.err.constData());
    QVERIFY(QFileInfo(a).isSymLink());
    QVERIFY(QFileInfo(b).isSymLink());
}

// A FIFO no program reads from: the export gives up after its wait instead of
// blocking for ever; the FIFO stays.
void TestExportCommand::fifoWithoutReaderTimesOut()
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(u"backup.fifo"_s);
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString error = ExportJob::write(fifo, QByteArray("{}"), std::chrono::milliseconds(100));
    QVERIFY2(error.contains(u"FIFO"_s), qPrintable(error));
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(fifo).constData(), &info), 0);
    QVERIFY(S_ISFIFO(info.st_mode));
}

// "--export -" into a pipe whose reader is gone: status 1 and the reason,
// not death by SIGPIPE.
void TestExportCommand::closedPipeFails()
{
    StoreFixture f;
    writeTwoPlayers(f);
    const Run r = run({u"--export"_s, u"-"_s, u"--data-dir"_s, f.dir.path()}, {}, [] {
        // As in a shell pipeline whose reader has quit: stdout is a pipe
        // with no read end, and SIGPIPE has its default action.
        int ends[2];
        if (::pipe(ends) != 0)
            ::_exit(127);
        ::close(ends[0]);
        ::dup2(ends[1], STDOUT_FILENO);
        ::close(ends[1]);
        std::signal(SIGPIPE, SIG_DFL);
    });
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.startsWith("Export failed: "), r.err.constData());
    QVERIFY2(r.err.contains(std::strerror(EPIPE)), r.err.constData());
}

// A data folder that cannot be locked: the message says why.
void TestExportCommand::lockFailureSaysWhy_data()
{
    QTest::addColumn<FullFolder::Kind>("kind");
    QTest::newRow("full tmpfs") << FullFolder::Kind::tmpfs;
    QTest::newRow("read-only tmpfs") << FullFolder::Kind::readOnlyTmpfs;
    QTest::newRow("file size limit") << FullFolder::Kind::fileSizeLimit;
}

void TestExportCommand::lockFailureSaysWhy()
{
    QFETCH(FullFolder::Kind, kind);
    FullFolder folder(kind);
    if (const QString why = folder.setUp(); !why.isEmpty())
        QSKIP(qPrintable(why));
    const QString data = folder.filePath(u"data"_s);
    if (kind != FullFolder::Kind::readOnlyTmpfs)
        QVERIFY(QDir().mkpath(data));
    folder.fill();
    HeadlessRun headless(data);
    const bool finished = headless.process.waitForFinished(60'000);
    folder.makeRoom();
    QVERIFY(finished);
    QCOMPARE(headless.process.exitCode(), 1);
    const QByteArray err = headless.process.readAllStandardError();
    QVERIFY2(err.contains("Could not lock the data folder") && err.contains(folder.reason().toLocal8Bit()),
             err.constData());
}

// The export only reads, also with analytics and crash reports configured
// and consented to, beside a program that owns the folder: no launch is
// counted, no queue rewritten, no crash report sent or discarded.
void TestExportCommand::exportChangesNothingInTheFolder()
{
    StoreFixture f;
    writeTwoPlayers(f);
    TestSupport::writeFile(f.dir.filePath(u"analytics-queue.json"_s),
                           R"([{"appID":"app","type":"Old.Signal","payload":{}}])");
    TestSupport::writeFile(f.dir.filePath(u"crash-report.txt"_s), "a crash report waiting to be sent\n");
    TestSupport::setSetting(QLatin1String(Analytics::consentAnalyticsKey), true);
    QLockFile owner(f.dir.filePath(u".tarnwick.lock"_s));
    QVERIFY(owner.tryLock(0));
    const auto before = folderContents(f.dir.path());

    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(u"backup.json"_s);
    const Run r = run({u"--export"_s, target, u"--data-dir"_s, f.dir.path()},
                      {{u"TARNWICK_ANALYTICS_APP_ID"_s, u"app"_s},
                       {u"TARNWICK_ANALYTICS_URL"_s, u"http://127.0.0.1:%1/"_s.arg(unusedPort())}});
    TestSupport::setSetting(QLatin1String(Analytics::consentAnalyticsKey), false);
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QCOMPARE(folderContents(f.dir.path()), before);
}

// A data folder that is not there is an error, not an empty export; the
// folder is not created.
void TestExportCommand::missingDataFolderFails_data()
{
    QTest::addColumn<bool>("aFile");
    QTest::newRow("missing") << false;
    QTest::newRow("a file") << true;
}

void TestExportCommand::missingDataFolderFails()
{
    QFETCH(bool, aFile);
    QTemporaryDir root;
    const QString data = root.filePath(u"Tarnwcik"_s);
    if (aFile)
        TestSupport::writeFile(data, "not a folder");
    const QString target = root.filePath(u"backup.json"_s);
    const Run r = run({u"--export"_s, target, u"--data-dir"_s, data});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.startsWith("Export failed: the data folder ") && r.err.contains(data.toLocal8Bit()),
             r.err.constData());
    QCOMPARE(QFileInfo(data).isDir(), false);
    QVERIFY(!QFile::exists(target));
}

// A settings file that lacks a key: the window shows the default catalogs,
// and the export holds the same.
void TestExportCommand::settingsMissingAKeyExportAsTheWindowShows()
{
    StoreFixture f;
    writeTwoPlayers(f);
    const QByteArray settings = R"({"phraseTagCatalog":["mine"]})";
    TestSupport::writeFile(f.dir.filePath(u"settings.json"_s), settings);
    const QString target = f.dir.filePath(u"backup.json"_s);
    const Run r = run({u"--export"_s, target, u"--data-dir"_s, f.dir.path()});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    const QJsonObject exported = QJsonDocument::fromJson(TestSupport::readFile(target)).object();
    QCOMPARE(exported[u"players"_s].toArray().size(), 2);

    const PlayerStore window(f.dir.path(), systemClock(), nullptr, PlayerStore::Access::readOnly);
    QJsonObject shown = window.settingsSnapshot().toJson();
    QJsonObject written = exported[u"settings"_s].toObject();
    // Flag colours are in no particular order.
    for (QJsonObject *object : {&shown, &written}) {
        QStringList colors;
        for (const QJsonValue &color : object->value(u"enabledFlagColors"_s).toArray())
            colors.append(color.toString());
        colors.sort();
        object->insert(u"enabledFlagColors"_s, QJsonArray::fromStringList(colors));
    }
    QCOMPARE(written, shown);
    QCOMPARE(TestSupport::readFile(f.dir.filePath(u"settings.json"_s)), settings);
}

TARNWICK_TEST_MAIN(TestExportCommand)
#include "tst_export_command.moc"
