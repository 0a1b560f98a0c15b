// The writer thread on its own, with a sink that records what it is given.
#include "TestSupport.h"
#include "store/StoreWriter.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>

#include <mutex>

using namespace Qt::StringLiterals;

namespace {
// Records each write as "path:bytes". While `hold` is set, the first write
// waits for `release` after announcing itself on `started`.
struct RecordingSink {
    std::mutex mutex;
    QStringList writes;
    QSet<QString> failing;
    bool hold = false;
    QSemaphore started;
    QSemaphore release;

    StoreWriter::Sink sink()
    {
        return [this](const QString &path, const QByteArray &bytes) -> QString {
            bool wait = false;
            {
                std::lock_guard lock(mutex);
                wait = std::exchange(hold, false);
            }
            if (wait) {
                started.release();
                release.acquire();
            }
            std::lock_guard lock(mutex);
            if (failing.contains(path))
                return u"disk full"_s;
            writes.append(path + u':' + QString::fromUtf8(bytes));
            return {};
        };
    }
    QStringList taken()
    {
        std::lock_guard lock(mutex);
        return std::exchange(writes, {});
    }
};

StoreWriter::Encode bytes(const char *text)
{
    return [text] { return QByteArray(text); };
}
} // namespace

class TestStoreWriter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // One write in flight and one waiting per file; the waiting one always
    // holds the newest content; files are written in the order asked.
    void burstsCoalesceAndKeepOrder()
    {
        RecordingSink recorder;
        recorder.hold = true;
        StoreWriter writer(recorder.sink());
        writer.write(u"a"_s, u"a"_s, bytes("0"));
        recorder.started.acquire(); // "a:0" is in flight
        writer.write(u"a"_s, u"a"_s, bytes("1"));
        writer.write(u"b"_s, u"b"_s, bytes("x"));
        for (const char *text : {"2", "3", "4", "5"})
            writer.write(u"a"_s, u"a"_s, bytes(text));
        writer.run([&recorder] {
            std::lock_guard lock(recorder.mutex);
            recorder.writes.append(u"task"_s);
        });
        writer.write(u"b"_s, u"b"_s, bytes("y"));
        recorder.release.release();
        QVERIFY(writer.flush());
        QCOMPARE(recorder.taken(), (QStringList{u"a:0"_s, u"a:5"_s, u"b:y"_s, u"task"_s}));
    }

    void encodingRunsOnTheWriterThread()
    {
        RecordingSink recorder;
        StoreWriter writer(recorder.sink());
        QThread *encodingThread = nullptr;
        writer.write(u"a"_s, u"a"_s, [&encodingThread] {
            encodingThread = QThread::currentThread();
            return QByteArray("1");
        });
        QVERIFY(writer.flush());
        QVERIFY(encodingThread);
        QVERIFY(encodingThread != QThread::currentThread());
    }

    // A failed write is reported once and kept; it is tried again at the
    // next request of any file and at flush(), and a success clears it.
    void failedWriteIsRetriedUntilItSucceeds()
    {
        RecordingSink recorder;
        recorder.failing.insert(u"a"_s);
        StoreWriter writer(recorder.sink());
        QSignalSpy failed(&writer, &StoreWriter::writeFailed);
        writer.write(u"a"_s, u"players"_s, bytes("1"));
        QVERIFY(!writer.flush());
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().at(1).toString(), u"players"_s);
        QCOMPARE(failed.first().at(2).toString(), u"disk full"_s);
        QCOMPARE(failed.first().at(3).toBool(), false);
        QCOMPARE(writer.failedPaths(), QStringList{u"a"_s});

        // Another file's change tries it again; still failing, it is
        // reported as a retry.
        writer.write(u"b"_s, u"b"_s, bytes("x"));
        QVERIFY(!writer.flush());
        QCOMPARE(recorder.taken(), QStringList{u"b:x"_s});
        QCOMPARE(failed.size(), 2);
        QVERIFY(failed.last().at(3).toBool());

        {
            std::lock_guard lock(recorder.mutex);
            recorder.failing.clear();
        }
        QVERIFY(writer.flush());
        QCOMPARE(recorder.taken(), QStringList{u"a:1"_s});
        QVERIFY(writer.failedPaths().isEmpty());

        // A newer change replaces a failed one: only the newest is written.
        {
            std::lock_guard lock(recorder.mutex);
            recorder.failing.insert(u"a"_s);
        }
        writer.write(u"a"_s, u"players"_s, bytes("2"));
        QVERIFY(!writer.flush());
        {
            std::lock_guard lock(recorder.mutex);
            recorder.failing.clear();
        }
        writer.write(u"a"_s, u"players"_s, bytes("3"));
        QVERIFY(writer.flush());
        QCOMPARE(recorder.taken(), QStringList{u"a:3"_s});
    }

    // Reports reach the owner's thread through its event loop too, without
    // a flush.
    void reportsArriveThroughTheEventLoop()
    {
        RecordingSink recorder;
        recorder.failing.insert(u"a"_s);
        StoreWriter writer(recorder.sink());
        QSignalSpy failed(&writer, &StoreWriter::writeFailed);
        writer.write(u"a"_s, u"a"_s, bytes("1"));
        QVERIFY(failed.wait(10'000));
    }

    // The destructor writes what is still queued.
    void destructionWritesWhatIsQueued()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"f.json"_s);
        {
            StoreWriter writer;
            writer.write(path, u"f"_s, bytes("[1]"));
        }
        QCOMPARE(TestSupport::readFile(path), QByteArray("[1]"));
    }
};

TARNWICK_TEST_MAIN(TestStoreWriter)
#include "tst_store_writer.moc"
