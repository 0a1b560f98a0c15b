/*
 * Runs every write and task on one thread. write coalesces requests by path and run appends tasks.
 * loop takes jobs one at a time, and execute moves a kept file aside, encodes, writes through the
 * sink, and keeps a failed job in m_failed. Reports collect in m_reports and reach listeners
 * through one queued deliverReports or through flush. A failed job returns to the queue only after
 * its failure has been delivered, or on shutdown.
 */
#include "StoreWriter.h"

#include "common/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>

// m_thread is declared last, so it starts only after the sink, mutex, conditions and queue exist.
StoreWriter::StoreWriter(Sink sink, QObject *parent)
    : QObject(parent)
    , m_sink(sink ? std::move(sink) : Sink(&StoreWriter::atomicWrite))
    , m_thread([this] { loop(); })
{
}

StoreWriter::~StoreWriter()
{
    // Reports are not delivered from here: whoever listens may be half
    // destroyed. The owner calls flush() first when it wants them.
    {
        std::unique_lock lock(m_mutex);
        m_stopping = true;
        // With m_stopping set, every failed job is requeued whether reported or not, so loop tries
        // it once more before it exits.
        requeueFailedLocked();
    }
    m_wake.notify_all();
    m_thread.join();
}

QString StoreWriter::atomicWrite(const QString &path, const QByteArray &bytes)
{
    return AtomicFile::write(path, bytes);
}

// A failed job leaves m_failed in either case. It is requeued with retry set unless a newer write
// of its path already waits. Unreported jobs are kept while not stopping.
void StoreWriter::requeueFailedLocked()
{
    for (auto it = m_failed.begin(); it != m_failed.end();) {
        if (!it->reported && !m_stopping) {
            ++it;
            continue;
        }
        const bool newer = std::any_of(m_queue.cbegin(), m_queue.cend(),
                                       [&](const Job &job) { return job.path == it.key(); });
        if (!newer) {
            it->retry = true;
            m_queue.append(std::move(*it));
        }
        it = m_failed.erase(it);
    }
}

void StoreWriter::write(const QString &path, const QString &label, Encode encode)
{
    {
        std::lock_guard lock(m_mutex);
        // A new write of this path supersedes its failed one.
        m_failed.remove(path);
        requeueFailedLocked();
        auto waiting = std::find_if(m_queue.begin(), m_queue.end(), [&](const Job &job) { return job.path == path; });
        if (waiting != m_queue.end()) {
            // The waiting write had not started: the newest content takes
            // its place.
            waiting->encode = std::move(encode);
            // The replaced content is a new attempt, not a retry.
            waiting->retry = false;
        } else {
            m_queue.append(Job{path, label, std::move(encode), {}, false});
        }
    }
    m_wake.notify_one();
}

void StoreWriter::run(std::function<void()> task)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.append(Job{{}, {}, {}, std::move(task), false});
    }
    m_wake.notify_one();
}

void StoreWriter::keepAside(const QString &path, const QString &stamp)
{
    std::lock_guard lock(m_mutex);
    m_keepAside.insert(path, stamp);
}

// Waits until the queue is empty and no job runs, including failures requeued here. Delivering
// reports on the calling thread marks failures reported. Returns false while any path stays
// failed.
bool StoreWriter::flush()
{
    {
        std::unique_lock lock(m_mutex);
        requeueFailedLocked();
        m_wake.notify_one();
        m_idle.wait(lock, [this] { return m_queue.isEmpty() && !m_busy; });
    }
    deliverReports();
    std::lock_guard lock(m_mutex);
    return m_failed.isEmpty();
}

QStringList StoreWriter::failedPaths() const
{
    std::lock_guard lock(m_mutex);
    QStringList paths = m_failed.keys();
    paths.sort();
    return paths;
}

void StoreWriter::loop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.isEmpty(); });
        // Reached only when stopping; a stop with jobs left keeps working until the queue drains.
        if (m_queue.isEmpty())
            return; // stopping, with nothing left to write
        Job job = m_queue.takeFirst();
        // The lock is released during execute so that write and flush can proceed. m_busy keeps
        // flush waiting while the last job runs with the queue already empty.
        m_busy = true;
        lock.unlock();
        execute(job);
        lock.lock();
        m_busy = false;
        if (m_queue.isEmpty())
            m_idle.notify_all();
    }
}

// Uses the first free name: when the plain stamped name exists, "-2", then "-3", and so on. A
// missing file is not renamed and leaves `aside` empty.
QString StoreWriter::moveAside(const QString &path, const QString &stamp, QString *aside)
{
    QString target = path + QStringLiteral(".unreadable-") + stamp;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = path + QStringLiteral(".unreadable-") + stamp + QStringLiteral("-%1").arg(n);
    QFile file(path);
    if (file.exists() && !file.rename(target))
        return QStringLiteral("could not move the unreadable %1 aside (%2); it was left untouched")
            .arg(QFileInfo(path).fileName(), file.errorString());
    if (QFileInfo::exists(target))
        *aside = target;
    return {};
}

void StoreWriter::execute(Job &job)
{
    if (job.task) {
        job.task();
        return;
    }
    QString stamp;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_keepAside.constFind(job.path);
        if (it != m_keepAside.cend())
            stamp = it.value();
    }
    QString error;
    // The keep-aside entry is dropped only after a successful move. When the move fails, the write
    // is skipped, so the unreadable file is never overwritten and the move is tried again next
    // time.
    if (!stamp.isEmpty()) {
        QString aside;
        error = moveAside(job.path, stamp, &aside);
        if (error.isEmpty()) {
            std::lock_guard lock(m_mutex);
            m_keepAside.remove(job.path);
        }
        if (!aside.isEmpty())
            postReport({Report::movedAside, job.path, job.label, aside, false});
    }
    // Encoding happens here, on the writer thread.
    if (error.isEmpty())
        error = m_sink(job.path, job.encode());
    if (error.isEmpty()) {
        postReport({Report::succeeded, job.path, job.label, {}, false});
        return;
    }
    const Report failure{Report::failed, job.path, job.label, error, job.retry};
    {
        std::lock_guard lock(m_mutex);
        // Kept for another try, unless a newer write of the file is already
        // waiting. Kept before the report goes out, so that its delivery
        // finds it.
        const bool newer = std::any_of(m_queue.cbegin(), m_queue.cend(), [&](const Job &j) { return j.path == job.path; });
        if (!newer) {
            job.reported = false;
            m_failed.insert(job.path, std::move(job));
        }
    }
    postReport(failure);
}

// At most one queued deliverReports is pending at a time; later reports join its batch.
void StoreWriter::postReport(Report report)
{
    bool post = false;
    {
        std::lock_guard lock(m_mutex);
        m_reports.append(std::move(report));
        post = !m_deliveryPosted;
        m_deliveryPosted = true;
    }
    if (post)
        QMetaObject::invokeMethod(this, &StoreWriter::deliverReports, Qt::QueuedConnection);
}

void StoreWriter::deliverReports()
{
    QList<Report> reports;
    {
        std::lock_guard lock(m_mutex);
        // Failed jobs are marked reported before any signal is emitted, so requeueFailedLocked may
        // retry them from then on.
        reports.swap(m_reports);
        m_deliveryPosted = false;
        for (const Report &report : std::as_const(reports)) {
            if (report.kind != Report::failed)
                continue;
            const auto failed = m_failed.find(report.path);
            if (failed != m_failed.end())
                failed->reported = true;
        }
    }
    for (const Report &report : std::as_const(reports)) {
        switch (report.kind) {
        case Report::failed: emit writeFailed(report.path, report.label, report.text, report.retry); break;
        case Report::movedAside: emit movedAside(report.path, report.text); break;
        case Report::succeeded: emit writeSucceeded(report.path); break;
        }
    }
}
