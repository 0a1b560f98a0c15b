#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

// A folder whose file system fills up on demand. Where the test may mount
// one (as root), a small tmpfs of its own that a filler file fills (or one
// mounted read-only);
// elsewhere the process's file size limit, which fails writes the same way
// (with "File too large" instead of "No space left on device"). While the
// limit holds, this process cannot grow any regular file, its own log
// included: run it with the output on a terminal or a pipe.
class FullFolder {
public:
    enum class Kind { tmpfs, readOnlyTmpfs, fileSizeLimit };

    explicit FullFolder(Kind kind) : m_kind(kind), m_path(m_dir.filePath(QStringLiteral("fs"))) {}
    ~FullFolder()
    {
        makeRoom();
        if (m_mounted)
            ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
    }

    // Empty when the folder is ready, else why it cannot be made here.
    QString setUp()
    {
        if (!QDir().mkpath(m_path))
            return QStringLiteral("could not create ") + m_path;
        if (m_kind == Kind::fileSizeLimit)
            return {};
        if (::mount("tarnwick-test", QFile::encodeName(m_path).constData(), "tmpfs", MS_NOSUID | MS_NODEV | (m_kind == Kind::readOnlyTmpfs ? MS_RDONLY : 0),
                    "size=1m,mode=0700")
            != 0)
            return QStringLiteral("mounting a tmpfs needs root: ") + QString::fromLocal8Bit(std::strerror(errno));
        m_mounted = true;
        return {};
    }
    QString path() const { return m_path; }
    QString filePath(const QString &name) const { return QDir(m_path).filePath(name); }
    // The reason the system gives for a write that does not fit.
    QString reason() const
    {
        const int error = m_kind == Kind::tmpfs ? ENOSPC : m_kind == Kind::readOnlyTmpfs ? EROFS : EFBIG;
        return QString::fromLocal8Bit(std::strerror(error));
    }

    // Leaves no room. Child processes started while it is full inherit the
    // file size limit.
    void fill()
    {
        if (m_kind == Kind::readOnlyTmpfs)
            return;
        if (m_kind == Kind::fileSizeLimit) {
            // Past the limit a write fails with EFBIG, once SIGXFSZ no longer
            // ends the process.
            std::signal(SIGXFSZ, SIG_IGN);
            ::getrlimit(RLIMIT_FSIZE, &m_limit);
            rlimit none = m_limit;
            none.rlim_cur = 0;
            ::setrlimit(RLIMIT_FSIZE, &none);
            m_full = true;
            return;
        }
        const int fd = ::open(QFile::encodeName(filePath(QStringLiteral("filler"))).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        QVERIFY(fd >= 0);
        // Down to single bytes, so that not one is left.
        static const char block[65536] = {};
        for (size_t size = sizeof block; size > 0;) {
            if (::write(fd, block, size) < 0)
                size /= 2;
        }
        ::close(fd);
        m_full = true;
    }
    void makeRoom()
    {
        if (!m_full)
            return;
        m_full = false;
        if (m_kind == Kind::fileSizeLimit)
            ::setrlimit(RLIMIT_FSIZE, &m_limit);
        else if (m_kind == Kind::tmpfs)
            QFile::remove(filePath(QStringLiteral("filler")));
    }

private:
    Kind m_kind;
    QTemporaryDir m_dir;
    QString m_path;
    bool m_mounted = false;
    bool m_full = false;
    rlimit m_limit{};
};

