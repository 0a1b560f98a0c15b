#include "SingleInstance.h"

#include "common/Log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {
// One message: "open <url>" lines or one "activate" line, then an empty line.
const QByteArray confirmation = "ok\n";

// A folder, not a link to one, owned by this user, that no one else may
// enter or list.
bool isPrivateFolder(const QString &path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    return S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() && (status.st_mode & 077) == 0;
}

// The user the process at the other end of a connected socket runs as.
bool peerIsThisUser(qintptr descriptor)
{
#if defined(SO_PEERCRED)
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::geteuid();
#else
    uid_t user = 0;
    gid_t group = 0;
    if (::getpeereid(int(descriptor), &user, &group) != 0)
        return false;
    return user == ::geteuid();
#endif
}
} // namespace

QString SingleInstance::socketDirectory()
{
    if (const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR"); !runtime.isEmpty() && isPrivateFolder(runtime))
        return QDir::cleanPath(runtime);
    const QString fallback = QDir::tempPath() + QStringLiteral("/tarnwick-%1").arg(::geteuid());
    // Made private, or found private; a folder someone else made first is
    // never used.
    ::mkdir(QFile::encodeName(fallback).constData(), 0700);
    return isPrivateFolder(fallback) ? fallback : QString();
}

QString SingleInstance::serverName(const QString &dataDirectory)
{
    const QString directory = socketDirectory();
    if (directory.isEmpty())
        return {};
    const QString path = QDir::cleanPath(QFileInfo(dataDirectory).absoluteFilePath());
    const QByteArray hash = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return directory + QStringLiteral("/tarnwick-") + QString::fromLatin1(hash);
}

SingleInstance::HandOff SingleInstance::handOff(const QString &serverName, const QList<QUrl> &urls,
                                                std::chrono::milliseconds timeout)
{
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(int(timeout.count())))
        return HandOff::noInstance;
    // Sign-in links go to this user's own window and to no one else's.
    if (!peerIsThisUser(socket.socketDescriptor())) {
        socket.abort();
        return HandOff::foreignOwner;
    }
    QByteArray message;
    for (const QUrl &url : urls)
        message += "open " + url.toEncoded() + '\n';
    if (urls.isEmpty())
        message += "activate\n";
    message += '\n';
    if (message.size() > maximumMessage) {
        socket.abort();
        return HandOff::tooLong;
    }
    socket.write(message);
    if (!socket.waitForBytesWritten(int(timeout.count())))
        return HandOff::noAnswer;
    QByteArray answer;
    while (answer.size() < confirmation.size() && socket.waitForReadyRead(int(timeout.count())))
        answer += socket.readAll();
    socket.disconnectFromServer();
    return answer.startsWith(confirmation) ? HandOff::handedOff : HandOff::noAnswer;
}

SingleInstance::SingleInstance(QString serverName, QObject *parent)
    : SingleInstance(std::move(serverName), Limits{}, parent)
{
}

SingleInstance::SingleInstance(QString serverName, Limits limits, QObject *parent)
    : QObject(parent)
    , m_name(std::move(serverName))
    , m_limits(limits)
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    m_server.setMaxPendingConnections(m_limits.maximumConnections);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::listen()
{
    if (m_name.isEmpty()) {
        m_server.close();
        return false;
    }
    // Listening with socket options replaces an existing socket file without
    // a word, so ask first: someone answers when another instance runs; no
    // one does when a crashed instance left its socket behind.
    QLocalSocket probe;
    probe.connectToServer(m_name);
    if (probe.waitForConnected(500))
        return false;
    QLocalServer::removeServer(m_name);
    return m_server.listen(m_name);
}

void SingleInstance::accept()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        if (m_open >= m_limits.maximumConnections || !peerIsThisUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_open;
        connect(socket, &QObject::destroyed, this, [this] { --m_open; });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A start says what it has at once and goes; a connection that
        // stays is closed, whatever it sent.
        auto *deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        deadline->start(m_limits.messageDeadline);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
            *buffer += socket->readAll();
            if (buffer->size() > maximumMessage) {
                socket->abort();
                return;
            }
            const qsizetype end = buffer->indexOf("\n\n");
            if (end < 0 && *buffer != "\n")
                return;
            const QList<QByteArray> lines = buffer->left(qMax<qsizetype>(end, 0)).split('\n');
            buffer->clear();
            socket->write(confirmation);
            socket->flush();
            for (const QByteArray &line : lines) {
                if (line.startsWith("open ")) {
                    const QUrl url = QUrl::fromEncoded(line.mid(5), QUrl::StrictMode);
                    if (!url.isValid())
                        continue;
                    // Only the program's own links; a web page or a file is
                    // never opened on another start's say-so.
                    if (url.scheme() != QLatin1String("tarnwick")) {
                        Log::line(QStringLiteral("Refused a handed-over link that is not a tarnwick:// link (scheme \"%1\")")
                                      .arg(Log::escaped(url.scheme())));
                        continue;
                    }
                    Q_EMIT urlReceived(url);
                } else if (line == "activate") {
                    Q_EMIT activationRequested();
                }
            }
        });
    }
}
