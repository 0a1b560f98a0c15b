#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Writes the store's files on one thread of its own, so that saving never
// blocks the main thread.
//
// Each file has at most one write in flight and one waiting; a newer change
// replaces the waiting one, so a burst of changes costs at most two writes
// and the last write always holds the newest content. Writes of one file
// happen in the order they were asked for. A write that fails stays queued
// and is tried again at the next request and at flush(), once its failure
// has been reported.
//
// Results (failures, files moved aside) are reported on the thread that owns
// this object, through its event loop or at the latest when flush() returns.
class StoreWriter : public QObject {
    Q_OBJECT

public:
    // Produces a file's bytes on the writer thread, from an immutable
    // snapshot it holds.
    using Encode = std::function<QByteArray()>;
    // Puts bytes at a path; returns the error text, empty on success.
    using Sink = std::function<QString(const QString &path, const QByteArray &bytes)>;

    // The sink defaults to atomicWrite; tests pass their own.
    explicit StoreWriter(Sink sink = {}, QObject *parent = nullptr);
    // Writes everything still queued, then stops the thread.
    ~StoreWriter() override;

    // Queues a write of `path`. `label` names the file in failure reports
    // ("players").
    void write(const QString &path, const QString &label, Encode encode);
    // Runs a task on the writer thread after every write queued before it.
    void run(std::function<void()> task);
    // Before the next write of `path` succeeds, the file there is moved
    // aside to `path` + ".unreadable-" + stamp (plus "-2", "-3"... when that
    // name is taken): it could not be read and must never be overwritten.
    void keepAside(const QString &path, const QString &stamp);
    // Waits until everything queued so far has been tried, tries writes that
    // failed earlier once more, and delivers the reports. Returns false when
    // some file is still not written.
    bool flush();
    // Paths whose last write failed and that still wait for another try.
    QStringList failedPaths() const;

    // Writes bytes atomically: to a temporary file in the same folder,
    // synced to disk, then renamed over the target.
    static QString atomicWrite(const QString &path, const QByteArray &bytes);

Q_SIGNALS:
    // A write failed; `retry` is true when it was a new try of a write that
    // had already failed and been reported.
    void writeFailed(const QString &path, const QString &label, const QString &error, bool retry);
    void movedAside(const QString &path, const QString &aside);
    void writeSucceeded(const QString &path);

private:
    struct Job {
        QString path;
        QString label;
        Encode encode;
        std::function<void()> task;
        bool retry = false;
        // Its failure has reached the listeners. Only then is it tried
        // again, so one attempt is reported once, however the thread and
        // flush() interleave.
        bool reported = false;
    };
    struct Report {
        enum Kind { failed, movedAside, succeeded } kind;
        QString path;
        QString label;
        QString text;
        bool retry = false;
    };

    void loop();
    void execute(Job &job);
    QString moveAside(const QString &path, const QString &stamp, QString *aside);
    void requeueFailedLocked();
    void deliverReports();
    void postReport(Report report);

    Sink m_sink;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    // Queued writes by path (one per path) and tasks, in order.
    QList<Job> m_queue;
    QHash<QString, Job> m_failed;
    QHash<QString, QString> m_keepAside;
    bool m_busy = false;
    bool m_stopping = false;
    QList<Report> m_reports;
    bool m_deliveryPosted = false;
    std::thread m_thread;
};
