#include "Catalogs.h"

#include "NameKeys.h"

namespace Catalogs {

bool addPlayerType(QList<PlayerType> &catalog, const QString &text)
{
    if (catalog.size() >= maxPlayerTypes)
        return false;
    const QString emoji = text.trimmed();
    if (emoji.isEmpty() || NameKeys::characterCount(emoji) != 1)
        return false;
    if (catalog.contains(PlayerType{emoji}))
        return false;
    catalog.append(PlayerType{emoji});
    return true;
}

bool addPhraseTag(QStringList &catalog, const QString &text)
{
    if (catalog.size() >= maxPhraseTags)
        return false;
    // simplified() trims the ends and turns every inner run of white space
    // into a single space.
    const QString tag = text.simplified();
    if (tag.isEmpty() || NameKeys::characterCount(tag) > maxPhraseTagLength)
        return false;
    const QString lower = tag.toLower();
    for (const QString &existing : std::as_const(catalog))
        if (existing.toLower() == lower)
            return false;
    catalog.append(tag);
    return true;
}

std::optional<QString> renamePhraseTag(QStringList &catalog, int position, const QString &text)
{
    if (position < 0 || position >= catalog.size())
        return std::nullopt;
    // The rules of adding, to the catalog without the tag being renamed.
    QStringList others = catalog;
    others.removeAt(position);
    if (!addPhraseTag(others, text))
        return std::nullopt;
    const QString renamed = others.last();
    if (renamed == catalog.at(position))
        return std::nullopt;
    catalog[position] = renamed;
    return renamed;
}

std::optional<bool> setFlagColor(QSet<PlayerColor> &enabled, PlayerColor color, bool enable)
{
    if (enable) {
        if (enabled.contains(color))
            return false;
        enabled.insert(color);
        return true;
    }
    if (enabled.size() < 2 && enabled.contains(color))
        return std::nullopt;
    return enabled.remove(color);
}

} // namespace Catalogs
