/*
 * Tests CDPClient and the DevTools listing functions against local servers. ManualPage is a
 * WebSocket server whose socket the test answers by hand and whose received requests it inspects.
 * FloodingEndpoint and raw QTcpServers play endpoints that misbehave, and QHttpServer routes play
 * ones that behave. Evaluation wraps client->evaluate, so a test can start a request, keep the
 * event loop running with QTRY_* and read the result once it lands. Coverage runs from request
 * format and id numbering through reply decoding and dropped messages, to failing waiting requests
 * on close, disconnect, failed handshake and timeout, and to the size and time limits on listings
 * and messages.
 */
#include "ReaderTestSupport.h"
#include "TestSupport.h"
#include "reader/CDPClient.h"
#include "reader/DevTools.h"

#include <QHttpServer>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocketServer>

using namespace std::chrono_literals;

// Lets std::optional<qint64> serve as a QTest data column in listTargetsRefusesHugeAnswers_data.
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {
// A page socket the test answers by hand.
class ManualPage : public QObject {
public:
    // Listens on a free port and keeps only the most recently accepted socket. Each text message
    // is stored as the object it parses to; anything that is not a JSON object is stored as an
    // empty object.
    ManualPage() : server(QStringLiteral("page"), QWebSocketServer::NonSecureMode)
    {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QWebSocketServer::newConnection, this, [this] {
            socket = server.nextPendingConnection();
            connect(socket, &QWebSocket::textMessageReceived, this,
                    [this](const QString &text) { received.append(QJsonDocument::fromJson(text.toUtf8()).object()); });
            // closeCode stays -1 until the client side ends the connection, which lets a test tell
            // whether, and how, the client closed.
            connect(socket, &QWebSocket::disconnected, this, [this] { closeCode = int(socket->closeCode()); });
        });
    }

    ~ManualPage() override
    {
        if (socket) {
            // Disconnecting first keeps the disconnected handler from writing closeCode while the
            // page itself is being destroyed.
            socket->disconnect(this);
            delete socket;
        }
    }

    // The server accepts any path; the path only has to look like a page debugger URL.
    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1/devtools/page/A").arg(server.serverPort())); }
    void reply(const QJsonObject &message)
    {
        // socket is null until a client connects, so tests call this only after page.received
        // shows a request.
        socket->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
    }
    void send(const QString &text) { socket->sendTextMessage(text); }

    QWebSocketServer server;
    QWebSocket *socket = nullptr;
    QList<QJsonObject> received;
    int closeCode = -1;
};

// An HTTP endpoint that answers /json with a chunked body that does not end
// (up to a cap, so a reader without a limit still finishes), or with a
// declared length.
class FloodingEndpoint : public QObject {
public:
    // On each batch of request bytes it discards them and writes headers. With a declared length
    // it sends a Content-Length header and an opening "[" followed by raw spaces; without one it
    // sends chunked encoding with no closing chunk. Every bytesWritten then tops the socket up
    // through more.
    explicit FloodingEndpoint(std::optional<qint64> declaredLength = std::nullopt)
    {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this, declaredLength] {
            QTcpSocket *socket = server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, declaredLength] {
                socket->readAll();
                if (declaredLength)
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                                  + QByteArray::number(*declaredLength) + "\r\n\r\n[");
                else
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                  "Transfer-Encoding: chunked\r\n\r\n");
                more(socket, declaredLength.has_value());
            });
            connect(socket, &QTcpSocket::bytesWritten, this,
                    [this, socket, declaredLength] { more(socket, declaredLength.has_value()); });
        });
    }

    void more(QTcpSocket *socket, bool plain)
    {
        // It writes only while less than one chunk is still queued and the cap has not been
        // reached, so it stays about one or two chunks ahead of what the client reads. When the
        // client stops reading, sent stops growing.
        if (socket->bytesToWrite() > chunk.size() || sent >= cap)
            return;
        sent += chunk.size();
        // In chunked mode each 64 KiB chunk is framed as "10000\r\n", the data, then "\r\n". No
        // zero-size chunk ever follows, so the body never ends.
        socket->write(plain ? chunk : QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
    }

    QTcpServer server;
    const QByteArray chunk = QByteArray(64 * 1024, ' ');
    qint64 sent = 0;
    // 64 MiB, or 1024 chunks: the point at which the endpoint gives up even if the client never
    // refuses.
    static constexpr qint64 cap = 64 * 1024 * 1024;
};

// Invalid JSON or a non-object top level gives an empty object.
QJsonObject parse(const QByteArray &json) { return QJsonDocument::fromJson(json).object(); }

// Starts an evaluation and keeps its result once it arrives.
struct Evaluation {
    std::optional<EvaluationResult> result;
    // The receiver passed to QCoro::connect. It lives exactly as long as the Evaluation whose
    // result the callback writes.
    QObject context;

    void start(const std::shared_ptr<CDPClient> &client, const QString &expression)
    {
        QCoro::connect(client->evaluate(expression), &context,
                       [this](EvaluationResult value) { result.emplace(std::move(value)); });
    }
};
} // namespace

class TestCDPClient : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void errorTexts()
    {
        // These texts are the reference that later tests compare descriptions against, for example
        // timeout in timeoutAndLateReply and httpError in listTargetsFailures.
        QCOMPARE(CDPError::httpError(404).description(), QStringLiteral("CDP HTTP error 404"));
        QCOMPARE(CDPError::evaluationFailed(QStringLiteral("boom")).description(),
                 QStringLiteral("CDP evaluation failed: boom"));
        QCOMPARE(CDPError::invalidURL().description(), QStringLiteral("Invalid CDP URL"));
        QCOMPARE(CDPError::notConnected().description(), QStringLiteral("CDP WebSocket not connected"));
        QCOMPARE(CDPError::decodingFailed().description(), QStringLiteral("CDP response decoding failed"));
        QCOMPARE(CDPError::timeout().description(), QStringLiteral("CDP request timed out"));
        QCOMPARE(CDPError::tooLarge().description(), QStringLiteral("CDP response too large"));
    }

    // The Part connects and evaluates at once: the request is held until the
    // handshake completes instead of being lost.
    void evaluateBeforeHandshakeAndIds()
    {
        ManualPage page;
        auto client = std::make_shared<CDPClient>(page.url());
        client->connect();
        // isConnected is already true right after connect, before the handshake; the request then
        // waits for the handshake, which QTRY_COMPARE gives time to finish.
        QVERIFY(client->isConnected());
        Evaluation first;
        first.start(client, QStringLiteral("1 + 1"));
        QTRY_COMPARE(page.received.size(), 1);
        const QJsonObject request = page.received.at(0);
        // Ids start at 1, and a request carries exactly the three members id, method and params.
        QCOMPARE(request.value("id").toInteger(), 1);
        QCOMPARE(request.value("method").toString(), QStringLiteral("Runtime.evaluate"));
        const QJsonObject params = request.value("params").toObject();
        QCOMPARE(params.value("expression").toString(), QStringLiteral("1 + 1"));
        QCOMPARE(params.value("returnByValue"), QJsonValue(true));
        QCOMPARE(params.value("awaitPromise"), QJsonValue(true));
        QCOMPARE(request.size(), 3);

        // A second request in flight gets the next id; replies out of order
        // reach their own requests.
        Evaluation second;
        second.start(client, QStringLiteral("'x'"));
        QTRY_COMPARE(page.received.size(), 2);
        QCOMPARE(page.received.at(1).value("id").toInteger(), 2);
        // The replies are sent in reverse order of the requests; each must reach its own
        // Evaluation by id.
        page.reply(parse(R"({"id":2,"result":{"result":{"type":"string","value":"x"}}})"));
        page.reply(parse(R"({"id":1,"result":{"result":{"type":"number","value":2}}})"));
        QTRY_VERIFY(first.result && second.result);
        QVERIFY(first.result->ok());
        QCOMPARE(*first.result->value(), QJsonValue(2));
        QCOMPARE(*second.result->value(), QJsonValue(QStringLiteral("x")));
        QCOMPARE(client->pendingCount(), 0);
        // After two requests nextId() reports 2. It stays 0 when no request has been sent, as
        // neverConnectedClientSendsNothing shows.
        QCOMPARE(client->nextId(), 2);
    }

    void replies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("value"); // JSON of [value], or empty for none
        QTest::addColumn<QString>("error");

        // A value under result.result is the result. An undefined type, a missing result, or a
        // result that is not an object is still a success, just with no value.
        QTest::newRow("value") << QByteArray(R"({"id":1,"result":{"result":{"type":"object","value":{"a":[1,2]}}}})")
                               << true << QByteArray(R"([{"a":[1,2]}])") << QString();
        QTest::newRow("null value") << QByteArray(R"({"id":1,"result":{"result":{"type":"object","value":null}}})")
                                    << true << QByteArray("[null]") << QString();
        QTest::newRow("undefined") << QByteArray(R"({"id":1,"result":{"result":{"type":"undefined"}}})") << true
                                   << QByteArray() << QString();
        QTest::newRow("no result object") << QByteArray(R"({"id":1})") << true << QByteArray() << QString();
        QTest::newRow("result not an object") << QByteArray(R"({"id":1,"result":5})") << true << QByteArray()
                                              << QString();
        // exceptionDetails make the call fail even when a result is present. The message is taken
        // from exception.description if there is one, then from text, and otherwise is a fixed
        // fallback.
        QTest::newRow("exception description")
            << QByteArray(R"({"id":1,"result":{"result":{},"exceptionDetails":{"text":"Uncaught","exception":{"description":"TypeError: x is undefined"}}}})")
            << false << QByteArray() << QStringLiteral("CDP evaluation failed: TypeError: x is undefined");
        QTest::newRow("exception text only")
            << QByteArray(R"({"id":1,"result":{"exceptionDetails":{"text":"Uncaught SyntaxError"}}})") << false
            << QByteArray() << QStringLiteral("CDP evaluation failed: Uncaught SyntaxError");
        QTest::newRow("exception without texts")
            << QByteArray(R"({"id":1,"result":{"exceptionDetails":{"lineNumber":3}}})") << false << QByteArray()
            << QStringLiteral("CDP evaluation failed: JS exception in evaluate");
        // A protocol error object fails with its message, or with "unknown CDP error" when it has
        // none. An error that is not an object is ignored, and the result is read as usual.
        QTest::newRow("protocol error") << QByteArray(R"({"id":1,"error":{"code":-32601,"message":"Method Foo was not found"}})")
                                        << false << QByteArray()
                                        << QStringLiteral("CDP evaluation failed: Method Foo was not found");
        QTest::newRow("protocol error without message") << QByteArray(R"({"id":1,"error":{"code":-32000}})") << false
                                                        << QByteArray()
                                                        << QStringLiteral("CDP evaluation failed: unknown CDP error");
        QTest::newRow("error not an object falls through to result")
            << QByteArray(R"({"id":1,"error":"x","result":{"result":{"value":7}}})") << true << QByteArray("[7]")
            << QString();
    }

    void replies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, ok);
        QFETCH(QByteArray, value);
        QFETCH(QString, error);

        ManualPage page;
        auto client = std::make_shared<CDPClient>(page.url());
        client->connect();
        Evaluation evaluation;
        evaluation.start(client, QStringLiteral("x"));
        QTRY_COMPARE(page.received.size(), 1);
        // The row's bytes are sent as text unchanged, so rows can hold members and shapes that the
        // client would never produce itself.
        page.send(QString::fromUtf8(reply));
        QTRY_VERIFY(evaluation.result);
        QCOMPARE(evaluation.result->ok(), ok);
        if (ok) {
            if (value.isEmpty()) {
                QVERIFY(!evaluation.result->value().has_value());
            } else {
                QVERIFY(evaluation.result->value().has_value());
                QCOMPARE(*evaluation.result->value(), QJsonDocument::fromJson(value).array().at(0));
            }
        } else {
            QCOMPARE(evaluation.result->error().kind(), CDPError::Kind::evaluationFailed);
            QCOMPARE(evaluation.result->error().description(), error);
        }
        // Every reply, success or failure, takes its request out of the pending table.
        QCOMPARE(client->pendingCount(), 0);
    }

    // Garbage, events and replies to other ids leave the waiting request alone.
    void garbageAndUnmatchedMessagesAreDropped()
    {
        ManualPage page;
        auto client = std::make_shared<CDPClient>(page.url());
        client->connect();
        Evaluation evaluation;
        evaluation.start(client, QStringLiteral("x"));
        QTRY_COMPARE(page.received.size(), 1);
        // None of these may settle id 1: text that is not JSON, an array, an event with no id, the
        // id as a string, an unknown id, a fractional id, and a binary frame whose bytes do not
        // form a readable message.
        page.send(QStringLiteral("not json"));
        page.send(QStringLiteral("[1,2,3]"));
        page.send(QStringLiteral(R"({"method":"Runtime.consoleAPICalled","params":{}})"));
        page.send(QStringLiteral(R"({"id":"1","result":{"result":{"value":1}}})"));
        page.send(QStringLiteral(R"({"id":99,"result":{"result":{"value":1}}})"));
        page.send(QStringLiteral(R"({"id":1.5,"error":{"message":"half"}})"));
        page.socket->sendBinaryMessage(QByteArray("\xff\xfe{\"id\":1}", 10));
        // 200 ms gives every one of these messages time to arrive; the request must still be
        // waiting afterwards.
        QTest::qWait(200);
        QVERIFY(!evaluation.result);
        QVERIFY(client->isPending(1));

        // A binary frame holding UTF-8 text is read like a text frame.
        page.socket->sendBinaryMessage(QByteArray(R"({"id":1,"result":{"result":{"value":"é"}}})"));
        QTRY_VERIFY(evaluation.result);
        QCOMPARE(*evaluation.result->value(), QJsonValue(QStringLiteral("é")));
        // A second reply to the same id finds nothing waiting.
        page.send(QStringLiteral(R"({"id":1,"result":{"result":{"value":2}}})"));
        QTest::qWait(50);
        QCOMPARE(client->pendingCount(), 0);
    }

    void farSideCloseFailsEveryWaitingRequest()
    {
        ManualPage page;
        auto client = std::make_shared<CDPClient>(page.url());
        client->connect();
        Evaluation first, second;
        first.start(client, QStringLiteral("a"));
        second.start(client, QStringLiteral("b"));
        QTRY_COMPARE(page.received.size(), 2);
        // Closing from the page side ends the connection without any reply, so both waiting
        // requests fail as not connected.
        page.socket->close();
        QTRY_VERIFY(first.result && second.result);
        QCOMPARE(first.result->error(), CDPError::notConnected());
        QCOMPARE(second.result->error(), CDPError::notConnected());
        QCOMPARE(client->pendingCount(), 0);
        QVERIFY(!client->isConnected());

        // A closed client fails at once and sends nothing; ids keep counting.
        Evaluation after;
        after.start(client, QStringLiteral("c"));
        // Checked without QTRY: the failure is delivered before start returns. nextId staying at 2
        // shows that no id was used.
        QVERIFY(after.result);
        QCOMPARE(after.result->error(), CDPError::notConnected());
        QCOMPARE(client->nextId(), 2);
    }

    void disconnectClosesGoingAwayAndFailsWaiting()
    {
        ManualPage page;
        auto client = std::make_shared<CDPClient>(page.url());
        client->connect();
        Evaluation evaluation;
        evaluation.start(client, QStringLiteral("a"));
        QTRY_COMPARE(page.received.size(), 1);
        // The client's own disconnect fails the waiting request and closes the socket with the
        // going-away code, which the page records.
        client->disconnect();
        QTRY_VERIFY(evaluation.result);
        QCOMPARE(evaluation.result->error(), CDPError::notConnected());
        QTRY_COMPARE(page.closeCode, int(QWebSocketProtocol::CloseCodeGoingAway));
        QCOMPARE(client->nextId(), 1);
    }

    void neverConnectedClientSendsNothing()
    {
        ManualPage page;
        auto client = std::make_shared<CDPClient>(page.url());
        Evaluation evaluation;
        evaluation.start(client, QStringLiteral("a"));
        // Without connect, evaluate fails at once, takes no id, and no socket ever reaches the
        // page.
        QVERIFY(evaluation.result);
        QCOMPARE(evaluation.result->error(), CDPError::notConnected());
        QCOMPARE(client->nextId(), 0);
        QTest::qWait(50);
        QVERIFY(page.socket == nullptr);
    }

    // A failed handshake fails the held request as not connected, at once
    // rather than at its time limit.
    void failedHandshakeFailsHeldRequest()
    {
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost, 0);
        const quint16 port = closed.serverPort();
        // The port comes from a server that has just closed, so the connection is refused. The
        // client's 10 s limit is far above the 5 s wait, which shows the failure came from the
        // handshake and not from the timer.
        closed.close();
        auto client = std::make_shared<CDPClient>(QUrl(QStringLiteral("ws://127.0.0.1:%1/x").arg(port)), 10s);
        client->connect();
        Evaluation evaluation;
        evaluation.start(client, QStringLiteral("a"));
        QTRY_VERIFY_WITH_TIMEOUT(evaluation.result, 5000);
        QCOMPARE(evaluation.result->error(), CDPError::notConnected());
        QVERIFY(!client->isConnected());
        QCOMPARE(client->pendingCount(), 0);
    }

    // A reply that never comes fails the request after the time limit; it
    // leaves pending, and its late reply is dropped.
    void timeoutAndLateReply()
    {
        ManualPage page;
        // A 300 ms limit in place of the 3000 ms default, which the next line pins down.
        auto client = std::make_shared<CDPClient>(page.url(), 300ms);
        QCOMPARE(CDPClient::defaultRequestTimeout, 3000ms);
        client->connect();
        Evaluation evaluation;
        QElapsedTimer timer;
        timer.start();
        evaluation.start(client, QStringLiteral("a"));
        QTRY_VERIFY(evaluation.result);
        // 280 rather than 300 leaves room for timer slack.
        QVERIFY(timer.elapsed() >= 280);
        QCOMPARE(evaluation.result->error(), CDPError::timeout());
        QCOMPARE(evaluation.result->error().description(), QStringLiteral("CDP request timed out"));
        QCOMPARE(client->pendingCount(), 0);
        QVERIFY(client->isConnected());

        // The late reply to id 1 arrives after its request has timed out. The next request must
        // still get id 2 and receive only its own reply.
        page.reply(parse(R"({"id":1,"result":{"result":{"value":"late"}}})"));
        Evaluation next;
        next.start(client, QStringLiteral("b"));
        QTRY_COMPARE(page.received.size(), 2);
        QCOMPARE(page.received.at(1).value("id").toInteger(), 2);
        page.reply(parse(R"({"id":2,"result":{"result":{"value":"fresh"}}})"));
        QTRY_VERIFY(next.result);
        QCOMPARE(*next.result->value(), QJsonValue(QStringLiteral("fresh")));
    }

    void tablePagesFilter_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("kept");
        // A target is kept only when its type is exactly "page" (so "Page" is dropped) and its URL
        // holds the site name in any case. URLs whose paths are the updater, dialog, screen picker
        // or downloading pages are dropped, whatever their case.
        QTest::newRow("table page") << "page" << "https://game.clubwpt.com/table?room_id=1" << true;
        QTest::newRow("mixed case") << "page" << "file:///x/ClubWPT-Table.html" << true;
        QTest::newRow("no clubwpt") << "page" << "https://example.com/table" << false;
        QTest::newRow("updater") << "page" << "https://clubwpt.com/Update/Index.HTML" << false;
        QTest::newRow("dialog") << "page" << "https://clubwpt.com/dialog/index.html?x" << false;
        QTest::newRow("screen picker") << "page" << "https://clubwpt.com/Sentry-Screen-Picker" << false;
        QTest::newRow("downloading") << "page" << "https://clubwpt.com/downloading/index.html" << false;
        QTest::newRow("worker") << "service_worker" << "https://clubwpt.com/sw.js" << false;
        QTest::newRow("browser ui") << "browser_ui" << "chrome://clubwpt" << false;
        QTest::newRow("Page") << "Page" << "https://clubwpt.com/table" << false;
    }

    void tablePagesFilter()
    {
        QFETCH(QString, type);
        QFETCH(QString, url);
        QFETCH(bool, kept);
        const CDPTarget before{"0", "page", "", "https://clubwpt.com/a", "ws://127.0.0.1/0"};
        const CDPTarget target{"1", type, "t", url, "ws://127.0.0.1:9222/devtools/page/1"};
        const CDPTarget after{"2", "page", "", "https://clubwpt.com/b", "ws://127.0.0.1/2"};
        // The target sits between two kept neighbours, so the comparison also checks that order is
        // kept and that only the target can go.
        const QList<CDPTarget> expected = kept ? QList<CDPTarget>{before, target, after} : QList<CDPTarget>{before, after};
        QCOMPARE(tablePages({before, target, after}), expected);
    }

    void listTargetsDecodesTheList()
    {
        QHttpServer server;
        server.route(QStringLiteral("/json"), [] {
            const QJsonObject page{{"id", "B"}, {"type", "page"}, {"title", "T"},
                                   {"url", "https://clubwpt.com/?room_id=1"},
                                   {"webSocketDebuggerUrl", "ws://127.0.0.1:1/devtools/page/B"}, {"extra", 1}};
            const QJsonObject other{{"id", "A"}, {"type", "browser_ui"}, {"title", ""}, {"url", "chrome://x"},
                                    {"webSocketDebuggerUrl", "ws://127.0.0.1:1/devtools/page/A"}};
            return QHttpServerResponse(QByteArray("application/json"),
                                       QJsonDocument(QJsonArray{page, other}).toJson());
        });
        const quint16 port = server.listen(QHostAddress::LocalHost, 0);
        const auto result = awaitTask(listTargets(QStringLiteral("127.0.0.1"), port));
        QVERIFY(result);
        QVERIFY(result->ok());
        QCOMPARE(result->value().size(), 2);
        // Extra members are ignored. listTargets keeps every target in the endpoint's order,
        // including ones that are not pages; filtering is left to tablePages.
        QCOMPARE(result->value().at(0),
                 (CDPTarget{"B", "page", "T", "https://clubwpt.com/?room_id=1", "ws://127.0.0.1:1/devtools/page/B"}));
        QCOMPARE(result->value().at(1).id, QStringLiteral("A"));
    }

    void listTargetsFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("passedThrough");
        // A non-2xx status becomes httpError with that status, whatever the body. A 200 with a
        // body that does not decode into targets becomes a PassedThroughError from the json
        // source; the last two rows cover a missing debugger URL and an id that is not a string.
        QTest::newRow("404") << 404 << QByteArray("gone") << QStringLiteral("CDP HTTP error 404") << false;
        QTest::newRow("500") << 500 << QByteArray("[]") << QStringLiteral("CDP HTTP error 500") << false;
        QTest::newRow("not json") << 200 << QByteArray("<html>") << QString() << true;
        QTest::newRow("not an array") << 200 << QByteArray(R"({"id":"A"})") << QString() << true;
        QTest::newRow("missing member")
            << 200 << QByteArray(R"([{"id":"A","type":"page","title":"","url":"x"}])") << QString() << true;
        QTest::newRow("member not a string")
            << 200 << QByteArray(R"([{"id":1,"type":"page","title":"","url":"x","webSocketDebuggerUrl":"wsa"}])")
            << QString() << true;
    }

    void listTargetsFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        QFETCH(bool, passedThrough);
        QHttpServer server;
        server.route(QStringLiteral("/json"), [=] {
            return QHttpServerResponse(QByteArray("application/json"), body, QHttpServerResponse::StatusCode(status));
        });
        const quint16 port = server.listen(QHostAddress::LocalHost, 0);
        const auto result = awaitTask(listTargets(QStringLiteral("127.0.0.1"), port));
        QVERIFY(result);
        QVERIFY(!result->ok());
        if (passedThrough) {
            QVERIFY(std::holds_alternative<PassedThroughError>(result->error()));
            QCOMPARE(std::get<PassedThroughError>(result->error()).source, PassedThroughError::Source::json);
        } else {
            QCOMPARE(std::get<CDPError>(result->error()), CDPError::httpError(status));
            QCOMPARE(describe(result->error()), error);
        }
    }

    void listTargetsTransportErrors()
    {
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost, 0);
        const quint16 port = closed.serverPort();
        closed.close();
        // A refused connection is reported as a transport error, while a host holding a space and
        // a slash gives invalidURL.
        auto result = awaitTask(listTargets(QStringLiteral("127.0.0.1"), port));
        QVERIFY(result && !result->ok());
        QCOMPARE(std::get<PassedThroughError>(result->error()).source, PassedThroughError::Source::transport);

        result = awaitTask(listTargets(QStringLiteral("bad host/"), 9222));
        QVERIFY(result && !result->ok());
        QCOMPARE(std::get<CDPError>(result->error()), CDPError::invalidURL());
    }

    // A target list over 4 MB is refused while it arrives, however it is sent.
    void listTargetsRefusesHugeAnswers_data()
    {
        QTest::addColumn<std::optional<qint64>>("declaredLength");
        // Three ways to send too much: endless chunks, a declared 5 MiB, and a declared 2^40 bytes
        // that never arrive.
        QTest::newRow("endless chunked") << std::optional<qint64>();
        QTest::newRow("declared 5 MB") << std::optional<qint64>(5 * 1024 * 1024);
        QTest::newRow("declared 1 TB") << std::optional<qint64>(Q_INT64_C(1) << 40);
    }

    void listTargetsRefusesHugeAnswers()
    {
        QFETCH(std::optional<qint64>, declaredLength);
        FloodingEndpoint endpoint(declaredLength);
        const auto result = awaitTask(listTargets(QStringLiteral("127.0.0.1"), endpoint.server.serverPort()));
        QVERIFY(result && !result->ok());
        QCOMPARE(result->error(), CDPFailure(CDPError::tooLarge()));
        // Stopped near the limit (plus what the sockets buffer), far from the cap.
        QVERIFY2(endpoint.sent < FloodingEndpoint::cap / 2, QByteArray::number(endpoint.sent));
    }

    // Just under the limit is still a target list.
    void listTargetsTakesLargeLists()
    {
        QHttpServer server;
        server.route(QStringLiteral("/json"), [] {
            // The title alone is 3 MiB, which puts the whole list just under the 4 MB limit.
            const QJsonObject page{{"id", "B"}, {"type", "page"}, {"title", QString(3 * 1024 * 1024, 'T')},
                                   {"url", "https://clubwpt.com/?room_id=1"},
                                   {"webSocketDebuggerUrl", "ws://127.0.0.1:1/devtools/page/B"}};
            return QHttpServerResponse(QByteArray("application/json"), QJsonDocument(QJsonArray{page}).toJson());
        });
        const quint16 port = server.listen(QHostAddress::LocalHost, 0);
        const auto result = awaitTask(listTargets(QStringLiteral("127.0.0.1"), port));
        QVERIFY(result && result->ok());
        QCOMPARE(result->value().size(), 1);
    }

    // Messages and frames over 4 MB close the socket and fail the waiting
    // request; a 3 MB reply is still read.
    void largeMessagesAreRefused_data()
    {
        QTest::addColumn<qint64>("frameSize");
        // The 3 MiB reply, then the 5 MiB one, are sent either in 512 KiB frames (about 7 and 10
        // frames) or as a single frame each, so both the message limit and the frame limit are
        // exercised.
        QTest::newRow("many frames") << qint64(512 * 1024);
        QTest::newRow("one frame") << qint64(8 * 1024 * 1024);
    }

    void largeMessagesAreRefused()
    {
        QFETCH(qint64, frameSize);
        ManualPage page;
        auto client = std::make_shared<CDPClient>(page.url());
        client->connect();
        const auto answer = [&](qint64 id, qsizetype bytes) {
            // Waits until the id-th request has arrived, so the reply goes to a request the client
            // is waiting on.
            QTRY_COMPARE(page.received.size(), int(id));
            page.socket->setOutgoingFrameSize(quint64(frameSize));
            page.reply(QJsonObject{
                {"id", id},
                {"result", QJsonObject{{"result", QJsonObject{{"value", QString(bytes, QLatin1Char('v'))}}}}}});
        };

        Evaluation first;
        first.start(client, "1");
        answer(1, 3 * 1024 * 1024);
        QTRY_VERIFY(first.result);
        QVERIFY(first.result->ok());
        QCOMPARE(first.result->value()->toString().size(), 3 * 1024 * 1024);

        Evaluation second;
        second.start(client, "2");
        answer(2, 5 * 1024 * 1024);
        QTRY_VERIFY(second.result);
        // The 5 MiB reply closes the socket, so the request fails as not connected rather than as
        // too large, and the client is left disconnected.
        QCOMPARE(second.result->error(), CDPError::notConnected());
        QVERIFY(!client->isConnected());
    }

    // An endpoint that drips its answer, one byte well inside any inactivity
    // limit, fails once the deadline for the whole request has passed.
    void listTargetsDeadlineCoversTheWholeRequest()
    {
        QTcpServer dripping;
        dripping.listen(QHostAddress::LocalHost, 0);
        QTimer drip;
        QList<QTcpSocket *> sockets;
        connect(&dripping, &QTcpServer::newConnection, this, [&] {
            QTcpSocket *socket = dripping.nextPendingConnection();
            sockets.append(socket);
            // The headers declare 100000 bytes. At one space every 20 ms the body would take about
            // 2000 s, so only a deadline covering the whole request can end it.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n[");
        });
        connect(&drip, &QTimer::timeout, this, [&] {
            for (QTcpSocket *socket : std::as_const(sockets))
                socket->write(" ");
        });
        drip.start(20);
        const auto result =
            awaitTask(listTargets(QStringLiteral("127.0.0.1"), dripping.serverPort(), 300ms), 10s);
        QVERIFY(result && !result->ok());
        QVERIFY(std::holds_alternative<PassedThroughError>(result->error()));
        QCOMPARE(std::get<PassedThroughError>(result->error()).source, PassedThroughError::Source::transport);
        // The description names the deadline that was passed.
        QCOMPARE(describe(result->error()), QStringLiteral("The page list did not arrive within 300 ms"));
    }

    // An endpoint that accepts and never answers fails after 2 seconds.
    void listTargetsTimesOut()
    {
        // Accepts connections but never reads or writes, so only the default deadline of
        // listTargets can end the request.
        QTcpServer silent;
        silent.listen(QHostAddress::LocalHost, 0);
        QElapsedTimer timer;
        timer.start();
        const auto result = awaitTask(listTargets(QStringLiteral("127.0.0.1"), silent.serverPort()));
        QVERIFY(result && !result->ok());
        QVERIFY(std::holds_alternative<PassedThroughError>(result->error()));
        // The bounds of 1.9 s and 5 s allow for timer slack around the deadline while still ruling
        // out both an early failure and a hang until awaitTask's own limit.
        QVERIFY2(timer.elapsed() >= 1900 && timer.elapsed() < 5000, QByteArray::number(timer.elapsed()));
    }
};

TARNWICK_TEST_MAIN(TestCDPClient)
#include "tst_cdpclient.moc"
