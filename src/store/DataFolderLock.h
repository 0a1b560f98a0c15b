#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

// One program per data folder: two programs writing the same files would
// each overwrite the other's records. The program that writes a folder holds
// this lock for as long as it runs. A lock left by a program that crashed is
// taken over.
class DataFolderLock {
public:
    explicit DataFolderLock(const QString &dataDirectory);

    // Takes the lock without waiting. False when another program holds it;
    // message() then says so.
    bool tryLock();
    QString message() const { return m_message; }

    // The lock file inside a data folder.
    static QString lockPath(const QString &dataDirectory);

private:
    QString m_dataDirectory;
    std::unique_ptr<QLockFile> m_lock;
    QString m_message;
};
