/*
 * Implements two test fixtures. FakeDevTools is an in-process DevTools endpoint: it serves /json
 * from its target list over QHttpServer and answers Runtime messages on WebSockets, one per page,
 * from tables the test fills. SimulatorBrowser starts a headless browser through a script with a
 * temporary profile, then drives its /json, /json/new and /json/close endpoints. Page ids tie
 * FakeDevTools together: addPage puts the id at the end of the debugger URL, and each accepted
 * socket keys its results, handles and counts by the last path segment of its request URL.
 * SimulatorBrowser waits on coroutines with awaitTask, which spins the event loop. start must run
 * first, because it picks the port the other methods use.
 */
#include "ReaderTestSupport.h"

#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>

FakeDevTools::FakeDevTools() : m_webSocketServer(QStringLiteral("fake-devtools"), QWebSocketServer::NonSecureMode)
{
    m_http.route(QStringLiteral("/json"), [this] {
        // The count goes up before the status check, so refused listings are counted as well.
        ++m_listRequests;
        if (m_listStatus != 0)
            return QHttpServerResponse(QByteArray("text/plain"), QByteArray("no"),
                                       QHttpServerResponse::StatusCode(m_listStatus));
        QJsonArray array;
        for (const CDPTarget &target : std::as_const(m_targets)) {
            // The five members are listed in m_targets order, which is the order tests then see
            // from listTargets.
            array.append(QJsonObject{{QStringLiteral("id"), target.id},
                                     {QStringLiteral("type"), target.type},
                                     {QStringLiteral("title"), target.title},
                                     {QStringLiteral("url"), target.url},
                                     {QStringLiteral("webSocketDebuggerUrl"), target.webSocketDebuggerUrl}});
        }
        return QHttpServerResponse(array);
    });
    // Both servers listen on port 0 and let the system pick. listen returns the HTTP port, while
    // webSocketPort asks its server each time.
    m_httpPort = m_http.listen(QHostAddress::LocalHost, 0);
    m_webSocketServer.listen(QHostAddress::LocalHost, 0);
    connect(&m_webSocketServer, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket *socket = m_webSocketServer.nextPendingConnection()) {
            socket->setParent(this);
            m_sockets.append(socket);
            const QString pageID = socket->requestUrl().path().section(QLatin1Char('/'), -1);
            connect(socket, &QWebSocket::textMessageReceived, this,
                    [this, socket, pageID](const QString &message) { answer(socket, pageID, message); });
            connect(socket, &QWebSocket::disconnected, this, [this, socket] {
                m_sockets.removeAll(socket);
                // deleteLater, because the socket is still emitting the signal that runs this
                // handler.
                socket->deleteLater();
            });
        }
    });
}

FakeDevTools::~FakeDevTools()
{
    // The sockets go first: closing one emits signals whose handlers use
    // members that are destroyed before QObject deletes children.
    const auto sockets = std::exchange(m_sockets, {});
    for (QWebSocket *socket : sockets) {
        // std::exchange has already emptied m_sockets, and disconnect(this) drops the handler that
        // would remove this socket from the list and schedule a second deletion of it.
        socket->disconnect(this);
        delete socket;
    }
}

CDPTarget FakeDevTools::addPage(const QString &id, const QString &url, const QString &type)
{
    // The debugger URL points at this object's WebSocket server and ends in the id, which is
    // exactly what the newConnection handler takes back out. No result is set here, so the page's
    // socket replies only after setResult.
    CDPTarget target{id, type, QStringLiteral("Table ") + id, url,
                     QStringLiteral("ws://127.0.0.1:%1/devtools/page/%2").arg(webSocketPort()).arg(id)};
    m_targets.append(target);
    return target;
}

void FakeDevTools::stopListing()
{
    // Deleting the listening server also closes the connections it accepted
    // (its children), which a kept-alive listing would otherwise reuse.
    const auto servers = m_http.servers();
    for (QTcpServer *server : servers)
        delete server;
}

void FakeDevTools::removePage(const QString &id)
{
    // Removes every target with this id from the listing only; the page's results, handles and
    // counts stay.
    m_targets.removeIf([&id](const CDPTarget &target) { return target.id == id; });
}

void FakeDevTools::dropConnections(const QString &pageID)
{
    // A copy is iterated because the disconnected handler removes sockets from m_sockets. Every
    // socket opened for the page is aborted, not just the first.
    const auto sockets = m_sockets;
    for (QWebSocket *socket : sockets) {
        if (socket->requestUrl().path().section(QLatin1Char('/'), -1) == pageID)
            socket->abort();
    }
}

int FakeDevTools::totalEvaluations() const
{
    int total = 0;
    for (const int count : m_evaluations)
        total += count;
    return total;
}

// Dispatches in a fixed order. Releasing a group logs "page:group", forgets every handle of the
// page and replies with an empty result. An evaluation with an object group hands out handles
// "A.1", "A.2" and so on per page. Neither of these counts as an evaluation. A call on an unknown
// handle gets a -32000 error and is not counted. A call on a known handle records whether its
// first argument's value is true, then is counted like any plain message and answered from
// m_results.
void FakeDevTools::answer(QWebSocket *socket, const QString &pageID, const QString &message)
{
    const QJsonObject request = QJsonDocument::fromJson(message.toUtf8()).object();
    const QString method = request.value(QLatin1String("method")).toString();
    const QJsonObject params = request.value(QLatin1String("params")).toObject();
    const auto reply = [&](const QJsonObject &body) {
        QJsonObject whole = body;
        // The reply echoes the request's id, so the client can match replies that arrive out of
        // order.
        whole.insert(QStringLiteral("id"), request.value(QLatin1String("id")));
        socket->sendTextMessage(QString::fromUtf8(QJsonDocument(whole).toJson(QJsonDocument::Compact)));
    };
    if (method == QLatin1String("Runtime.releaseObjectGroup")) {
        m_released.append(pageID + QLatin1Char(':') + params.value(QLatin1String("objectGroup")).toString());
        m_handles.remove(pageID);
        reply(QJsonObject{{QStringLiteral("result"), QJsonObject()}});
        return;
    }
    if (method == QLatin1String("Runtime.evaluate") && params.contains(QLatin1String("objectGroup"))) {
        const int count = ++m_installs[pageID];
        const QString handle = QStringLiteral("%1.%2").arg(pageID).arg(count);
        m_handles[pageID].insert(handle);
        const QJsonObject remote{{QStringLiteral("type"), QStringLiteral("function")},
                                 {QStringLiteral("objectId"), handle}};
        reply(QJsonObject{{QStringLiteral("result"), QJsonObject{{QStringLiteral("result"), remote}}}});
        return;
    }
    if (method == QLatin1String("Runtime.callFunctionOn")) {
        if (!m_handles.value(pageID).contains(params.value(QLatin1String("objectId")).toString())) {
            reply(QJsonObject{{QStringLiteral("error"),
                               QJsonObject{{QStringLiteral("code"), -32000},
                                           {QStringLiteral("message"), QStringLiteral("Could not find object with given id")}}}});
            return;
        }
        m_lastCallFull[pageID] =
            params.value(QLatin1String("arguments")).toArray().at(0).toObject().value(QLatin1String("value")).toBool();
    }
    // Counted before the m_results check, so a silent page still counts every evaluation it never
    // answers.
    m_evaluations[pageID] += 1;
    if (!m_results.contains(pageID))
        return;
    const QJsonValue value = m_results.value(pageID);
    QJsonObject inner{{QStringLiteral("type"), QStringLiteral("object")}};
    // An undefined result stored by setResult gives a reply of type object with no value member.
    if (!value.isUndefined())
        inner.insert(QStringLiteral("value"), value);
    reply(QJsonObject{{QStringLiteral("result"), QJsonObject{{QStringLiteral("result"), inner}}}});
}

#include "reader/DevTools.h"

#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTest>

#include <qcoro/qcoronetworkreply.h>

SimulatorBrowser::SimulatorBrowser() = default;

SimulatorBrowser::~SimulatorBrowser()
{
    // stop must end the process first, or the profile directory would still be in use.
    stop();
    // Chromium's helper processes may still be writing the profile for a
    // moment after the browser ended.
    for (int attempt = 0; attempt < 20 && !m_profile.remove(); ++attempt)
        QTest::qWait(100);
}

QString SimulatorBrowser::simulatorPage()
{
    // TARNWICK_SIMULATOR_DIR is fixed at build time, so the page is found from any working
    // directory.
    return QUrl::fromLocalFile(QStringLiteral(TARNWICK_SIMULATOR_DIR "/clubwpt-table.html")).toString();
}

quint16 SimulatorBrowser::freePort()
{
    // Listens on port 0 to learn a port the system considers free. The port is released again when
    // probe goes out of scope on return.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool SimulatorBrowser::start(const QStringList &urls)
{
    // The port is chosen before launch and kept, because pages, openPage and closePage all reach
    // the endpoint through it.
    m_port = freePort();
    m_process = new QProcess;
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->setStandardOutputFile(QProcess::nullDevice());
    QStringList arguments{QStringLiteral(TARNWICK_SIMULATOR_DIR "/start-simulator.sh"), QStringLiteral("--headless"),
                          QStringLiteral("--port"), QString::number(m_port), QStringLiteral("--user-data-dir"),
                          m_profile.path()};
    arguments += urls;
    // Chromium's own chatter (D-Bus and the like) would drown test output.
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->setStandardErrorFile(m_profile.filePath(QStringLiteral("chromium.log")));
    m_process->start(QStringLiteral("bash"), arguments);
    if (!m_process->waitForStarted(5000))
        return false;
    // pages() returns an empty list while the endpoint is not yet up, so early failures just mean
    // another poll every 100 ms, for up to 20 s. With no URLs, start returns true as soon as the
    // process has started.
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        if (pages().size() >= urls.size())
            return true;
        QTest::qWait(100);
    }
    return false;
}

void SimulatorBrowser::stop()
{
    if (!m_process)
        return;
    m_process->terminate();
    // Asks the process to end and waits 10 s, then kills it and waits up to 5 s more.
    if (!m_process->waitForFinished(10000)) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
    delete m_process;
    m_process = nullptr;
}

QList<CDPTarget> SimulatorBrowser::pages()
{
    // Returns an empty list if the listing did not finish within 5 s or came back with an error;
    // otherwise only targets of type "page" are kept, in order.
    const auto listed = awaitTask(listTargets(QStringLiteral("127.0.0.1"), m_port), std::chrono::seconds(5));
    QList<CDPTarget> result;
    if (!listed || !listed->ok())
        return result;
    for (const CDPTarget &target : listed->value()) {
        if (target.type == QLatin1String("page"))
            result.append(target);
    }
    return result;
}

namespace {
QCoro::Task<QByteArray> request(QByteArray verb, QUrl url)
{
    QNetworkRequest networkRequest(url);
    networkRequest.setTransferTimeout(5000);
    std::unique_ptr<QNetworkReply, DeleteLater> reply(co_await sharedNetworkManager()->sendCustomRequest(networkRequest, verb));
    // Any network error gives an empty array, which is why callers treat an empty body as failure.
    // The DeleteLater deleter frees the reply when the coroutine ends.
    co_return reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
}
} // namespace

std::optional<CDPTarget> SimulatorBrowser::openPage(const QString &url)
{
    QUrl endpoint(QStringLiteral("http://127.0.0.1:%1/json/new").arg(m_port));
    // The whole page URL, percent-encoded, becomes the query, giving /json/new?<encoded url>. The
    // request is sent as PUT.
    endpoint.setQuery(QString::fromLatin1(QUrl::toPercentEncoding(url)));
    const auto body = awaitTask(request("PUT", endpoint));
    if (!body || body->isEmpty())
        return std::nullopt;
    const QJsonObject object = QJsonDocument::fromJson(*body).object();
    // Members that are missing or not strings become empty strings, not a failure.
    return CDPTarget{object.value("id").toString(), object.value("type").toString(), object.value("title").toString(),
                     object.value("url").toString(), object.value("webSocketDebuggerUrl").toString()};
}

bool SimulatorBrowser::closePage(const QString &id)
{
    const auto body =
        awaitTask(request("GET", QUrl(QStringLiteral("http://127.0.0.1:%1/json/close/%2").arg(m_port).arg(id))));
    // Closing counts as done when the endpoint answers with a non-empty body.
    return body && !body->isEmpty();
}
