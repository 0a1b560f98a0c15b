#include "DataFolderLock.h"

#include <QDir>

DataFolderLock::DataFolderLock(const QString &dataDirectory)
    : m_dataDirectory(dataDirectory)
{
}

QString DataFolderLock::lockPath(const QString &dataDirectory)
{
    return QDir(dataDirectory).filePath(QStringLiteral(".tarnwick.lock"));
}

bool DataFolderLock::tryLock()
{
    QDir().mkpath(m_dataDirectory);
    m_lock = std::make_unique<QLockFile>(lockPath(m_dataDirectory));
    // Staleness is decided by whether the holder still runs, never by age:
    // the program runs for days.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0))
        return true;
    qint64 pid = 0;
    QString host;
    QString application;
    switch (m_lock->error()) {
    case QLockFile::LockFailedError:
        m_lock->getLockInfo(&pid, &host, &application);
        m_message = QStringLiteral("The data folder %1 is in use by another Tarnwick (process %2). "
                                   "Quit that one first, or use another folder with --data-dir.")
                        .arg(QDir::toNativeSeparators(m_dataDirectory))
                        .arg(pid);
        break;
    default:
        m_message = QStringLiteral("Could not lock the data folder %1.").arg(QDir::toNativeSeparators(m_dataDirectory));
        break;
    }
    m_lock.reset();
    return false;
}
