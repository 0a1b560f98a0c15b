/*
 * Loads the scene-reading script from the program's resources and decodes the JSON object it
 * returns into a TableSnapshot. Texts are length-checked in characters, not UTF-16 units. Numbers
 * that do not fit in 64 bits are rejected. Either rejection leaves that member empty instead of
 * failing the whole snapshot.
 */
#include "TableSnapshot.h"

#include <QFile>
#include <QJsonObject>
#include <QVariant>

#include <cmath>

static void initReaderResources()
{
    Q_INIT_RESOURCE(reader);
}

const QString &sceneScript()
{
    // Built on the first call; a missing resource stops the program.
    static const QString script = [] {
        initReaderResources();
        QFile file(QStringLiteral(":/reader/scene-script.js"));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("The scene-reading script is missing from the program's resources");
        return QString::fromUtf8(file.readAll()).trimmed();
    }();
    return script;
}

const QString &sceneReadingExpression()
{
    // Calls the function with true, so the value is a full reply; the newline keeps a trailing
    // line comment in the script from swallowing the closing parenthesis.
    static const QString expression = QLatin1Char('(') + sceneScript() + QStringLiteral("\n)(true)");
    return expression;
}

std::optional<qint64> snapshotInteger(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    // Whole numbers that Qt keeps as 64-bit integers stay exact.
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong)
        return variant.toLongLong();
    // Example: 3.9 becomes 3 and -2.5 becomes -2; 1e20 is above the limit and gives none.
    const double number = std::trunc(value.toDouble());
    // 2^63 itself does not fit; every double below it does.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(number) || number >= limit || number < -limit)
        return std::nullopt;
    return qint64(number);
}

namespace {
bool fitsSnapshotText(const QString &text)
{
    if (text.size() <= maxSnapshotTextLength)
        return true;
    // Each character takes at most two UTF-16 units.
    if (text.size() > 2 * maxSnapshotTextLength)
        return false;
    // Counts code points: a low surrogate right after a high one is the second half of a pair, so
    // 300 units made of 150 pairs are 150 characters and fit.
    qsizetype characters = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!(text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate()))
            ++characters;
    }
    return characters <= maxSnapshotTextLength;
}

// The string value, or none when it is missing, not a string or too long
// (then noted in the snapshot).
std::optional<QString> snapshotText(const QJsonValue &value, QLatin1String field, TableSnapshot &snapshot)
{
    if (!value.isString())
        return std::nullopt;
    QString text = value.toString();
    if (!fitsSnapshotText(text)) {
        // Noted even when the member is later dropped for another reason, such as a popup missing
        // its stats.
        snapshot.oversizedFields.append(field);
        return std::nullopt;
    }
    return text;
}
} // namespace

std::optional<TableSnapshot> decodeSnapshot(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();

    TableSnapshot snapshot;
    snapshot.blindLabel = snapshotText(object.value(QLatin1String("blind")), QLatin1String("blind"), snapshot);

    const QJsonValue popupValue = object.value(QLatin1String("popup"));
    if (popupValue.isObject()) {
        const QJsonObject popup = popupValue.toObject();
        const auto name = snapshotText(popup.value(QLatin1String("name")), QLatin1String("name"), snapshot);
        const auto vpip = snapshotInteger(popup.value(QLatin1String("vpip")));
        const auto pfr = snapshotInteger(popup.value(QLatin1String("pfr")));
        // A popup counts only with a name, vpip and pfr; a missing player id stays none and
        // missing hands become 0.
        if (name && vpip && pfr) {
            PopupSnapshot decoded;
            decoded.name = *name;
            decoded.playerId = snapshotInteger(popup.value(QLatin1String("playerId")));
            decoded.stats.vpip = double(*vpip);
            decoded.stats.pfr = double(*pfr);
            decoded.stats.hands = snapshotInteger(popup.value(QLatin1String("hands"))).value_or(0);
            snapshot.popup = decoded;
        }
    }

    const QJsonValue focus = object.value(QLatin1String("hasFocus"));
    snapshot.hasFocus = focus.isBool() && focus.toBool();

    const auto room = snapshotText(object.value(QLatin1String("roomName")), QLatin1String("roomName"), snapshot);
    // An empty room name is treated like a missing one.
    if (room && !room->isEmpty())
        snapshot.roomName = room;
    return snapshot;
}
