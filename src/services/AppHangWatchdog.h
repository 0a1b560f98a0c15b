#pragma once

#include <QObject>
#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

// Notices when the main thread stops answering. A thread of its own pings
// the main thread's event loop every poll interval; a ping left unanswered
// for the time-out is one hang, reported once until the main thread answers
// again.
class AppHangWatchdog : public QObject {
    Q_OBJECT

public:
    // Milliseconds on a monotonic scale; tests move it by hand.
    using MonotonicClock = std::function<qint64()>;

    struct Options {
        std::chrono::milliseconds timeout{5000};
        std::chrono::milliseconds pollInterval{1000};
        MonotonicClock clock; // empty: the steady clock
    };

    // onHang runs on the watchdog's thread with how long the main thread has
    // not answered, and a context object living on that thread (a parent
    // for anything the callback keeps, such as a network client).
    using HangCallback = std::function<void(qint64 milliseconds, QObject *threadContext)>;

    AppHangWatchdog(Options options, HangCallback onHang, QObject *parent = nullptr);
    ~AppHangWatchdog() override;

Q_SIGNALS:
    // Emitted on the watchdog's thread after onHang.
    void hangDetected(qint64 milliseconds);

private:
    struct State;
    std::shared_ptr<State> m_state;
    QThread m_thread;
};
