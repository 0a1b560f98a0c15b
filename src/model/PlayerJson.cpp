/*
 * Converts players between Qt JSON values and the model types in both directions. Reader walks a
 * parsed value from the top down (players, then each player, then its seatings, game types and
 * stats); each step returns nullopt on a bad value, and only the first failure is kept, prefixed
 * with a Path naming where it occurred. Dates are read and written either as seconds counted from
 * referenceDate() or as ISO 8601 text, chosen by dateForm or the form argument. The toJson
 * overloads write the same keys that Reader::player reads, so a list written in one form reads
 * back with a Reader using that form.
 */
#include "PlayerJson.h"

#include <QTimeZone>

#include <cmath>
#include <limits>

namespace PlayerJson {

namespace {
// Words a value's JSON type for error messages; QJsonObject::value gives Undefined for a key the
// object lacks, hence "missing".
QString typeName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("a bool");
    case QJsonValue::Double: return QStringLiteral("a number");
    case QJsonValue::String: return QStringLiteral("a string");
    case QJsonValue::Array: return QStringLiteral("an array");
    case QJsonValue::Object: return QStringLiteral("an object");
    case QJsonValue::Undefined: return QStringLiteral("missing");
    }
    return QStringLiteral("unknown");
}

// A key that is missing or holds null counts as absent.
bool absent(const QJsonObject &object, QLatin1String key)
{
    // Treating null like a missing key lets optional members written as null be skipped instead of
    // rejected.
    const auto it = object.constFind(key);
    return it == object.constEnd() || it->isNull();
}


// Whole numbers only: JSON integers such as 42 (or 42.0), not 42.5, and only
// values a 64-bit signed integer can hold.
std::optional<qint64> wholeNumber(const QJsonValue &value)
{
    // QJsonValue keeps every JSON number as Double, so an integer also arrives here as a double.
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    // For example, 42 and 42.0 pass, while 42.5, infinity and NaN are rejected.
    if (!std::isfinite(d) || std::floor(d) != d)
        return std::nullopt;
    // -2^63 is exactly representable and is the smallest qint64, so it is accepted; 2^63 is the
    // first double past the largest qint64, hence the >= bound.
    if (d < -9223372036854775808.0 || d >= 9223372036854775808.0)
        return std::nullopt;
    // toInteger keeps integers beyond 2^53 exact when the text had no fraction.
    return value.toInteger(qint64(d));
}
} // namespace

// Every referenceSeconds date counts from this instant; the static is built once and then returned
// by value.
QDateTime referenceDate()
{
    // Plain Qt::UTC rather than a QTimeZone: such a date is held inline, so
    // the dates of a large file cost no allocation each.
    static const QDateTime origin = QDateTime::fromMSecsSinceEpoch(978307200000LL, Qt::UTC);
    return origin;
}

// Gives the 36-character bare form (hyphenated, uppercase, no braces), which is the only form
// Reader::player accepts for an id.
QString uuidText(const QUuid &id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

// Built recursively from the root: a node with a non-negative index is an array element, any other
// non-root node is an object member. For a root with key K, at(2), then member "seatings", then
// at(0), then member "tableID" reads K[2].seatings[0].tableID.
QString Path::text() const
{
    if (!parent)
        return QString(key);
    if (index >= 0)
        return parent->text() + QStringLiteral("[%1]").arg(index);
    return parent->text() + QLatin1Char('.') + key;
}

// Only the first failure is recorded; error is never cleared here, so a Reader used again keeps
// the message from its earlier failure.
void Reader::fail(const Path &path, const QString &what)
{
    if (error.isEmpty())
        error = path.text() + QLatin1String(": ") + what;
}

// Like every reader step, this records the failure through fail and returns nullopt, and the
// caller then returns at once.
std::optional<QString> Reader::string(const QJsonValue &value, const Path &path)
{
    if (!value.isString()) {
        fail(path, QStringLiteral("expected a string, found %1").arg(typeName(value)));
        return std::nullopt;
    }
    return value.toString();
}

// Stops at the first element that is not a string; its path names the element, e.g. tags[3].
std::optional<QStringList> Reader::stringList(const QJsonValue &value, const Path &path)
{
    if (!value.isArray()) {
        fail(path, QStringLiteral("expected an array of strings, found %1").arg(typeName(value)));
        return std::nullopt;
    }
    QStringList list;
    const QJsonArray array = value.toArray();
    list.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        const auto s = string(array.at(i), path.at(i));
        if (!s)
            return std::nullopt;
        list.append(*s);
    }
    return list;
}

// In referenceSeconds form the number is seconds, possibly fractional, rounded to whole
// milliseconds: -0.25 gives 250 ms before the reference date. The 1e15 ms limit, roughly 31,700
// years either side, keeps the qint64 cast in range.
std::optional<QDateTime> Reader::date(const QJsonValue &value, const Path &path)
{
    if (dateForm == DateForm::referenceSeconds) {
        if (!value.isDouble() || !std::isfinite(value.toDouble())) {
            fail(path, QStringLiteral("expected a date as a number, found %1").arg(typeName(value)));
            return std::nullopt;
        }
        const double ms = std::round(value.toDouble() * 1000.0);
        if (std::abs(ms) > 1e15) {
            fail(path, QStringLiteral("date out of range"));
            return std::nullopt;
        }
        return referenceDate().addMSecs(qint64(ms));
    }
    // In the text form the string must parse as a Qt::ISODate date; it is returned in UTC, and
    // text that fails to parse is quoted in the error.
    if (!value.isString()) {
        fail(path, QStringLiteral("expected a date as text, found %1").arg(typeName(value)));
        return std::nullopt;
    }
    const QDateTime parsed = QDateTime::fromString(value.toString(), Qt::ISODate);
    if (!parsed.isValid()) {
        fail(path, QStringLiteral("not an ISO 8601 date: %1").arg(value.toString()));
        return std::nullopt;
    }
    return parsed.toUTC();
}

// Both strings are read before either is checked, so when variant is missing its error is the one
// kept and the mode error is dropped by fail.
std::optional<GameType> Reader::gameType(const QJsonValue &value, const Path &path)
{
    if (!value.isObject()) {
        fail(path, QStringLiteral("expected an object, found %1").arg(typeName(value)));
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    const auto variantText = string(object.value(QLatin1String("variant")), path.member(QLatin1String("variant")));
    const auto modeText = string(object.value(QLatin1String("mode")), path.member(QLatin1String("mode")));
    if (!variantText || !modeText)
        return std::nullopt;
    const auto variant = gameVariantFromRaw(*variantText);
    if (!variant) {
        fail(path.member(QLatin1String("variant")), QStringLiteral("unknown game variant \"%1\"").arg(*variantText));
        return std::nullopt;
    }
    const auto mode = gameModeFromRaw(*modeText);
    if (!mode) {
        fail(path.member(QLatin1String("mode")), QStringLiteral("unknown game mode \"%1\"").arg(*modeText));
        return std::nullopt;
    }
    return GameType{*variant, *mode};
}

// vpip and pfr accept any number, fractions included, while hands must be whole. A missing key
// reports "found missing".
std::optional<PlayerStats> Reader::stats(const QJsonValue &value, const Path &path)
{
    if (!value.isObject()) {
        fail(path, QStringLiteral("expected an object, found %1").arg(typeName(value)));
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    PlayerStats stats;
    for (const auto &[key, target] : {std::pair{QLatin1String("vpip"), &stats.vpip}, std::pair{QLatin1String("pfr"), &stats.pfr}}) {
        const QJsonValue v = object.value(key);
        if (!v.isDouble()) {
            fail(path.member(key), QStringLiteral("expected a number, found %1").arg(typeName(v)));
            return std::nullopt;
        }
        *target = v.toDouble();
    }
    const auto hands = wholeNumber(object.value(QLatin1String("hands")));
    if (!hands) {
        fail(path.member(QLatin1String("hands")), QStringLiteral("expected a whole number, found %1").arg(typeName(object.value(QLatin1String("hands")))));
        return std::nullopt;
    }
    stats.hands = *hands;
    return stats;
}

// Reads an object whose emoji member must be a string; nothing else is checked.
std::optional<PlayerType> Reader::playerType(const QJsonValue &value, const Path &path)
{
    if (!value.isObject()) {
        fail(path, QStringLiteral("expected an object, found %1").arg(typeName(value)));
        return std::nullopt;
    }
    const auto emoji = string(value.toObject().value(QLatin1String("emoji")), path.member(QLatin1String("emoji")));
    if (!emoji)
        return std::nullopt;
    return PlayerType{*emoji};
}

// All four members are required and are checked in this order, so the first missing or mistyped
// one names the error.
std::optional<Seating> Reader::seating(const QJsonValue &value, const Path &path)
{
    if (!value.isObject()) {
        fail(path, QStringLiteral("expected an object, found %1").arg(typeName(value)));
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    const auto type = gameType(object.value(QLatin1String("gameType")), path.member(QLatin1String("gameType")));
    if (!type)
        return std::nullopt;
    const auto tableID = string(object.value(QLatin1String("tableID")), path.member(QLatin1String("tableID")));
    if (!tableID)
        return std::nullopt;
    const QJsonValue active = object.value(QLatin1String("isActive"));
    if (!active.isBool()) {
        fail(path.member(QLatin1String("isActive")), QStringLiteral("expected a bool, found %1").arg(typeName(active)));
        return std::nullopt;
    }
    const auto updatedAt = date(object.value(QLatin1String("updatedAt")), path.member(QLatin1String("updatedAt")));
    if (!updatedAt)
        return std::nullopt;
    return Seating{*type, *tableID, active.toBool(), *updatedAt};
}

// Only id and name are required; every other member may be missing or null. A failure anywhere
// makes the whole player, and therefore the whole list, fail.
std::optional<Player> Reader::player(const QJsonValue &value, const Path &path)
{
    if (!value.isObject()) {
        fail(path, QStringLiteral("expected an object, found %1").arg(typeName(value)));
        return std::nullopt;
    }
    const QJsonObject o = value.toObject();
    Player p;

    const auto idText = string(o.value(QLatin1String("id")), path.member(QLatin1String("id")));
    if (!idText)
        return std::nullopt;
    p.id = QUuid::fromString(*idText);
    // QUuid::fromString also accepts braced text, so the length check limits ids to the
    // 36-character form uuidText writes.
    if (p.id.isNull() || idText->size() != 36) {
        fail(path.member(QLatin1String("id")), QStringLiteral("not a UUID: %1").arg(*idText));
        return std::nullopt;
    }
    const auto name = string(o.value(QLatin1String("name")), path.member(QLatin1String("name")));
    if (!name)
        return std::nullopt;
    p.name = *name;

    // playerId needs a whole number in the qint64 range; a fraction such as 7.5 is rejected, not
    // truncated.
    if (!absent(o, QLatin1String("playerId"))) {
        const auto id = wholeNumber(o.value(QLatin1String("playerId")));
        if (!id) {
            fail(path.member(QLatin1String("playerId")), QStringLiteral("expected a whole number"));
            return std::nullopt;
        }
        p.playerId = *id;
    }
    if (!absent(o, QLatin1String("stats"))) {
        p.stats = stats(o.value(QLatin1String("stats")), path.member(QLatin1String("stats")));
        if (!p.stats)
            return std::nullopt;
    }
    if (!absent(o, QLatin1String("colorIndicator"))) {
        const auto raw = string(o.value(QLatin1String("colorIndicator")), path.member(QLatin1String("colorIndicator")));
        if (!raw)
            return std::nullopt;
        p.colorIndicator = playerColorFromRaw(*raw);
        if (!p.colorIndicator) {
            fail(path.member(QLatin1String("colorIndicator")), QStringLiteral("unknown colour \"%1\"").arg(*raw));
            return std::nullopt;
        }
    }
    if (!absent(o, QLatin1String("tags"))) {
        const auto raws = stringList(o.value(QLatin1String("tags")), path.member(QLatin1String("tags")));
        if (!raws)
            return std::nullopt;
        for (const QString &raw : *raws) {
            const auto tag = playerTagFromRaw(raw);
            if (!tag) {
                fail(path.member(QLatin1String("tags")), QStringLiteral("unknown tag \"%1\"").arg(raw));
                return std::nullopt;
            }
            p.tags.append(*tag);
        }
    }
    // The three optional string lists share one loop through a pointer to each optional member; a
    // failed read leaves that member empty and ends the read.
    for (const auto &[key, target] : {std::pair{QLatin1String("phraseTags"), &p.phraseTags},
                                      std::pair{QLatin1String("villainTypes"), &p.villainTypes},
                                      std::pair{QLatin1String("supersededNames"), &p.supersededNames}}) {
        if (absent(o, key))
            continue;
        *target = stringList(o.value(key), path.member(key));
        if (!*target)
            return std::nullopt;
    }
    if (!absent(o, QLatin1String("note"))) {
        const auto note = string(o.value(QLatin1String("note")), path.member(QLatin1String("note")));
        if (!note)
            return std::nullopt;
        p.note = *note;
    }
    // A missing or null date is filled from the now callback, or the current UTC time without one.
    // Each date gets its own call, so two filled dates can differ slightly.
    for (const auto &[key, target] : {std::pair{QLatin1String("createdAt"), &p.createdAt},
                                      std::pair{QLatin1String("updatedAt"), &p.updatedAt}}) {
        if (absent(o, key)) {
            *target = now ? now() : QDateTime::currentDateTimeUtc();
            continue;
        }
        const auto d = date(o.value(key), path.member(key));
        if (!d)
            return std::nullopt;
        *target = *d;
    }
    if (!absent(o, QLatin1String("isManuallyNamed"))) {
        const QJsonValue flag = o.value(QLatin1String("isManuallyNamed"));
        if (!flag.isBool()) {
            fail(path.member(QLatin1String("isManuallyNamed")), QStringLiteral("expected a bool, found %1").arg(typeName(flag)));
            return std::nullopt;
        }
        p.isManuallyNamed = flag.toBool();
    }

    // Seatings, or the single table of an older record.
    const QJsonValue seatingsValue = o.value(QLatin1String("seatings"));
    // A present, non-empty seatings array wins. A missing or empty one falls back to the older
    // record's top-level gameType, tableID and isActive.
    const bool hasSeatings = !absent(o, QLatin1String("seatings"));
    if (hasSeatings && !seatingsValue.isArray()) {
        fail(path.member(QLatin1String("seatings")), QStringLiteral("expected an array, found %1").arg(typeName(seatingsValue)));
        return std::nullopt;
    }
    // toArray on a missing value gives an empty array, so this is safe to call before hasSeatings
    // is checked.
    const QJsonArray seatingArray = seatingsValue.toArray();
    if (hasSeatings && !seatingArray.isEmpty()) {
        p.seatings.reserve(seatingArray.size());
        for (qsizetype i = 0; i < seatingArray.size(); ++i) {
            const auto s = seating(seatingArray.at(i), path.member(QLatin1String("seatings")).at(i));
            if (!s)
                return std::nullopt;
            p.seatings.append(*s);
        }
    } else if (!absent(o, QLatin1String("gameType"))) {
        const auto type = gameType(o.value(QLatin1String("gameType")), path.member(QLatin1String("gameType")));
        if (!type)
            return std::nullopt;
        // The older single table defaults to an empty tableID and to active, and it is dated with
        // the player's updatedAt. That is why the dates are read above, before the seatings.
        Seating legacy{*type, QString(), true, p.updatedAt};
        if (!absent(o, QLatin1String("tableID"))) {
            const auto tableID = string(o.value(QLatin1String("tableID")), path.member(QLatin1String("tableID")));
            if (!tableID)
                return std::nullopt;
            legacy.tableID = *tableID;
        }
        if (!absent(o, QLatin1String("isActive"))) {
            const QJsonValue active = o.value(QLatin1String("isActive"));
            if (!active.isBool()) {
                fail(path.member(QLatin1String("isActive")), QStringLiteral("expected a bool, found %1").arg(typeName(active)));
                return std::nullopt;
            }
            legacy.isActive = active.toBool();
        }
        p.seatings.append(legacy);
    }
    return p;
}

// Reads the records in order and returns none at the first bad one, whose index appears in the
// error path.
std::optional<QList<Player>> Reader::players(const QJsonValue &value, const Path &path)
{
    if (!value.isArray()) {
        fail(path, QStringLiteral("expected an array, found %1").arg(typeName(value)));
        return std::nullopt;
    }
    const QJsonArray array = value.toArray();
    QList<Player> list;
    list.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        auto p = player(array.at(i), path.at(i));
        if (!p)
            return std::nullopt;
        list.append(std::move(*p));
    }
    return list;
}

// Writes the date as the millisecond distance from referenceDate() in seconds, so 1500 ms after it
// becomes 1.5.
QJsonValue toJson(const QDateTime &date, DateForm form)
{
    if (form == DateForm::referenceSeconds)
        return double(referenceDate().msecsTo(date)) / 1000.0;
    // ISO 8601 text has four-digit years: a date outside years 1 to 9999 is
    // written as the nearest end of that range, so the text always reads back.
    static const QDateTime first(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc());
    static const QDateTime last(QDate(9999, 12, 31), QTime(23, 59, 59), QTimeZone::utc());
    // For example, a date in year 12000 is written as 9999-12-31T23:59:59Z. The format has no
    // milliseconds, so the text form keeps whole seconds only.
    const QDateTime utc = !date.isValid() ? date : date < first ? first : date > last ? last : date.toUTC();
    return utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

QJsonObject toJson(const GameType &type)
{
    // Uses the variant and mode keys that Reader::gameType reads back.
    return {{QLatin1String("variant"), rawValue(type.variant)}, {QLatin1String("mode"), rawValue(type.mode)}};
}

QJsonObject toJson(const PlayerStats &stats)
{
    return {{QLatin1String("vpip"), stats.vpip}, {QLatin1String("pfr"), stats.pfr}, {QLatin1String("hands"), stats.hands}};
}

QJsonObject toJson(const PlayerType &type) { return {{QLatin1String("emoji"), type.emoji}}; }

QJsonObject toJson(const Seating &seating, DateForm form)
{
    return {{QLatin1String("gameType"), toJson(seating.gameType)},
            {QLatin1String("tableID"), seating.tableID},
            {QLatin1String("isActive"), seating.isActive},
            {QLatin1String("updatedAt"), toJson(seating.updatedAt, form)}};
}

// id, name, tags, note, both dates and seatings are always written, possibly empty; each optional
// member is written only when set. An empty seatings array reads back as no seatings, since the
// reader then finds no top-level gameType.
QJsonObject toJson(const Player &player, DateForm form)
{
    QJsonObject o;
    o.insert(QLatin1String("id"), uuidText(player.id));
    o.insert(QLatin1String("name"), player.name);
    if (player.playerId)
        o.insert(QLatin1String("playerId"), *player.playerId);
    if (player.stats)
        o.insert(QLatin1String("stats"), toJson(*player.stats));
    if (player.colorIndicator)
        o.insert(QLatin1String("colorIndicator"), rawValue(*player.colorIndicator));
    QJsonArray tags;
    for (const PlayerTag tag : player.tags)
        tags.append(rawValue(tag));
    o.insert(QLatin1String("tags"), tags);
    if (player.phraseTags)
        o.insert(QLatin1String("phraseTags"), QJsonArray::fromStringList(*player.phraseTags));
    if (player.villainTypes)
        o.insert(QLatin1String("villainTypes"), QJsonArray::fromStringList(*player.villainTypes));
    o.insert(QLatin1String("note"), player.note);
    o.insert(QLatin1String("createdAt"), toJson(player.createdAt, form));
    o.insert(QLatin1String("updatedAt"), toJson(player.updatedAt, form));
    QJsonArray seatings;
    for (const Seating &seating : player.seatings)
        seatings.append(toJson(seating, form));
    o.insert(QLatin1String("seatings"), seatings);
    if (player.isManuallyNamed)
        o.insert(QLatin1String("isManuallyNamed"), *player.isManuallyNamed);
    if (player.supersededNames)
        o.insert(QLatin1String("supersededNames"), QJsonArray::fromStringList(*player.supersededNames));
    return o;
}

// Writes the players in list order, each with the same date form.
QJsonArray toJson(const QList<Player> &players, DateForm form)
{
    QJsonArray array;
    for (const Player &player : players)
        array.append(toJson(player, form));
    return array;
}

} // namespace PlayerJson
