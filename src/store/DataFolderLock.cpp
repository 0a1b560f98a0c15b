#include "DataFolderLock.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace {
// Why nothing can be written in the folder: a file is created, written and
// synced there, and removed again. QLockFile keeps the system's reason to
// itself; this finds it (full disk, read-only file system, permission).
QString whyUnwritable(const QString &folder)
{
    const QByteArray probe =
        QFile::encodeName(QDir(folder).filePath(QStringLiteral(".tarnwick.lock-probe-%1").arg(::getpid())));
    int error = 0;
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = errno;
    } else {
        const char bytes[256] = {};
        if (::write(fd, bytes, sizeof bytes) != qint64(sizeof bytes) || ::fsync(fd) != 0)
            error = errno;
        ::close(fd);
        ::unlink(probe.constData());
    }
    if (error == 0)
        return QStringLiteral("its lock file could not be written");
    return QString::fromLocal8Bit(std::strerror(error));
}
} // namespace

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
    const QString shown = QDir::toNativeSeparators(m_dataDirectory);
    std::error_code created;
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(m_dataDirectory).toStdString()), created);
    if (created) {
        m_message = QStringLiteral("Could not lock the data folder %1: it could not be created (%2).")
                        .arg(shown, QString::fromLocal8Bit(created.message()));
        return false;
    }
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
                        .arg(shown)
                        .arg(pid);
        break;
    default:
        m_message = QStringLiteral("Could not lock the data folder %1: %2.").arg(shown, whyUnwritable(m_dataDirectory));
        break;
    }
    m_lock.reset();
    return false;
}
