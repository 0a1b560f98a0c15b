/*
 * Sends each fixed log line through escaped(), then to the test capture if one is set, otherwise
 * to stdout or stderr with a newline, flushed every time; the categories here go through Qt's own
 * logging instead.
 */
#include "Log.h"

#include <cstdio>

// Debug lines are off unless asked for, e.g.
// QT_LOGGING_RULES="tarnwick.*.debug=true".
Q_LOGGING_CATEGORY(lcStore, "tarnwick.store", QtInfoMsg)
Q_LOGGING_CATEGORY(lcReader, "tarnwick.reader", QtInfoMsg)
Q_LOGGING_CATEGORY(lcClient, "tarnwick.client", QtInfoMsg)
Q_LOGGING_CATEGORY(lcServices, "tarnwick.services", QtInfoMsg)
Q_LOGGING_CATEGORY(lcApp, "tarnwick.app", QtInfoMsg)

namespace Log {
namespace {
Sink currentSink = Sink::standardOutput;
Capture currentCapture;
} // namespace

QString escaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '\n')
            out += QLatin1String("\\n");
        else if (u == '\r')
            out += QLatin1String("\\r");
        else if (u == '\t')
            out += QLatin1String("\\t");
        else if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0) || u == 0x2028 || u == 0x2029)
            out += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

void line(const QString &text)
{
    const QString safe = escaped(text);
    // A capture receives the escaped text without a trailing newline, and nothing is printed.
    if (currentCapture) {
        currentCapture(safe);
        return;
    }
    const QByteArray bytes = safe.toUtf8() + '\n';
    FILE *stream = currentSink == Sink::standardError ? stderr : stdout;
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

void setSink(Sink sink) { currentSink = sink; }

void setCapture(Capture capture) { currentCapture = std::move(capture); }

} // namespace Log
