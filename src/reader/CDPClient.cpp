/*
 * Sends DevTools protocol commands over one WebSocket and matches each reply to its request by id.
 * Each command gets a fresh id and a shared Completion with a time limit, kept in m_pending. The
 * command is sent at once, or held until the connected signal flushes it. A reply (through
 * handleMessage), a timeout, a failed send or disconnect each finish a completion, and only the
 * path that takes it out of m_pending does so. The awaiting coroutine resumes from a queued call
 * on the event loop, and evaluationValue turns a Runtime.evaluate result into a value or an error.
 */
#include "CDPClient.h"

#include "common/Log.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QTimer>
#include <QWebSocket>

#include <coroutine>
#include <optional>

namespace {
// The stateless decoder starts fresh on every call, and any invalid sequence sets hasError, so the
// whole message is refused instead of reaching handleMessage with replacement characters.
std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}
} // namespace

// A one-shot completion of one request, awaited by its evaluate(). It is
// finished exactly once: whoever removes it from pending finishes it. The
// waiter resumes from the event loop, never inside the socket's signal that
// delivered the reply.
struct CDPClient::Completion {
    // Set only by finish. await_ready checks it, so a request finished before its co_await (a send
    // that wrote nothing) is never suspended.
    std::optional<CommandResult> result;
    std::coroutine_handle<> waiter;
    QTimer timeLimit;

    void finish(CommandResult value)
    {
        timeLimit.stop();
        result.emplace(std::move(value));
        // Clearing the waiter first means a second finish cannot resume the same coroutine again.
        if (auto handle = std::exchange(waiter, {}))
            QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); },
                                      Qt::QueuedConnection);
    }

};

namespace {
// What evaluate() awaits. It only refers to the completion, which the
// awaiting frame owns: g++ 12 destroys a temporary awaiter twice when it is
// awaited inside co_return, so the awaiter must own nothing, and it is
// awaited as a named local.
struct CompletionAwaiter {
    CDPClient::Completion &completion;

    bool await_ready() const noexcept { return completion.result.has_value(); }
    void await_suspend(std::coroutine_handle<> handle) noexcept { completion.waiter = handle; }
    CommandResult await_resume() { return std::move(*completion.result); }
};
} // namespace

CDPClient::CDPClient(QUrl webSocketURL, std::chrono::milliseconds requestTimeout)
    : m_webSocketURL(std::move(webSocketURL)), m_requestTimeout(requestTimeout)
{
}

CDPClient::~CDPClient()
{
    disconnect();
}

void CDPClient::connect()
{
    // After disconnect m_socket is null, so connect can open a new socket on the same client.
    if (m_socket)
        return;
    auto *socket = new QWebSocket;
    m_socket = socket;
    socket->setMaxAllowedIncomingFrameSize(maxIncomingSize);
    socket->setMaxAllowedIncomingMessageSize(maxIncomingSize);
    // Every connection uses the socket as its context, so socket->disconnect() in disconnect()
    // cuts them all before close() could re-enter through the disconnected signal.
    QObject::connect(socket, &QWebSocket::connected, socket, [this] { sendHeldRequests(); });
    QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                     [this](const QString &text) { handleMessage(text); });
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket, [this](const QByteArray &bytes) {
        if (const auto text = strictUtf8(bytes))
            handleMessage(*text);
    });
    // A failed handshake, a dropped connection or a close from the far side
    // all end the client.
    QObject::connect(socket, &QWebSocket::disconnected, socket, [this] { disconnect(); });
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), socket, [this](QAbstractSocket::SocketError error) {
        qCDebug(lcReader) << "WebSocket error" << error << "on" << m_webSocketURL;
        disconnect();
    });
    // Set before the handshake, so commands issued while opening are accepted and held in
    // m_heldUntilOpen.
    m_isConnected = true;
    socket->open(m_webSocketURL);
}

void CDPClient::disconnect()
{
    m_isConnected = false;
    // Taking the pointer out first makes a nested disconnect (from the socket's own error or
    // disconnected signal) skip the socket part.
    if (QWebSocket *socket = std::exchange(m_socket, nullptr)) {
        // The size limit shows up as close code TooMuchData; the flag keeps it to one warning per
        // client and per client that inherits the flag.
        if (socket->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData && !m_refusalLogged) {
            m_refusalLogged = true;
            qCWarning(lcReader) << "Refused a message larger than" << maxIncomingSize << "bytes from"
                                << m_webSocketURL;
        }
        socket->disconnect();
        socket->close(QWebSocketProtocol::CloseCodeGoingAway);
        // This may run inside one of the socket's own signals.
        socket->deleteLater();
    }
    // Held requests need no finishing of their own: each is also in m_pending and fails with
    // notConnected below.
    m_heldUntilOpen.clear();
    // Emptied before finishing, so m_pending stays empty and is not changed while the copy is
    // walked.
    const auto pending = std::exchange(m_pending, {});
    for (const auto &completion : pending)
        completion->finish(CDPError::notConnected());
}

QCoro::Task<EvaluationResult> CDPClient::evaluate(QString expression)
{
    // Held across the await so the client outlives its waiting command.
    const auto self = shared_from_this();
    const QJsonObject params{{QStringLiteral("expression"), expression},
                             {QStringLiteral("returnByValue"), true},
                             {QStringLiteral("awaitPromise"), true}};
    // returnByValue asks for the value as JSON rather than a remote object; awaitPromise waits for
    // a returned promise to settle.
    const CommandResult reply = co_await command(QStringLiteral("Runtime.evaluate"), params);
    if (!reply)
        co_return reply.error();
    co_return evaluationValue(reply.value());
}

QCoro::Task<CommandResult> CDPClient::command(QString method, QJsonObject params)
{
    const auto self = shared_from_this();
    if (!m_isConnected || !m_socket)
        co_return CDPError::notConnected();

    // Pre-increment from 0, so the first id is 1 and id 0 never names a request.
    const qint64 id = ++m_nextId;
    const QJsonObject request{{QStringLiteral("id"), id},
                              {QStringLiteral("method"), method},
                              {QStringLiteral("params"), params}};
    const auto text = strictUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact));
    if (!text)
        co_return CDPError::decodingFailed();

    // Shared between m_pending and this frame: after a reply or timeout takes it out of m_pending,
    // the frame still holds the result.
    auto completion = std::make_shared<Completion>();
    m_pending.insert(id, completion);
    completion->timeLimit.setSingleShot(true);
    // The weak pointer keeps the timer from holding the client alive. finish(id) does nothing once
    // the id has left m_pending, so a timeout after the reply changes nothing.
    QObject::connect(&completion->timeLimit, &QTimer::timeout, &completion->timeLimit,
                     [weak = weak_from_this(), id] {
                         if (const auto client = weak.lock())
                             client->finish(id, CDPError::timeout());
                     });
    completion->timeLimit.start(m_requestTimeout);

    // During the handshake the socket drops messages, so the request waits for sendHeldRequests.
    if (m_socket->state() == QAbstractSocket::ConnectedState)
        send(id, *text);
    else
        m_heldUntilOpen.append({id, *text});

    CompletionAwaiter awaiter{*completion};
    CommandResult result = co_await awaiter;
    co_return result;
}

bool CDPClient::sendWithoutReply(const QString &method, const QJsonObject &params)
{
    // Unlike command, nothing is held while the socket is opening; the caller simply gets false.
    if (!m_isConnected || !m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return false;
    // Its id is never pending, so the reply is dropped when it comes.
    const QJsonObject request{{QStringLiteral("id"), ++m_nextId},
                              {QStringLiteral("method"), method},
                              {QStringLiteral("params"), params}};
    return m_socket->sendTextMessage(QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact))) > 0;
}

void CDPClient::send(qint64 id, const QString &text)
{
    // A send that writes nothing will never be answered.
    if (!m_socket || m_socket->sendTextMessage(text) <= 0)
        finish(id, CDPError::notConnected());
}

void CDPClient::sendHeldRequests()
{
    const auto held = std::exchange(m_heldUntilOpen, {});
    // A held request that timed out or was failed meanwhile is no longer pending and is not sent.
    for (const auto &[id, text] : held) {
        if (m_pending.contains(id))
            send(id, text);
    }
}

void CDPClient::finish(qint64 id, CommandResult result)
{
    if (const auto completion = m_pending.take(id))
        completion->finish(std::move(result));
}

void CDPClient::handleMessage(const QString &text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject())
        return;
    const QJsonObject message = document.object();
    const QJsonValue idValue = message.value(QLatin1String("id"));
    // QJsonValue stores every number as a double, so a numeric id is checked with isDouble.
    if (!idValue.isDouble())
        return;
    // Not a whole number: no request of ours (ids start at 1).
    const qint64 id = idValue.toInteger(0);
    const auto completion = m_pending.take(id);
    if (!completion)
        return;

    const QJsonValue error = message.value(QLatin1String("error"));
    // An "error" object wins over any "result"; a missing or non-string message gets a fixed text.
    if (error.isObject()) {
        const QJsonValue text = error.toObject().value(QLatin1String("message"));
        completion->finish(CDPError::evaluationFailed(text.isString() ? text.toString()
                                                                       : QStringLiteral("unknown CDP error")));
        return;
    }
    const QJsonValue result = message.value(QLatin1String("result"));
    // A reply without a result object still succeeds, with an empty object.
    completion->finish(result.isObject() ? result.toObject() : QJsonObject());
}

EvaluationResult evaluationValue(const QJsonObject &outer)
{
    // exceptionDetails marks an exception thrown in the page. The text prefers
    // exception.description, then details.text, then a fixed message.
    const QJsonValue details = outer.value(QLatin1String("exceptionDetails"));
    if (details.isObject()) {
        const QJsonObject detailObject = details.toObject();
        const QJsonValue description =
            detailObject.value(QLatin1String("exception")).toObject().value(QLatin1String("description"));
        const QJsonValue detailText = detailObject.value(QLatin1String("text"));
        QString messageText = QStringLiteral("JS exception in evaluate");
        if (description.isString())
            messageText = description.toString();
        else if (detailText.isString())
            messageText = detailText.toString();
        return CDPError::evaluationFailed(messageText);
    }
    const QJsonValue inner = outer.value(QLatin1String("result"));
    // A present "value" is returned even when it is null. A missing one, as for undefined, returns
    // success with no value.
    if (inner.isObject() && inner.toObject().contains(QLatin1String("value")))
        return std::optional<QJsonValue>(inner.toObject().value(QLatin1String("value")));
    return std::optional<QJsonValue>();
}
