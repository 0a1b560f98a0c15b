#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QPointer>

#include <unistd.h>

namespace {
// One message: "open <url>" lines or one "activate" line, then an empty line.
constexpr qint64 maximumMessage = 64 * 1024;
const QByteArray confirmation = "ok\n";
} // namespace

QString SingleInstance::serverName(const QString &dataDirectory)
{
    if (const QString name = qEnvironmentVariable(nameVariable); !name.isEmpty())
        return name;
    const QString path = QDir::cleanPath(QFileInfo(dataDirectory).absoluteFilePath());
    const QByteArray hash = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("tarnwick-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash));
}

SingleInstance::HandOff SingleInstance::handOff(const QString &serverName, const QList<QUrl> &urls,
                                                std::chrono::milliseconds timeout)
{
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(int(timeout.count())))
        return HandOff::noInstance;
    QByteArray message;
    for (const QUrl &url : urls)
        message += "open " + url.toEncoded() + '\n';
    if (urls.isEmpty())
        message += "activate\n";
    message += '\n';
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
    : QObject(parent)
    , m_name(std::move(serverName))
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::listen()
{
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
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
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
                    if (url.isValid())
                        Q_EMIT urlReceived(url);
                } else if (line == "activate") {
                    Q_EMIT activationRequested();
                }
            }
        });
    }
}
