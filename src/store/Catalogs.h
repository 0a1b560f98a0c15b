#pragma once

#include "model/Player.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The catalogs' rules, as functions of the catalogs alone: the store applies
// them, announces the change and saves.
namespace Catalogs {

constexpr int maxPlayerTypes = 6;
constexpr int maxPhraseTags = 8;
constexpr int maxPhraseTagLength = 16;

// Appends a player type: one character (trimmed), not there yet, and only
// while the catalog has room. Returns whether it was added.
bool addPlayerType(QList<PlayerType> &catalog, const QString &text);
// Appends a phrase tag: white space simplified, at most maxPhraseTagLength
// characters, not there yet in any case, and only while the catalog has
// room. Returns whether it was added.
bool addPhraseTag(QStringList &catalog, const QString &text);
// Renames the phrase tag at `position` under the same rules as adding one
// (the tag itself is no duplicate of its new name). Returns the new tag as
// stored, or none when refused or unchanged.
std::optional<QString> renamePhraseTag(QStringList &catalog, int position, const QString &text);
// Enables or disables a flag colour; the last enabled colour stays enabled.
// Returns whether the set changed, or none when the change was refused.
std::optional<bool> setFlagColor(QSet<PlayerColor> &enabled, PlayerColor color, bool enable);

// Moves list[from] to just before the element that was at `offset` before
// the move, or to the end when offset == list.size(). Returns whether the
// order changed; positions out of range change nothing.
template<typename T>
bool moveToOffset(QList<T> &list, int from, int offset)
{
    const int size = int(list.size());
    if (from < 0 || from >= size || offset < 0 || offset > size)
        return false;
    // Dropping an element just before itself or just after itself keeps it
    // where it is.
    if (offset == from || offset == from + 1)
        return false;
    list.move(from, offset > from ? offset - 1 : offset);
    return true;
}

} // namespace Catalogs
