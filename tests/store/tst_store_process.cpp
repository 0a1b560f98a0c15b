// A store in a real process, stopped by signals in the middle of its writes.
#include "../../bench/BenchPlayers.h"
#include "TestSupport.h"
#include "model/PlayerJson.h"

#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {
struct Helper {
    QProcess process;

    explicit Helper(const QString &dataDirectory)
    {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(STORE_PROCESS_HELPER), {dataDirectory});
        expect("ready");
    }
    void expect(const QByteArray &line)
    {
        while (!process.canReadLine())
            if (!process.waitForReadyRead(60'000))
                qFatal("the helper did not answer");
        const QByteArray got = process.readLine().trimmed();
        if (got != line)
            qFatal("the helper said %s", got.constData());
    }
    void send(const QByteArray &command) { process.write(command + '\n'); }
    void signal(int number)
    {
        ::kill(pid_t(process.processId()), number);
        if (!process.waitForFinished(60'000))
            qFatal("the helper did not stop");
    }
};

// The names in a players file; none when it is not a complete file.
std::optional<QStringList> namesIn(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    PlayerJson::Reader reader;
    const auto players = reader.players(document.array());
    if (!players)
        return std::nullopt;
    QStringList names;
    for (const Player &p : *players)
        names.append(p.name);
    return names;
}
} // namespace

class TestStoreProcess : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QByteArray m_large; // 100,000 players as the program writes them

    QString playersPath() const { return m_dir.filePath(u"players.json"_s); }

private Q_SLOTS:
    void initTestCase()
    {
        m_large = PlayerJson::compactPlayersFile(BenchPlayers::make({100'000, 0, 0, nullptr, 5000, 11}));
    }

    // Changes made just before SIGTERM reach the file: the program writes
    // what is queued before it exits.
    void changesJustBeforeSigtermAreSaved()
    {
        TestSupport::writeFile(playersPath(), m_large);
        Helper helper(m_dir.path());
        helper.send("import First");
        helper.expect("done");
        helper.send("import Second");
        helper.expect("done");
        helper.signal(SIGTERM);
        QCOMPARE(helper.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(helper.process.exitCode(), 0);
        const auto names = namesIn(TestSupport::readFile(playersPath()));
        QVERIFY(names);
        QCOMPARE(names->size(), 100'002);
        QCOMPARE(names->mid(100'000), (QStringList{u"First"_s, u"Second"_s}));
    }

    // SIGKILL while the 100,000-player file is being written leaves the
    // old file or the new one, never a partial one.
    void killDuringAWriteLeavesAWholeFile()
    {
        for (int round = 0; round < 3; ++round) {
            TestSupport::writeFile(playersPath(), m_large);
            Helper helper(m_dir.path());
            helper.send("import Killed");
            helper.expect("done");
            helper.signal(SIGKILL);
            const QByteArray bytes = TestSupport::readFile(playersPath());
            if (bytes == m_large)
                continue;
            const auto names = namesIn(bytes);
            QVERIFY2(names, "players.json is not a whole file");
            QCOMPARE(names->size(), 100'001);
            QCOMPARE(names->last(), u"Killed"_s);
        }
    }
};

TARNWICK_TEST_MAIN(TestStoreProcess)
#include "tst_store_process.moc"
