#include "PlayerFileLoader.h"

#include "PlayerJson.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <QUuid>

#include <simdjson.h>

#include <cmath>
#include <unordered_map>

namespace PlayerFileLoader {

Result loadGeneral(const QByteArray &bytes, const std::function<QDateTime()> &now)
{
    Result result;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        result.error = QStringLiteral("%1 at offset %2").arg(parseError.errorString()).arg(parseError.offset);
        return result;
    }
    PlayerJson::Reader reader{PlayerJson::DateForm::referenceSeconds, now, {}};
    const QJsonValue root = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    result.players = reader.players(root);
    if (!result.players)
        result.error = reader.error;
    return result;
}

namespace {
using simdjson::dom::element;
using simdjson::dom::element_type;

// Thrown (and caught in loadFast) when the record is not in the shape the
// fast parser handles; the general path then reads the whole file.
struct NotFast {};

// Nesting this program never writes; deeper files go to the general path,
// which has its own limit.
constexpr size_t maxDepth = 32;

std::string_view view(element value)
{
    std::string_view text;
    if (value.get_string().get(text))
        throw NotFast{};
    return text;
}

QString text(element value)
{
    const std::string_view text = view(value);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Texts that recur across records (table IDs, tags, catalog entries, the
// enumerations' raw values) are converted once and then shared.
class Interned {
public:
    const QString &text(element value)
    {
        const std::string_view key = view(value);
        const auto it = m_texts.find(key);
        if (it != m_texts.end())
            return it->second;
        return m_texts.emplace(key, QString::fromUtf8(key.data(), qsizetype(key.size()))).first->second;
    }
    QStringList strings(element value)
    {
        simdjson::dom::array array;
        if (value.get_array().get(array))
            throw NotFast{};
        QStringList list;
        list.reserve(qsizetype(array.size()));
        for (element item : array)
            list.append(text(item));
        return list;
    }

private:
    // The keys point into the parser's strings, which outlive the load.
    std::unordered_map<std::string_view, QString> m_texts;
};

bool isNull(element value) { return value.type() == element_type::NULL_VALUE; }

bool isNumber(element value)
{
    const element_type type = value.type();
    return type == element_type::INT64 || type == element_type::UINT64 || type == element_type::DOUBLE;
}

double number(element value)
{
    double d = 0;
    if (!isNumber(value) || value.get_double().get(d))
        throw NotFast{};
    return d;
}

// The same rule as the general path: an integral, finite value whose double
// lies in the signed 64-bit range; the integer text itself when it had no
// fraction.
qint64 wholeNumber(element value)
{
    const double d = number(value);
    if (!std::isfinite(d) || std::floor(d) != d || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
        throw NotFast{};
    if (value.type() == element_type::INT64)
        return value.get_int64().value_unsafe();
    if (value.type() == element_type::UINT64)
        throw NotFast{};
    return qint64(d);
}

bool boolean(element value)
{
    bool b = false;
    if (value.get_bool().get(b))
        throw NotFast{};
    return b;
}

QDateTime date(element value, const QDateTime &reference)
{
    const double seconds = number(value);
    if (!std::isfinite(seconds))
        throw NotFast{};
    const double ms = std::round(seconds * 1000.0);
    if (std::abs(ms) > 1e15)
        throw NotFast{};
    return reference.addMSecs(qint64(ms));
}

QStringList strings(element value)
{
    simdjson::dom::array array;
    if (value.get_array().get(array))
        throw NotFast{};
    QStringList list;
    list.reserve(qsizetype(array.size()));
    for (element item : array)
        list.append(text(item));
    return list;
}

// Calls visit(key, value) for each member; a key met twice is left to the
// general path.
template<typename Visit>
void members(element value, Visit &&visit)
{
    simdjson::dom::object object;
    if (value.get_object().get(object))
        throw NotFast{};
    const size_t count = object.size();
    if (count > 64)
        throw NotFast{};
    std::string_view seen[64];
    size_t n = 0;
    for (auto [key, member] : object) {
        for (size_t i = 0; i < n; ++i)
            if (seen[i] == key)
                throw NotFast{};
        seen[n++] = key;
        visit(key, member);
    }
}

GameType gameType(element value, Interned &interned)
{
    std::optional<GameVariant> variant;
    std::optional<GameMode> mode;
    members(value, [&](std::string_view key, element member) {
        if (key == "variant")
            variant = gameVariantFromRaw(interned.text(member));
        else if (key == "mode")
            mode = gameModeFromRaw(interned.text(member));
    });
    if (!variant || !mode)
        throw NotFast{};
    return GameType{*variant, *mode};
}

Seating seating(element value, const QDateTime &reference, Interned &interned)
{
    std::optional<GameType> type;
    std::optional<QString> tableID;
    std::optional<bool> active;
    std::optional<QDateTime> updatedAt;
    members(value, [&](std::string_view key, element member) {
        if (key == "gameType")
            type = gameType(member, interned);
        else if (key == "tableID")
            tableID = text(member);
        else if (key == "isActive")
            active = boolean(member);
        else if (key == "updatedAt")
            updatedAt = date(member, reference);
    });
    if (!type || !tableID || !active || !updatedAt)
        throw NotFast{};
    return Seating{*type, *tableID, *active, *updatedAt};
}

Player player(element value, const QDateTime &reference, Interned &interned)
{
    Player p;
    bool hasId = false, hasName = false, hasCreated = false, hasUpdated = false;
    members(value, [&](std::string_view key, element member) {
        // A null member counts as absent, as on the general path; only the
        // required ones then need the general path's error.
        if (isNull(member)) {
            if (key == "id" || key == "name" || key == "createdAt" || key == "updatedAt")
                throw NotFast{};
            return;
        }
        if (key == "id") {
            const std::string_view id = view(member);
            if (id.size() != 36)
                throw NotFast{};
            p.id = QUuid::fromString(QLatin1StringView(id.data(), qsizetype(id.size())));
            if (p.id.isNull())
                throw NotFast{};
            hasId = true;
        } else if (key == "name") {
            p.name = text(member);
            hasName = true;
        } else if (key == "playerId") {
            p.playerId = wholeNumber(member);
        } else if (key == "stats") {
            PlayerStats stats;
            bool vpip = false, pfr = false, hands = false;
            members(member, [&](std::string_view statKey, element stat) {
                if (statKey == "vpip") {
                    stats.vpip = number(stat);
                    vpip = true;
                } else if (statKey == "pfr") {
                    stats.pfr = number(stat);
                    pfr = true;
                } else if (statKey == "hands") {
                    stats.hands = wholeNumber(stat);
                    hands = true;
                }
            });
            if (!vpip || !pfr || !hands)
                throw NotFast{};
            p.stats = stats;
        } else if (key == "colorIndicator") {
            p.colorIndicator = playerColorFromRaw(interned.text(member));
            if (!p.colorIndicator)
                throw NotFast{};
        } else if (key == "tags") {
            for (const QString &raw : interned.strings(member)) {
                const auto tag = playerTagFromRaw(raw);
                if (!tag)
                    throw NotFast{};
                p.tags.append(*tag);
            }
        } else if (key == "phraseTags") {
            p.phraseTags = interned.strings(member);
        } else if (key == "villainTypes") {
            p.villainTypes = interned.strings(member);
        } else if (key == "supersededNames") {
            p.supersededNames = strings(member);
        } else if (key == "note") {
            p.note = text(member);
        } else if (key == "createdAt") {
            p.createdAt = date(member, reference);
            hasCreated = true;
        } else if (key == "updatedAt") {
            p.updatedAt = date(member, reference);
            hasUpdated = true;
        } else if (key == "isManuallyNamed") {
            p.isManuallyNamed = boolean(member);
        } else if (key == "seatings") {
            simdjson::dom::array array;
            if (member.get_array().get(array))
                throw NotFast{};
            p.seatings.reserve(qsizetype(array.size()));
            for (element item : array)
                p.seatings.append(seating(item, reference, interned));
        } else if (key == "gameType" || key == "tableID" || key == "isActive") {
            // An older record's single table: the general path knows it.
            throw NotFast{};
        }
    });
    // Records without their dates are dated by the clock on the general path.
    if (!hasId || !hasName || !hasCreated || !hasUpdated)
        throw NotFast{};
    return p;
}
} // namespace

std::optional<QList<Player>> loadFast(const QByteArray &bytes)
{
    // The parser reads a little past the end of its input: give it a padded
    // copy unless the caller's buffer already has room.
    simdjson::dom::parser parser;
    if (parser.allocate(size_t(bytes.size()), maxDepth))
        return std::nullopt;
    const bool padded = bytes.capacity() - bytes.size() >= qsizetype(simdjson::SIMDJSON_PADDING);
    element root;
    if (parser.parse(bytes.constData(), size_t(bytes.size()), !padded).get(root))
        return std::nullopt;
    simdjson::dom::array array;
    if (root.get_array().get(array))
        return std::nullopt;
    const QDateTime reference = PlayerJson::referenceDate();
    QList<Player> players;
    players.reserve(qsizetype(array.size()));
    Interned interned;
    try {
        for (element item : array)
            players.append(player(item, reference, interned));
    } catch (const NotFast &) {
        return std::nullopt;
    }
    return players;
}

Result load(const QByteArray &bytes, const std::function<QDateTime()> &now)
{
    if (auto players = loadFast(bytes))
        return Result{std::move(players), {}, true};
    return loadGeneral(bytes, now);
}

Result loadFile(const QString &path, const std::function<QDateTime()> &now)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Result{std::nullopt, file.errorString(), false};
    // Room for the fast parser's padding, so it reads the bytes in place.
    const qint64 size = file.size();
    QByteArray bytes;
    bytes.reserve(qsizetype(size) + qsizetype(simdjson::SIMDJSON_PADDING));
    bytes.resize(qsizetype(size));
    const qint64 read = size > 0 ? file.read(bytes.data(), size) : 0;
    if (read < 0 || file.error() != QFileDevice::NoError)
        return Result{std::nullopt, file.errorString(), false};
    bytes.resize(qsizetype(read));
    // A file that grew while it was read: take all of it.
    if (!file.atEnd())
        bytes.append(file.readAll());
    if (file.error() != QFileDevice::NoError)
        return Result{std::nullopt, file.errorString(), false};
    return load(bytes, now);
}

} // namespace PlayerFileLoader
