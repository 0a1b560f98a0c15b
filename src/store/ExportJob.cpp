#include "ExportJob.h"

#include "common/AtomicFile.h"
#include "model/PlayerJson.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace ExportJob {

int playerCount(const Snapshot &snapshot)
{
    int count = 0;
    for (const Player &player : snapshot.players)
        count += snapshot.waiting.contains(player.id) ? 0 : 1;
    return count;
}

namespace {
// The export written as QJsonDocument::Indented writes it (four spaces a
// level, "key": value, every object's keys in ascending order, an empty
// array as "[", newline, indent, "]"), but straight from the records: building
// the QJsonObject tree first cost most of an export's time.
class IndentedWriter {
public:
    // Writes into out from its start; finish() cuts it to what was written.
    explicit IndentedWriter(QByteArray &out) : m_out(out) {}
    void finish() { m_out.resize(m_size); }
    // Hands what was written so far to the sink and starts the buffer over;
    // false when the sink refused it.
    bool handOver(const Sink &sink)
    {
        const bool taken = sink(QByteArrayView(m_out.constData(), m_size));
        m_size = 0;
        return taken;
    }
    qsizetype written() const { return m_size; }

    void openObject() { open('{'); }
    void newline() { raw("\n", 1); }
    void closeObject() { close('}'); }
    void openArray() { open('['); }
    void closeArray() { close(']'); }

    // Starts a member: the comma after the one before, the indent, the key.
    void key(const char *name)
    {
        element();
        const qsizetype length = qsizetype(std::strlen(name));
        char *p = room(length + 4);
        *p++ = '"';
        std::memcpy(p, name, size_t(length));
        p += length;
        *p++ = '"';
        *p++ = ':';
        *p++ = ' ';
        wrote(p);
    }
    // Starts an array element.
    void element()
    {
        if (m_hasElement)
            raw(",\n", 2);
        indent(m_depth);
        m_hasElement = true;
    }

    void string(const QString &text) { wrote(PlayerJson::writeString(room(PlayerJson::maxStringBytes(text)), text)); }
    void boolean(bool value) { value ? raw("true", 4) : raw("false", 5); }
    void integer(qint64 value)
    {
        char *p = room(24);
        wrote(std::to_chars(p, p + 24, value).ptr);
    }
    void number(double value)
    {
        // A whole number a double holds exactly becomes an integer value in
        // QJsonValue, written without fraction or exponent (and -0 as 0).
        if (std::isfinite(value) && std::trunc(value) == value && std::abs(value) <= 9007199254740992.0) {
            integer(qint64(value));
            return;
        }
        // Between 1e-3 and 1e15 the shortest round-trip digits in plain
        // notation are never longer than the exponent form, which is the
        // form Qt then picks; elsewhere Qt itself formats the number.
        const double magnitude = std::abs(value);
        if (std::isfinite(value) && magnitude >= 1e-3 && magnitude < 1e15) {
            char *p = room(48);
            wrote(std::to_chars(p, p + 48, value, std::chars_format::fixed).ptr);
            return;
        }
        const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
        raw(text.constData(), text.size());
    }
    void date(const QDateTime &when)
    {
        // "yyyy-MM-ddTHH:mm:ssZ" in UTC, computed from the instant. A date
        // outside years 1 to 9999 is written as the nearest end of that
        // range: ISO 8601 readers take four-digit years only, so a backup
        // with "33689-09-27T01:46:39Z" could not be read back.
        if (when.isValid()) {
            constexpr qint64 firstSecond = -62135596800; // 0001-01-01T00:00:00Z
            constexpr qint64 lastSecond = 253402300799;  // 9999-12-31T23:59:59Z
            const qint64 ms = when.toMSecsSinceEpoch();
            const qint64 seconds = std::clamp(ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000), firstSecond, lastSecond);
            const std::chrono::sys_seconds instant{std::chrono::seconds(seconds)};
            const auto day = std::chrono::floor<std::chrono::days>(instant);
            const std::chrono::year_month_day ymd{day};
            const int year = int(ymd.year());
            if (year >= 1 && year <= 9999) {
                const int secondOfDay = int((instant - day).count());
                char text[] = "\"0000-00-00T00:00:00Z\"";
                const auto put = [&text](int at, int value, int width) {
                    for (int i = at + width - 1; i >= at; --i, value /= 10)
                        text[i] = char('0' + value % 10);
                };
                put(1, year, 4);
                put(6, int(unsigned(ymd.month())), 2);
                put(9, int(unsigned(ymd.day())), 2);
                put(12, secondOfDay / 3600, 2);
                put(15, secondOfDay / 60 % 60, 2);
                put(18, secondOfDay % 60, 2);
                raw(text, qsizetype(sizeof text) - 1);
                return;
            }
        }
        string(PlayerJson::toJson(when, PlayerJson::DateForm::iso8601).toString());
    }
    void uuid(const QUuid &id)
    {
        // 36 characters, upper-case hexadecimal, as PlayerJson::uuidText.
        static const char hex[] = "0123456789ABCDEF";
        const QByteArray bytes = id.toRfc4122();
        char text[38];
        char *p = text;
        *p++ = '"';
        for (int i = 0; i < 16; ++i) {
            if (i == 4 || i == 6 || i == 8 || i == 10)
                *p++ = '-';
            *p++ = hex[uchar(bytes[i]) >> 4];
            *p++ = hex[uchar(bytes[i]) & 0xf];
        }
        *p++ = '"';
        raw(text, p - text);
    }
    void strings(const QStringList &list)
    {
        openArray();
        for (const QString &text : list) {
            element();
            string(text);
        }
        closeArray();
    }

    void player(const Player &p)
    {
        openObject();
        if (p.colorIndicator) {
            key("colorIndicator");
            string(rawValue(*p.colorIndicator));
        }
        key("createdAt");
        date(p.createdAt);
        key("id");
        uuid(p.id);
        if (p.isManuallyNamed) {
            key("isManuallyNamed");
            boolean(*p.isManuallyNamed);
        }
        key("name");
        string(p.name);
        key("note");
        string(p.note);
        if (p.phraseTags) {
            key("phraseTags");
            strings(*p.phraseTags);
        }
        if (p.playerId) {
            key("playerId");
            integer(*p.playerId);
        }
        key("seatings");
        openArray();
        for (const Seating &s : p.seatings) {
            element();
            openObject();
            key("gameType");
            openObject();
            key("mode");
            string(rawValue(s.gameType.mode));
            key("variant");
            string(rawValue(s.gameType.variant));
            closeObject();
            key("isActive");
            boolean(s.isActive);
            key("tableID");
            string(s.tableID);
            key("updatedAt");
            date(s.updatedAt);
            closeObject();
        }
        closeArray();
        if (p.stats) {
            key("stats");
            openObject();
            key("hands");
            integer(p.stats->hands);
            key("pfr");
            number(p.stats->pfr);
            key("vpip");
            number(p.stats->vpip);
            closeObject();
        }
        if (p.supersededNames) {
            key("supersededNames");
            strings(*p.supersededNames);
        }
        key("tags");
        openArray();
        for (const PlayerTag tag : p.tags) {
            element();
            string(rawValue(tag));
        }
        closeArray();
        key("updatedAt");
        date(p.updatedAt);
        if (p.villainTypes) {
            key("villainTypes");
            strings(*p.villainTypes);
        }
        closeObject();
    }

private:
    char *room(qsizetype n)
    {
        if (m_size + n > m_out.size())
            m_out.resize(qMax(m_out.size() * 2, m_size + n + 4096));
        return m_out.data() + m_size;
    }
    void wrote(const char *end) { m_size = end - m_out.constData(); }
    void raw(const char *text, qsizetype n)
    {
        std::memcpy(room(n), text, size_t(n));
        m_size += n;
    }
    void open(char bracket)
    {
        const char text[] = {bracket, '\n'};
        raw(text, 2);
        ++m_depth;
        m_hasElement = false;
    }
    void close(char bracket)
    {
        if (m_hasElement)
            raw("\n", 1);
        --m_depth;
        indent(m_depth);
        raw(&bracket, 1);
        m_hasElement = true;
    }
    void indent(int depth)
    {
        static const char spaces[] = "                                                                ";
        for (int n = depth * 4; n > 0; n -= 64)
            raw(spaces, qMin(n, 64));
    }

    QByteArray &m_out;
    qsizetype m_size = 0;
    int m_depth = 0;
    bool m_hasElement = false;
};
} // namespace

bool encode(const Snapshot &snapshot, const Sink &sink, const Progress &progress)
{
    // Written out a piece at a time, so a large export never holds all its
    // text in memory (nor touches fresh pages for all of it).
    constexpr qsizetype pieceBytes = 1 << 20;
    const int total = playerCount(snapshot);
    QByteArray out(pieceBytes + 64 * 1024, Qt::Uninitialized);
    IndentedWriter writer(out);
    writer.openObject();
    writer.key("appVersion");
    writer.string(snapshot.appVersion.isEmpty() ? QStringLiteral("?") : snapshot.appVersion);
    writer.key("exportedAt");
    writer.date(snapshot.exportedAt);
    writer.key("players");
    writer.openArray();
    int done = 0;
    for (const Player &player : snapshot.players) {
        if (snapshot.waiting.contains(player.id))
            continue;
        writer.element();
        writer.player(player);
        if (progress && (++done % 1024 == 0 || done == total))
            progress(done, total);
        if (writer.written() >= pieceBytes && !writer.handOver(sink))
            return false;
    }
    writer.closeArray();
    writer.key("schemaVersion");
    writer.integer(1);
    writer.key("settings");
    writer.openObject();
    writer.key("enabledFlagColors");
    writer.strings(snapshot.settings.enabledFlagColors);
    writer.key("phraseTagCatalog");
    writer.strings(snapshot.settings.phraseTagCatalog);
    writer.key("playerTypeCatalog");
    writer.openArray();
    for (const PlayerType &type : snapshot.settings.playerTypeCatalog.value_or(QList<PlayerType>{})) {
        writer.element();
        writer.openObject();
        writer.key("emoji");
        writer.string(type.emoji);
        writer.closeObject();
    }
    writer.closeArray();
    writer.closeObject();
    writer.closeObject();
    writer.newline();
    return writer.handOver(sink);
}

QByteArray encode(const Snapshot &snapshot, const Progress &progress)
{
    QByteArray all;
    encode(snapshot, [&all](QByteArrayView piece) {
        all.append(piece);
        return true;
    }, progress);
    return all;
}

QString write(const QString &path, const QByteArray &bytes, std::chrono::milliseconds readerWait)
{
    return write(path, [&bytes](const Sink &sink) {
        sink(bytes);
        return QString();
    }, readerWait);
}

namespace {
QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Opens a FIFO for writing once a program reads from it. A blocking open
// would wait for ever when none ever does.
QString openFifo(const QByteArray &native, std::chrono::milliseconds readerWait, int *handle)
{
    QDeadlineTimer deadline(readerWait);
    for (;;) {
        const int fd = ::open(native.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            // Written to like a file from here on: each write waits for room.
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            *handle = fd;
            return {};
        }
        if (errno != ENXIO)
            return systemError(errno);
        if (deadline.hasExpired())
            return QStringLiteral("no program read from the FIFO within %1 seconds").arg(readerWait.count() / 1000.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
} // namespace

QString write(const QString &path, const std::function<QString(const Sink &)> &produce,
              std::chrono::milliseconds readerWait)
{
    QString error;
    const auto toFile = [&error](QFileDevice &file) {
        return Sink([&error, &file](QByteArrayView piece) {
            if (file.write(piece.data(), piece.size()) == piece.size())
                return true;
            error = file.errorString();
            return false;
        });
    };
    const auto inPlace = [&](QFile &file) {
        const QString failure = produce(toFile(file));
        if (!error.isEmpty())
            return error;
        if (!failure.isEmpty())
            return failure;
        return file.flush() ? QString() : file.errorString();
    };
    if (path == standardOutput()) {
        // Unbuffered on the descriptor itself, so that a closed pipe is an
        // error of the write that met it.
        QFile out;
        if (!out.open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle))
            return out.errorString();
        return inPlace(out);
    }
    struct stat info {};
    const QByteArray native = QFile::encodeName(path);
    if (::stat(native.constData(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return QStringLiteral("it is a folder");
        if (S_ISFIFO(info.st_mode)) {
            int handle = -1;
            if (QString failure = openFifo(native, readerWait, &handle); !failure.isEmpty())
                return failure;
            QFile file;
            if (!file.open(handle, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
                ::close(handle);
                return file.errorString();
            }
            return inPlace(file);
        }
        if (!S_ISREG(info.st_mode)) {
            // A device or a socket: renaming a file over it would replace
            // the node itself.
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
                return file.errorString();
            return inPlace(file);
        }
    } else if (errno == ELOOP) {
        // Links that lead round in a circle: replacing the first with a file
        // would only hide the mistake.
        return systemError(errno);
    }
    // A regular file, or a new one: replaced whole, or left as it was.
    QSaveFile file(path);
    if (QString failure = AtomicFile::open(file); !failure.isEmpty())
        return failure;
    const QString failure = produce(toFile(file));
    if (!error.isEmpty() || !failure.isEmpty()) {
        file.cancelWriting();
        return !error.isEmpty() ? error : failure;
    }
    return AtomicFile::commit(file);
}

QString write(const QString &path, const Snapshot &snapshot, const Progress &progress,
              std::chrono::milliseconds readerWait)
{
    return write(path, [&](const Sink &sink) {
        encode(snapshot, sink, progress);
        return QString();
    }, readerWait);
}

} // namespace ExportJob
