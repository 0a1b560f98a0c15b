#pragma once

#include "reader/CDPTypes.h"

#include <QEventLoop>
#include <QHash>
#include <QHttpServer>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

// Runs a task on the event loop until it finishes; fails the test (and
// returns none) when it takes longer than the limit.
template <typename T>
std::optional<T> awaitTask(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(15))
{
    std::optional<T> result;
    QEventLoop loop;
    QCoro::connect(std::move(task), &loop, [&](T value) {
        result.emplace(std::move(value));
        loop.quit();
    });
    if (!result) {
        QTimer::singleShot(limit, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return result;
}

inline bool awaitTask(QCoro::Task<> task, std::chrono::milliseconds limit = std::chrono::seconds(15))
{
    bool done = false;
    QEventLoop loop;
    QCoro::connect(std::move(task), &loop, [&] {
        done = true;
        loop.quit();
    });
    if (!done) {
        QTimer::singleShot(limit, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done;
}

// A DevTools endpoint the test controls: /json over HTTP, and one WebSocket
// per page. An evaluation with an object group installs a function and
// answers its handle; calls on a handle the page still has, and plain
// evaluations, answer with the value set for that page.
class FakeDevTools : public QObject {
    Q_OBJECT

public:
    FakeDevTools();
    ~FakeDevTools() override;

    quint16 httpPort() const { return m_httpPort; }
    quint16 webSocketPort() const { return m_webSocketServer.serverPort(); }

    // Adds a page to the target list; its socket answers with result.
    CDPTarget addPage(const QString &id, const QString &url, const QString &type = QStringLiteral("page"));
    void removePage(const QString &id);
    void setTargets(const QList<CDPTarget> &targets) { m_targets = targets; }
    QList<CDPTarget> targets() const { return m_targets; }

    // The value a page's evaluations return; an undefined QJsonValue means
    // the reply carries no value, and a page without an entry never replies.
    void setResult(const QString &pageID, const QJsonValue &value) { m_results.insert(pageID, value); }
    void setSilent(const QString &pageID) { m_results.remove(pageID); }
    // Closes the HTTP port and its connections: listings are refused as
    // when the client quit.
    void stopListing();
    // Makes /json fail with this status (0: answer normally).
    void setListStatus(int status) { m_listStatus = status; }

    // Aborts the page's sockets from this side, as a renderer hiccup or a
    // killed connection would.
    void dropConnections(const QString &pageID);

    // The page's context goes, as after a reload or a navigation: the
    // handles given out so far are unknown from now on.
    void forgetHandles(const QString &pageID) { m_handles.remove(pageID); }

    int listRequests() const { return m_listRequests; }
    // Readings: calls on a handle and plain evaluations.
    int evaluations(const QString &pageID) const { return m_evaluations.value(pageID); }
    int installs(const QString &pageID) const { return m_installs.value(pageID); }
    // Whether the last call asked for a full reply.
    bool lastCallWasFull(const QString &pageID) const { return m_lastCallFull.value(pageID); }
    // The object groups released, in order, with their page.
    QStringList releasedGroups() const { return m_released; }
    int totalEvaluations() const;
    int openSockets() const { return int(m_sockets.size()); }

private:
    void answer(QWebSocket *socket, const QString &pageID, const QString &message);

    QHttpServer m_http;
    QWebSocketServer m_webSocketServer;
    quint16 m_httpPort = 0;
    QList<CDPTarget> m_targets;
    QHash<QString, QJsonValue> m_results;
    QHash<QString, int> m_evaluations;
    QHash<QString, int> m_installs;
    QHash<QString, QSet<QString>> m_handles;
    QHash<QString, bool> m_lastCallFull;
    QStringList m_released;
    QList<QWebSocket *> m_sockets;
    int m_listRequests = 0;
    int m_listStatus = 0;
};

// A sleep that ends only when the test ends it, so a tick that waits for a
// late reading goes on without any real time passing.
class ManualSleep {
public:
    ManualSleep() = default;
    ManualSleep(const ManualSleep &) = delete;
    ManualSleep &operator=(const ManualSleep &) = delete;
    // Ends every sleep still running: no waiting coroutine is left behind.
    ~ManualSleep() { end(); }

    std::function<QCoro::Task<>(QObject *, std::chrono::milliseconds)> function()
    {
        return [this](QObject *, std::chrono::milliseconds) { return wait(this); };
    }
    int sleeping() const { return int(m_sleepers.size()); }
    void end()
    {
        for (const std::coroutine_handle<> sleeper : std::exchange(m_sleepers, {}))
            sleeper.resume();
    }

private:
    struct Awaiter {
        ManualSleep *sleep;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { sleep->m_sleepers.append(handle); }
        void await_resume() const noexcept {}
    };

    static QCoro::Task<> wait(ManualSleep *self) { co_await Awaiter{self}; }

    QList<std::coroutine_handle<>> m_sleepers;
};

class QProcess;

// Headless Chromium on a free loopback port, started through the table
// simulator's script with its own temporary profile.
class SimulatorBrowser {
public:
    SimulatorBrowser();
    ~SimulatorBrowser();

    static QString simulatorPage(); // the file:// URL of the simulator page, no query
    static QString pageURL(const QString &query) { return simulatorPage() + QLatin1Char('?') + query; }
    static quint16 freePort();

    // Starts Chromium on the given pages and waits until they are listed.
    bool start(const QStringList &urls);
    void stop();
    quint16 port() const { return m_port; }

    QList<CDPTarget> pages(); // "page" targets, in the endpoint's order
    std::optional<CDPTarget> openPage(const QString &url);
    bool closePage(const QString &id);

private:
    QTemporaryDir m_profile;
    QProcess *m_process = nullptr;
    quint16 m_port = 0;
};
