/*
 * Records fatal signals in a small key-value text file and turns that file into a crash event on a
 * later run. install fills static buffers with the file path and header lines, loads the unwinder
 * early, gives the handler its own stack and installs it for six signals, keeping the previous
 * handlers. The handler writes the header, signal, time, fault address and raw frame addresses,
 * then restores the previous handler and raises the signal again. readReport parses those lines,
 * reverses the frames and builds an event object, adding the image path and base so the addresses
 * can be resolved.
 */
#include "CrashHandler.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>

#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

namespace CrashHandler {

namespace {
constexpr int fatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};
// Frames deeper than this are not recorded.
constexpr int maximumFrames = 64;

// Everything the handler needs is prepared beforehand in static storage:
// it may not allocate, lock or call anything that is not async-signal-safe.
char s_path[4096];
// Filled by install; the handler copies only the first s_headerLength bytes.
char s_header[2048];
size_t s_headerLength = 0;
struct sigaction s_previous[std::size(fatalSignals)];
bool s_installed = false;
// After the first entry the report is not written again; a later signal still goes back to the
// previous handler.
volatile sig_atomic_t s_handling = 0;

void writeAll(int fd, const char *data, size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        // An error or a zero-byte write abandons the rest instead of looping forever.
        if (written <= 0)
            return;
        data += written;
        length -= size_t(written);
    }
}

void writeText(int fd, const char *text) { writeAll(fd, text, std::strlen(text)); }

// Formats without printf (not async-signal-safe).
void writeNumber(int fd, unsigned long long value, unsigned base)
{
    char digits[32];
    int i = sizeof digits;
    do {
        // Digits are filled from the end of the buffer; 255 in base 16 gives "ff", written as
        // "0xff".
        digits[--i] = "0123456789abcdef"[value % base];
        value /= base;
    } while (value > 0 && i > 0);
    if (base == 16)
        writeText(fd, "0x");
    writeAll(fd, digits + i, sizeof digits - size_t(i));
}

const char *signalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    case SIGTRAP: return "SIGTRAP";
    }
    return "SIGNAL";
}

void handle(int signal, siginfo_t *info, void *)
{
    if (!s_handling) {
        s_handling = 1;
        // O_TRUNC replaces any older report, and mode 0600 lets only the owner read it.
        const int fd = ::open(s_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            writeAll(fd, s_header, s_headerLength);
            writeText(fd, "signal ");
            writeNumber(fd, unsigned(signal), 10);
            writeText(fd, "\nname ");
            writeText(fd, signalName(signal));
            timespec now = {};
            ::clock_gettime(CLOCK_REALTIME, &now);
            writeText(fd, "\ntime ");
            writeNumber(fd, (unsigned long long)now.tv_sec, 10);
            writeText(fd, "\naddress ");
            // A null info prints the address as 0x0.
            writeNumber(fd, (unsigned long long)(info ? info->si_addr : nullptr), 16);
            writeText(fd, "\n");
            void *frames[maximumFrames];
            const int count = ::backtrace(frames, maximumFrames);
            for (int i = 0; i < count; ++i) {
                writeText(fd, "frame ");
                writeNumber(fd, (unsigned long long)frames[i], 16);
                writeText(fd, "\n");
            }
            writeText(fd, "end\n");
            ::close(fd);
        }
    }
    // Restore what was there before and die of the same signal.
    for (size_t i = 0; i < std::size(fatalSignals); ++i) {
        // Only this signal's entry is restored; raise then delivers the signal again to that
        // handler.
        if (fatalSignals[i] == signal)
            ::sigaction(signal, &s_previous[i], nullptr);
    }
    ::raise(signal);
}

void appendHeader(const QByteArray &line)
{
    // A line that does not fit below the buffer end is dropped whole, and shorter later lines can
    // still go in.
    if (s_headerLength + size_t(line.size()) >= sizeof s_header)
        return;
    std::memcpy(s_header + s_headerLength, line.constData(), size_t(line.size()));
    s_headerLength += size_t(line.size());
}

// One line of header text, without line breaks that would end it early.
QByteArray headerLine(const char *key, const QString &value)
{
    QByteArray text = value.toUtf8();
    // A release of "1.0\n2" is written as "release 1.0 2", so readReport still sees one key per
    // line.
    text.replace('\n', ' ').replace('\r', ' ');
    return QByteArray(key) + ' ' + text + '\n';
}
} // namespace

QString reportPath(const QString &dataDirectory)
{
    return QDir(dataDirectory).filePath(QStringLiteral("crash-report.txt"));
}

void install(const QString &path, const Sentry::EventContext &context)
{
    const QByteArray encodedPath = QFile::encodeName(path);
    // A path of 4096 bytes or more is not installed at all; the +1 below copies the terminating
    // zero that QByteArray keeps after its data.
    if (size_t(encodedPath.size()) >= sizeof s_path)
        return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    std::memcpy(s_path, encodedPath.constData(), size_t(encodedPath.size()) + 1);

    // The header is rebuilt on each call, so a second install updates release and environment,
    // while the handlers are installed only once.
    s_headerLength = 0;
    appendHeader(headerLine("release", context.release));
    appendHeader(headerLine("environment", context.environment));
    // Where the program is loaded, so the raw addresses can be symbolised.
    Dl_info image = {};
    // dladdr on a function of this module gives the file it was loaded from and its load address.
    if (::dladdr(reinterpret_cast<void *>(&install), &image) && image.dli_fname) {
        appendHeader(headerLine("image", QFile::decodeName(image.dli_fname)));
        appendHeader(QByteArray("base 0x") + QByteArray::number(quintptr(image.dli_fbase), 16) + '\n');
    }
    if (s_installed)
        return;
    s_installed = true;

    // The first backtrace() loads the unwinder; do that now, not in the handler.
    void *warmUp[1];
    ::backtrace(warmUp, 1);

    // A stack overflow leaves no stack to run the handler on: give it its own.
    static char alternateStack[64 * 1024];
    stack_t stack = {};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    ::sigaltstack(&stack, nullptr);

    struct sigaction action = {};
    action.sa_sigaction = handle;
    sigemptyset(&action.sa_mask);
    // SA_ONSTACK runs the handler on the alternate stack set up above.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    for (size_t i = 0; i < std::size(fatalSignals); ++i)
        ::sigaction(fatalSignals[i], &action, &s_previous[i]);
}

std::optional<QJsonObject> readReport(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // At most 256 KiB is read; a longer file is cut off and can lose its final end line.
    const QList<QByteArray> lines = file.read(256 * 1024).split('\n');
    QString release, environment, name, imagePath;
    QString imageBase;
    int signal = 0;
    qint64 time = 0;
    QString address;
    QJsonArray frames;
    bool complete = false;
    for (const QByteArray &line : lines) {
        const qsizetype space = line.indexOf(' ');
        const QByteArray key = space < 0 ? line : line.left(space);
        // A line without a space is a key with an empty value; unknown keys, including the empty
        // line after end, are ignored.
        const QString value = space < 0 ? QString() : QString::fromUtf8(line.mid(space + 1));
        if (key == "release") release = value;
        else if (key == "environment") environment = value;
        else if (key == "image") imagePath = value;
        else if (key == "base") imageBase = value;
        else if (key == "signal") signal = value.toInt();
        else if (key == "name") name = value;
        else if (key == "time") time = value.toLongLong();
        else if (key == "address") address = value;
        else if (key == "frame") frames.append(QJsonObject{{QLatin1String("instruction_addr"), value}});
        else if (key == "end") complete = true;
    }
    // A missing or non-numeric signal line reads as 0, and such a file is not used as a report.
    if (signal <= 0)
        return std::nullopt;
    // The service lists frames from the outermost call to the crashing one.
    QJsonArray outermostFirst;
    // backtrace records the crashing frame first, so the list is reversed.
    for (qsizetype i = frames.size() - 1; i >= 0; --i)
        outermostFirst.append(frames.at(i));

    QJsonObject exception{
        {QLatin1String("type"), name},
        {QLatin1String("value"), QStringLiteral("Fatal signal %1 (%2) at address %3").arg(signal).arg(name, address)},
        {QLatin1String("mechanism"),
         QJsonObject{{QLatin1String("type"), QLatin1String("signalhandler")},
                     {QLatin1String("handled"), false},
                     {QLatin1String("meta"), QJsonObject{{QLatin1String("signal"),
                                                          QJsonObject{{QLatin1String("number"), signal},
                                                                      {QLatin1String("name"), name}}}}}}},
    };
    if (!outermostFirst.isEmpty())
        exception.insert(QLatin1String("stacktrace"), QJsonObject{{QLatin1String("frames"), outermostFirst}});

    // The recorded time is used when it is positive; otherwise the event gets the time it was
    // read.
    QJsonObject event{
        {QLatin1String("event_id"), Sentry::newEventId()},
        {QLatin1String("timestamp"),
         (time > 0 ? QDateTime::fromSecsSinceEpoch(time, Qt::UTC) : QDateTime::currentDateTimeUtc()).toString(Qt::ISODateWithMs)},
        {QLatin1String("platform"), QLatin1String("native")},
        {QLatin1String("level"), QLatin1String("fatal")},
        {QLatin1String("release"), release},
        {QLatin1String("environment"), environment},
        {QLatin1String("exception"), QJsonObject{{QLatin1String("values"), QJsonArray{exception}}}},
    };
    // Without the end line the handler stopped early or the file was cut, so the event is tagged
    // as truncated.
    if (!complete)
        event.insert(QLatin1String("tags"), QJsonObject{{QLatin1String("report"), QLatin1String("truncated")}});
    // Image data is added only when both lines are present, which happens only when dladdr
    // succeeded at install.
    if (!imagePath.isEmpty() && !imageBase.isEmpty()) {
        event.insert(QLatin1String("debug_meta"),
                     QJsonObject{{QLatin1String("images"),
                                  QJsonArray{QJsonObject{{QLatin1String("type"), QLatin1String("elf")},
                                                         {QLatin1String("code_file"), QFileInfo(imagePath).fileName()},
                                                         {QLatin1String("image_addr"), imageBase}}}}});
    }
    return event;
}

} // namespace CrashHandler
