#pragma once

#include "SentryEnvelope.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// Writes a small report when the program dies of a fatal signal (SIGSEGV,
// SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP). The handler runs on an
// alternate stack and does only async-signal-safe work: it writes the
// signal, the time and the raw frame addresses into a pre-opened path, then
// restores the previous handler and raises the signal again. The report is
// turned into a fatal event at the next launch.
namespace CrashHandler {

// The report's file in the data folder.
QString reportPath(const QString &dataDirectory);

// Installs the handlers (once per process; a second call only moves the
// report path). Release and environment are written into every report.
void install(const QString &reportPath, const Sentry::EventContext &context);

// The fatal event for a report written by the handler; none when the file
// is missing or is not such a report.
std::optional<QJsonObject> readReport(const QString &reportPath);

} // namespace CrashHandler
