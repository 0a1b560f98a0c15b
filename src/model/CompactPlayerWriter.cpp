/*
 * Serialises players as compact JSON straight into a QByteArray's storage. writeString() encodes
 * one string into room the caller has sized with maxStringBytes(), and Writer builds objects,
 * arrays, keys and commas on top of it, tracking the used length apart from the array's size.
 * writeCompactPlayersFile() writes a filtered array of players, and compactPlayer() writes a
 * single object.
 */
#include "PlayerJson.h"

#include <charconv>
#include <cstring>
#include <cmath>

namespace PlayerJson {

char *writeString(char *out, const QString &text)
{
    static const char hex[] = "0123456789abcdef";
    *out++ = '"';
    const char16_t *data = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = data[i];
        // Printable ASCII other than the quote and the backslash is copied as is; every other
        // character is encoded as UTF-8 or escaped.
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
            *out++ = char(c);
        } else if (c >= 0x80 && c < 0x800) {
            *out++ = char(0xc0 | (c >> 6));
            *out++ = char(0x80 | (c & 0x3f));
        } else if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(data[i + 1])) {
            // A valid surrogate pair uses both units and becomes one four-byte sequence; a high
            // surrogate with no low one after it falls through to the escape.
            const char32_t u = QChar::surrogateToUcs4(c, data[++i]);
            *out++ = char(0xf0 | (u >> 18));
            *out++ = char(0x80 | ((u >> 12) & 0x3f));
            *out++ = char(0x80 | ((u >> 6) & 0x3f));
            *out++ = char(0x80 | (u & 0x3f));
        } else if (c >= 0x800 && !QChar::isSurrogate(c)) {
            *out++ = char(0xe0 | (c >> 12));
            *out++ = char(0x80 | ((c >> 6) & 0x3f));
            *out++ = char(0x80 | (c & 0x3f));
        } else {
            *out++ = '\\';
            switch (c) {
            case '"': *out++ = '"'; break;
            case '\\': *out++ = '\\'; break;
            case '\n': *out++ = 'n'; break;
            case '\r': *out++ = 'r'; break;
            case '\t': *out++ = 't'; break;
            case '\b': *out++ = 'b'; break;
            case '\f': *out++ = 'f'; break;
            default:
                // Other control characters, and a lone surrogate, which
                // has no UTF-8 form but survives as an escape.
                *out++ = 'u';
                *out++ = hex[(c >> 12) & 0xf];
                *out++ = hex[(c >> 8) & 0xf];
                *out++ = hex[(c >> 4) & 0xf];
                *out++ = hex[c & 0xf];
            }
        }
    }
    *out++ = '"';
    return out;
}

void appendString(QByteArray &out, const QString &text)
{
    const qsizetype at = out.size();
    // Grows by the worst case first and then cuts back to where writing ended, so the string needs
    // no separate pass to measure it.
    out.resize(at + maxStringBytes(text));
    char *end = writeString(out.data() + at, text);
    out.resize(end - out.constData());
}

namespace {
class Writer {
public:
    // Writes after what out holds, straight into its buffer (appending
    // through QByteArray cost more than the encoding itself); out is cut to
    // what was written when the writer goes.
    explicit Writer(QByteArray &out) : m_out(out), m_size(out.size()) {}
    // Cuts off the spare room that room() allocated, leaving out exactly the bytes written.
    ~Writer() { m_out.resize(m_size); }
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    void string(const QString &text) { wrote(writeString(room(maxStringBytes(text)), text)); }

    void number(double value)
    {
        // A non-finite number has no JSON form, and a null here would make
        // the whole file unreadable at the next start.
        if (!std::isfinite(value))
            value = 0;
        // The shortest text that reads back as the same double.
        char *p = room(32);
        wrote(std::to_chars(p, p + 32, value).ptr);
    }

    void integer(qint64 value)
    {
        // 24 bytes covers the 20 characters of the most negative 64-bit value.
        char *p = room(24);
        wrote(std::to_chars(p, p + 24, value).ptr);
    }
    void boolean(bool value) { value ? put("true", 4) : put("false", 5); }
    void key(const char *name)
    {
        const qsizetype length = qsizetype(std::strlen(name));
        // The four extra bytes are an optional comma, two quotes and the colon.
        char *p = room(length + 4);
        // open() clears m_needsComma, while key(), element() and close() set it, so a comma goes
        // before every key or array element except the first in its container; a value written
        // after a key leaves the flag alone.
        if (m_needsComma)
            *p++ = ',';
        *p++ = '"';
        std::memcpy(p, name, size_t(length));
        p += length;
        *p++ = '"';
        *p++ = ':';
        wrote(p);
        m_needsComma = true;
    }
    void open(char bracket)
    {
        put(&bracket, 1);
        m_needsComma = false;
    }
    void close(char bracket)
    {
        put(&bracket, 1);
        m_needsComma = true;
    }
    void element()
    {
        if (m_needsComma)
            put(",", 1);
        m_needsComma = true;
    }
    void date(const QDateTime &when)
    {
        // Dates are seconds, with a millisecond fraction, counted from referenceDate(): 1500 ms
        // after it gives 1.5. An invalid date is written as 0, the same value as the reference
        // itself.
        number(when.isValid() ? double(when.toMSecsSinceEpoch() - m_referenceMSecs) / 1000.0 : 0.0);
    }
    void strings(const QStringList &list)
    {
        open('[');
        for (const QString &s : list) {
            element();
            string(s);
        }
        close(']');
    }
    void gameType(const GameType &type)
    {
        open('{');
        key("variant");
        string(rawValue(type.variant));
        key("mode");
        string(rawValue(type.mode));
        close('}');
    }

    void player(const Player &p)
    {
        open('{');
        key("id");
        string(uuidText(p.id));
        key("name");
        string(p.name);
        // Optional fields are left out when absent, while id, name, tags, note, both dates and
        // seatings are written every time, empty or not.
        if (p.playerId) {
            key("playerId");
            integer(*p.playerId);
        }
        if (p.stats) {
            key("stats");
            open('{');
            key("vpip");
            number(p.stats->vpip);
            key("pfr");
            number(p.stats->pfr);
            key("hands");
            integer(p.stats->hands);
            close('}');
        }
        if (p.colorIndicator) {
            key("colorIndicator");
            string(rawValue(*p.colorIndicator));
        }
        key("tags");
        open('[');
        for (const PlayerTag tag : p.tags) {
            element();
            string(rawValue(tag));
        }
        close(']');
        if (p.phraseTags) {
            key("phraseTags");
            strings(*p.phraseTags);
        }
        if (p.villainTypes) {
            key("villainTypes");
            strings(*p.villainTypes);
        }
        key("note");
        string(p.note);
        key("createdAt");
        date(p.createdAt);
        key("updatedAt");
        date(p.updatedAt);
        key("seatings");
        open('[');
        for (const Seating &s : p.seatings) {
            element();
            open('{');
            key("gameType");
            gameType(s.gameType);
            key("tableID");
            string(s.tableID);
            key("isActive");
            boolean(s.isActive);
            key("updatedAt");
            date(s.updatedAt);
            close('}');
        }
        close(']');
        if (p.isManuallyNamed) {
            key("isManuallyNamed");
            boolean(*p.isManuallyNamed);
        }
        if (p.supersededNames) {
            key("supersededNames");
            strings(*p.supersededNames);
        }
        close('}');
    }

private:
    char *room(qsizetype n)
    {
        // Each growth at least doubles the array, with 256 bytes of slack past the request; a
        // resize invalidates any pointer returned by an earlier room() call.
        if (m_size + n > m_out.size())
            m_out.resize(qMax(m_out.size() * 2, m_size + n + 256));
        return m_out.data() + m_size;
    }
    void wrote(const char *end) { m_size = end - m_out.constData(); }
    void put(const char *text, qsizetype n)
    {
        std::memcpy(room(n), text, size_t(n));
        m_size += n;
    }

    QByteArray &m_out;
    qsizetype m_size = 0;
    bool m_needsComma = false;
    // Read once per Writer, so every date written through one Writer uses the same reference.
    const qint64 m_referenceMSecs = referenceDate().toMSecsSinceEpoch();
};
} // namespace

void writeCompactPlayersFile(QByteArray &out, const QList<Player> &players, const std::function<bool(const Player &)> &keep)
{
    // out is emptied first, so earlier contents never come before the array; the reserve assumes
    // about 512 bytes per player.
    out.resize(0);
    out.reserve(players.size() * 512 + 2);
    Writer writer(out);
    writer.open('[');
    for (const Player &p : players) {
        // A null keep keeps every player.
        if (keep && !keep(p))
            continue;
        writer.element();
        writer.player(p);
    }
    writer.close(']');
}

QByteArray compactPlayer(const Player &player)
{
    QByteArray out;
    out.reserve(384);
    // The temporary Writer is destroyed at the end of this statement, which trims out to the
    // written length before it is returned.
    Writer(out).player(player);
    return out;
}

QByteArray compactPlayersFile(const QList<Player> &players, const std::function<bool(const Player &)> &keep)
{
    QByteArray out;
    writeCompactPlayersFile(out, players, keep);
    return out;
}

} // namespace PlayerJson
