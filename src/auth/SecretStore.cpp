/*
 * Implements two secret stores: one keeps secrets in a hash for this run, the other runs one
 * QtKeychain job per call and, at the first sign that no keychain service answers, switches for
 * good to an inner memory store. Each keychain method starts its job through finish(), copies the
 * error, data and text out, schedules the job's deletion, and only then decides. Once m_inMemory
 * is set, reads and writes go only to memory. Other keychain errors do not switch modes: a failed
 * read is logged and returns nullopt, and a failed delete is logged.
 */
#include "SecretStore.h"

#include "AuthLog.h"
#include "common/Log.h"

#include <qt6keychain/keychain.h>

#include <QCoroSignal>

SecretStore::~SecretStore() = default;

QCoro::Task<std::optional<QByteArray>> MemorySecretStore::read(QString key)
{
    // A missing key gives nullopt, which callers can tell apart from a stored empty array.
    if (!m_values.contains(key))
        co_return std::nullopt;
    co_return m_values.value(key);
}

QCoro::Task<> MemorySecretStore::write(QString key, QByteArray value)
{
    m_values.insert(key, value);
    co_return;
}

QCoro::Task<> MemorySecretStore::remove(QString key)
{
    m_values.remove(key);
    co_return;
}

KeychainSecretStore::KeychainSecretStore(QString service)
    : m_service(std::move(service))
{
}

namespace {
// Runs one job to its end; the job deletes itself afterwards.
QCoro::Task<> finish(QKeychain::Job *job)
{
    // Auto-delete is off so the job's error, data and text can still be read after finished; each
    // caller then deletes it with deleteLater.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    // A job may finish inside start(); only wait when it has not.
    bool finished = false;
    // The flag lives in this coroutine's frame, and the connection is tied to the job as its
    // context.
    QObject::connect(job, &QKeychain::Job::finished, job, [&finished] { finished = true; });
    job->start();
    // Waiting for a finished signal that already fired inside start() would never resume, so the
    // flag decides whether to wait.
    if (!finished)
        co_await qCoro(job, &QKeychain::Job::finished);
}

// Errors that mean no keychain service answered, rather than a missing entry.
bool isUnreachable(QKeychain::Error error)
{
    return error == QKeychain::NoBackendAvailable || error == QKeychain::OtherError
           || error == QKeychain::AccessDenied || error == QKeychain::AccessDeniedByUser
           || error == QKeychain::NotImplemented;
}
} // namespace

void KeychainSecretStore::fallBackToMemory(const QString &reason)
{
    // Only the first failure is logged; later calls change nothing.
    if (m_inMemory)
        return;
    m_inMemory = true;
    Log::line(QStringLiteral("Keychain unavailable, the session is kept in memory for this run: ") + Log::escaped(reason));
}

QCoro::Task<std::optional<QByteArray>> KeychainSecretStore::read(QString key)
{
    // Awaited into a named value: g++ 12 destroys the temporaries of
    // `co_return co_await` twice.
    if (m_inMemory) {
        std::optional<QByteArray> value = co_await m_memory.read(key);
        co_return value;
    }
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    co_await finish(job);
    // Everything needed is copied out before deleteLater, so nothing reads the job after its
    // deletion is scheduled.
    const QKeychain::Error error = job->error();
    const QByteArray data = job->binaryData();
    const QString errorText = job->errorString();
    job->deleteLater();
    if (error == QKeychain::NoError)
        co_return data;
    if (error == QKeychain::EntryNotFound)
        co_return std::nullopt;
    // EntryNotFound is handled above; only unreachable-service errors switch to memory, while
    // other errors are logged and treated as an absent value without switching.
    if (isUnreachable(error)) {
        fallBackToMemory(errorText);
        // Right after the switch, memory holds whatever was written to it earlier in this run,
        // usually nothing, so this gives nullopt.
        std::optional<QByteArray> value = co_await m_memory.read(key);
        co_return value;
    }
    qCWarning(lcAuth) << "Keychain read failed:" << errorText;
    co_return std::nullopt;
}

QCoro::Task<> KeychainSecretStore::write(QString key, QByteArray value)
{
    if (m_inMemory) {
        co_await m_memory.write(key, value);
        co_return;
    }
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setBinaryData(value);
    co_await finish(job);
    const QKeychain::Error error = job->error();
    const QString errorText = job->errorString();
    job->deleteLater();
    // Any write error switches to memory, not only the unreachable ones checked in read().
    if (error == QKeychain::NoError)
        co_return;
    // Kept for this run at least; never written in plain text.
    fallBackToMemory(errorText);
    co_await m_memory.write(key, value);
}

QCoro::Task<> KeychainSecretStore::remove(QString key)
{
    // Memory is cleared first in either mode; in memory mode that is the whole removal.
    co_await m_memory.remove(key);
    if (m_inMemory)
        co_return;
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    co_await finish(job);
    const QKeychain::Error error = job->error();
    const QString errorText = job->errorString();
    job->deleteLater();
    // A missing entry is already the outcome wanted, so only other errors are logged; callers are
    // never told of a failure.
    if (error != QKeychain::NoError && error != QKeychain::EntryNotFound)
        qCWarning(lcAuth) << "Keychain delete failed:" << errorText;
}
