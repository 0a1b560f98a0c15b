#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>
#include <memory>

// A web server that answers the way a broken network does, for clients that
// must come to an end whatever they are sent: an error or a page that is not
// the service's (an answer), an endless body (huge) or a body that arrives
// one byte at a time (drip). Plain sockets, so nothing buffers on its side.
class FaultServer final : public QTcpServer {
public:
    enum class Mode { answer, huge, drip };

    Mode mode = Mode::answer;
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    // huge: whether the size is announced in Content-Length (otherwise the
    // body runs until the connection closes); drip: the pause between bytes.
    bool announceSize = true;
    qint64 hugeBytes = 64LL * 1024 * 1024;
    std::chrono::milliseconds dripInterval{20};

    QList<QByteArray> requestLines; // "POST /auth/v1/token?grant_type=refresh_token HTTP/1.1"

    FaultServer()
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection())
                serve(socket);
        });
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }

private:
    void serve(QTcpSocket *socket)
    {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        auto received = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
            const bool answered = received->contains("\r\n\r\n");
            *received += socket->readAll();
            if (answered || !received->contains("\r\n\r\n"))
                return;
            requestLines.append(received->left(received->indexOf("\r\n")));
            respond(socket);
        });
    }

    void respond(QTcpSocket *socket)
    {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " Whatever\r\nContent-Type: " + contentType
                          + "\r\nConnection: close\r\n";
        switch (mode) {
        case Mode::answer:
            socket->write(head + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            socket->disconnectFromHost();
            return;
        case Mode::huge: {
            if (announceSize)
                head += "Content-Length: " + QByteArray::number(hugeBytes) + "\r\n";
            socket->write(head + "\r\n");
            auto sent = std::make_shared<qint64>(0);
            const auto more = [socket, sent, total = hugeBytes] {
                // A little ahead of the reader, never all at once.
                static const QByteArray chunk(64 * 1024, 'x');
                while (socket->bytesToWrite() < 4 * chunk.size() && *sent < total) {
                    socket->write(chunk);
                    *sent += chunk.size();
                }
                if (*sent >= total)
                    socket->disconnectFromHost();
            };
            connect(socket, &QTcpSocket::bytesWritten, socket, more);
            more();
            return;
        }
        case Mode::drip: {
            // A small body, well within any cap, that takes long to come.
            socket->write(head + "Content-Length: 100\r\n\r\n");
            auto *timer = new QTimer(socket);
            connect(timer, &QTimer::timeout, socket, [socket] { socket->write("x"); });
            timer->start(dripInterval);
            return;
        }
        }
    }
};
