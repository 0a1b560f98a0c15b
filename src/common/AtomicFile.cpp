/*
 * Wraps QSaveFile so each step returns an error text instead of a bool, empty meaning success;
 * write(path, bytes) runs open, write and commit in that order and stops at the first error.
 */
#include "AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace AtomicFile {

namespace {
QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }
} // namespace

QString open(QSaveFile &file)
{
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return file.errorString();
    return {};
}

QString write(QSaveFile &file, const char *data, qsizetype size)
{
    // A short write counts as a failure, and cancelWriting() discards the temporary file so a
    // later commit cannot replace the target.
    if (file.write(data, size) == size)
        return {};
    const QString error = file.errorString();
    file.cancelWriting();
    return error;
}

QString commit(QSaveFile &file)
{
    // commit() syncs too, but ignores a failed sync: here it is checked, so
    // data that never reached the disk never replaces the file.
    if (!file.flush()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    // A negative handle skips the sync; EINVAL and EROFS come from handles that cannot be synced
    // at all, so they are not failures.
    if (const int handle = file.handle(); handle >= 0 && ::fsync(handle) != 0 && errno != EINVAL && errno != EROFS) {
        const QString error = systemError(errno);
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return file.errorString();
    return {};
}

QString write(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (QString error = open(file); !error.isEmpty())
        return error;
    if (QString error = write(file, bytes.constData(), bytes.size()); !error.isEmpty())
        return error;
    return commit(file);
}

} // namespace AtomicFile
