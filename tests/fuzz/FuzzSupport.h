#pragma once

#include "common/Log.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <memory>

// What every target needs once per process: an application object (the code
// under test uses timers, sockets and deferred deletes), and quiet logging,
// because a log line per input would cost more than the input itself.
namespace FuzzSupport {

inline QCoreApplication &application()
{
    static int argc = 1;
    static char name[] = "tarnwick-fuzz";
    static char *argv[] = {name, nullptr};
    static auto *app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        auto *created = new QCoreApplication(argc, argv);
        Log::setCapture([](const QString &) {});
        QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
        return created;
    }();
    return *app;
}

// Runs what the input left queued: replies resumed from the event loop and
// objects deleted later, so that every input ends with nothing pending.
inline void drainEvents()
{
    QCoreApplication::sendPostedEvents(nullptr, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace FuzzSupport
