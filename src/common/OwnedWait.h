#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <coroutine>

// Waits that end when the object they belong to goes away.
//
// QCoro's own waits resume only on the awaited event: a loop that sleeps or
// waits for a reply on behalf of an object stays suspended after the object
// is destroyed, and its frames (and all they hold) are never freed. These
// waits also resume when their owner or the awaited object is destroyed, at
// once, from its destructor. By then every QPointer to the destroyed object
// is null, so the waiting coroutine must check its guard after each wait and
// return without touching the object.
namespace OwnedWait {

// Resumes when `sender` emits `signal` (its arguments are dropped), or when
// `sender` or `owner` is destroyed, whichever comes first. The coroutine is
// resumed from inside that signal or destructor. It is copied before it is
// awaited (QCoro's promise takes awaitables by value) and holds nothing that
// a double destruction could free; never await it inside co_return, where
// g++ 12 destroys temporaries twice.
template<typename Sender, typename Signal>
class SignalOrGone {
public:
    SignalOrGone(Sender *sender, Signal signal, QObject *owner) : m_sender(sender), m_signal(signal), m_owner(owner) {}

    bool await_ready() const noexcept { return !m_sender || !m_owner; }
    void await_suspend(std::coroutine_handle<> waiter)
    {
        // The connections refer to this awaiter, which lives in the waiting
        // frame: each is cut before the frame resumes.
        const auto wake = [this, waiter] {
            QObject::disconnect(m_fired);
            QObject::disconnect(m_senderGone);
            QObject::disconnect(m_ownerGone);
            waiter.resume();
        };
        m_fired = QObject::connect(m_sender.data(), m_signal, wake);
        m_senderGone = QObject::connect(m_sender.data(), &QObject::destroyed, wake);
        if (m_owner.data() != static_cast<QObject *>(m_sender.data()))
            m_ownerGone = QObject::connect(m_owner.data(), &QObject::destroyed, wake);
    }
    // Whether both are still there.
    bool await_resume() const noexcept { return m_sender && m_owner; }

private:
    QPointer<Sender> m_sender;
    Signal m_signal;
    QPointer<QObject> m_owner;
    QMetaObject::Connection m_fired;
    QMetaObject::Connection m_senderGone;
    QMetaObject::Connection m_ownerGone;
};

// Sleeps for `delay`, or until `owner` is destroyed.
inline QCoro::Task<> sleepFor(QObject *owner, std::chrono::milliseconds delay)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(delay);
    SignalOrGone timedOut(&timer, &QTimer::timeout, owner);
    co_await timedOut;
}

} // namespace OwnedWait
