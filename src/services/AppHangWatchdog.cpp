/*
 * Detects main-thread stalls: a timer on a thread of its own posts pings to the owner's thread and
 * measures how long each one goes unanswered. The owner and the timer's lambda share State, but
 * the lambda holds it only weakly, so it does nothing once the owner's state is gone. The
 * destructor quits and joins the thread, whose finished signal deletes the worker object and its
 * timer.
 */
#include "AppHangWatchdog.h"

#include <QElapsedTimer>
#include <QTimer>

struct AppHangWatchdog::State {
    Options options;
    HangCallback onHang;
    AppHangWatchdog *owner = nullptr;
    // Set by the timer thread and cleared by the reply on the owner's thread, hence atomic.
    std::atomic<bool> pingOutstanding{false};
    std::atomic<qint64> pingSentAt{0};
    bool reportedThisHang = false; // watchdog thread only
    QElapsedTimer steady;

    qint64 now() const { return options.clock ? options.clock() : steady.elapsed(); }
};

AppHangWatchdog::AppHangWatchdog(Options options, HangCallback onHang, QObject *parent)
    : QObject(parent), m_state(std::make_shared<State>())
{
    m_state->options = std::move(options);
    m_state->onHang = std::move(onHang);
    m_state->owner = this;
    m_state->steady.start();

    auto *worker = new QObject; // lives on the watchdog's thread, with its timer
    auto *timer = new QTimer(worker);
    timer->setInterval(m_state->options.pollInterval);
    worker->moveToThread(&m_thread);
    std::weak_ptr<State> weak = m_state;
    // The owner answers pings on the main thread; the state outlives neither.
    QObject::connect(timer, &QTimer::timeout, worker, [weak, worker, this] {
        const std::shared_ptr<State> state = weak.lock();
        if (!state)
            return;
        const qint64 now = state->now();
        if (!state->pingOutstanding.load()) {
            // A new ping is sent only after the last one was answered, so the next unanswered ping
            // may be reported again.
            state->reportedThisHang = false;
            state->pingSentAt = now;
            state->pingOutstanding = true;
            // Queued to the owner's thread; it runs only when that thread's event loop gets to it.
            QMetaObject::invokeMethod(this, [weak] {
                if (const auto s = weak.lock())
                    s->pingOutstanding = false;
            }, Qt::QueuedConnection);
            return;
        }
        const qint64 waited = now - state->pingSentAt.load();
        // With a 5000 ms time-out and 1000 ms polls, a ping sent at 0 and never answered is
        // reported at the first poll at or after 5000, and only once.
        if (!state->reportedThisHang && waited >= state->options.timeout.count()) {
            state->reportedThisHang = true;
            if (state->onHang)
                state->onHang(waited, worker);
            Q_EMIT hangDetected(waited);
        }
    });
    QObject::connect(&m_thread, &QThread::started, timer, qOverload<>(&QTimer::start));
    QObject::connect(&m_thread, &QThread::finished, worker, &QObject::deleteLater);
    m_thread.setObjectName(QStringLiteral("AppHangWatchdog"));
    m_thread.start(QThread::LowPriority);
}

AppHangWatchdog::~AppHangWatchdog()
{
    m_thread.quit();
    m_thread.wait();
}
