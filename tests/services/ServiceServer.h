#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QList>
#include <QMap>
#include <QString>
#include <QTcpSocket>
#include <QUrl>

// A local stand-in for an outside service: records every request, whatever
// its path, and answers with the next queued status (200 once the queue is
// empty).
class ServiceServer final : public QAbstractHttpServer {
public:
    struct Request {
        QString path;
        QMap<QByteArray, QByteArray> headers; // lower-case names
        QByteArray body;
    };

    ServiceServer() { m_port = listen(QHostAddress::LocalHost, 0); }

    quint16 port() const { return m_port; }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

    QList<Request> requests;
    QList<int> statuses;    // answered in order, then 200
    QByteArray body = "{}"; // the body of every answer
    QByteArray contentType = "application/json";

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        Request recorded;
        recorded.path = request.url().path();
        for (const auto &[name, value] : request.headers())
            recorded.headers.insert(name.toLower(), value);
        recorded.body = request.body();
        requests.append(recorded);
        const int status = statuses.isEmpty() ? 200 : statuses.takeFirst();
        makeResponder(request, socket).write(body, contentType, QHttpServerResponder::StatusCode(status));
        return true;
    }
    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override {}

private:
    quint16 m_port = 0;
};
