#pragma once

#include "CDPTypes.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

class QWebSocket;

// The JSON value of a Runtime.evaluate or Runtime.callFunctionOn result
// (none for undefined); an exception thrown in the page fails with
// evaluationFailed and the exception's description.
EvaluationResult evaluationValue(const QJsonObject &result);

// One DevTools connection to one page: sends protocol commands over the
// page's WebSocket and hands back their replies. Main thread only; create it
// through std::make_shared, because a waiting command keeps its client alive
// until it is finished.
class CDPClient : public std::enable_shared_from_this<CDPClient> {
public:
    // A request whose reply does not arrive in time fails with timeout, so a
    // page that never answers cannot stall the reader's loop.
    static constexpr std::chrono::milliseconds defaultRequestTimeout{3000};
    // A reply is a few kilobytes; a larger message or frame closes the
    // socket instead of growing memory.
    static constexpr qint64 maxIncomingSize = 4 * 1024 * 1024;

    explicit CDPClient(QUrl webSocketURL, std::chrono::milliseconds requestTimeout = defaultRequestTimeout);
    ~CDPClient();
    CDPClient(const CDPClient &) = delete;
    CDPClient &operator=(const CDPClient &) = delete;

    const QUrl &webSocketURL() const { return m_webSocketURL; }
    bool isConnected() const { return m_isConnected; }
    // The id of the last request sent; the first request has id 1.
    qint64 nextId() const { return m_nextId; }
    qsizetype pendingCount() const { return m_pending.size(); }
    bool isPending(qint64 id) const { return m_pending.contains(id); }
    std::chrono::milliseconds requestTimeout() const { return m_requestTimeout; }
    // Whether a message over maxIncomingSize was refused and logged. A client
    // that replaces one for the same page takes this over, so a page that
    // keeps sending too much is logged once, not at every new connection.
    bool refusalLogged() const { return m_refusalLogged; }
    void setRefusalLogged(bool logged) { m_refusalLogged = logged; }

    // Opens the socket without waiting for the handshake; a failed handshake
    // disconnects the client. Does nothing while a socket exists.
    void connect();
    // Closes the socket (code 1001) and fails every waiting request with
    // notConnected.
    void disconnect();
    // Evaluates an expression in the page and returns its JSON value (none
    // for undefined). Waits for the handshake when the socket is still
    // opening; requests in flight at once are matched to replies by id.
    QCoro::Task<EvaluationResult> evaluate(QString expression);
    // Sends one protocol command and returns the reply's "result" object
    // (empty when the reply has none). A protocol error (an "error" object:
    // unknown method, an object or context that no longer exists) fails
    // with evaluationFailed and the error's message; an exception thrown in
    // the page is not an error here but part of the result.
    QCoro::Task<CommandResult> command(QString method, QJsonObject params);
    // Sends a command whose reply nobody waits for; false when it could not
    // be sent (no open socket).
    bool sendWithoutReply(const QString &method, const QJsonObject &params);

    // One inbound message; anything that is not a reply to a waiting request
    // is dropped.
    void handleMessage(const QString &text);

    struct Completion;

private:

    void finish(qint64 id, CommandResult result);
    void send(qint64 id, const QString &text);
    void sendHeldRequests();

    const QUrl m_webSocketURL;
    const std::chrono::milliseconds m_requestTimeout;
    QWebSocket *m_socket = nullptr;
    qint64 m_nextId = 0;
    QHash<qint64, std::shared_ptr<Completion>> m_pending;
    // Requests made before the handshake completed: a message sent earlier
    // would be dropped by the socket.
    QList<std::pair<qint64, QString>> m_heldUntilOpen;
    bool m_isConnected = false;
    bool m_refusalLogged = false;
};
