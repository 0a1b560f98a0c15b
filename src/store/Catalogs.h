#pragma once

#include "model/Player.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The catalogs' rules, as functions of the catalogs alone: the store applies
// them, announces the change and saves. The same rules hold for an entry
// typed in the settings panel and for one read from the settings file.
namespace Catalogs {

constexpr int maxPlayerTypes = 6;
constexpr int maxPhraseTags = 8;
constexpr int maxPhraseTagLength = 16;

// Why an entry was not added; none when it was.
enum class Refusal {
    none,
    full,               // the catalog holds its maximum
    empty,              // nothing is left once white space is trimmed
    tooLong,            // a phrase tag of more than maxPhraseTagLength characters
    notOneEmoji,        // a player type that is not exactly one emoji
    duplicate,          // an equal entry is there (NFC; tags ignoring case)
    forbiddenCharacter, // a control, format or bidi-control character
};

// Whether a text holds a character no catalog entry may hold: a control
// character (NUL, BEL...), a format character (bidi overrides and isolates,
// zero-width and soft-hyphen marks, byte-order marks), a lone surrogate or a
// non-character. The zero-width joiner and the tag characters are part of
// composed emoji and are allowed inside an emoji only.
bool hasForbiddenCharacter(const QString &text);
// Whether the text is exactly one emoji (one user-perceived character).
bool isOneEmoji(const QString &text);

// Appends a player type: one emoji (trimmed), not there yet, and only while
// the catalog has room.
Refusal addPlayerType(QList<PlayerType> &catalog, const QString &text);
// Appends a phrase tag: white space simplified, at most maxPhraseTagLength
// characters, not there yet in any case, and only while the catalog has
// room. Kept as typed; compared in Unicode normal form C.
Refusal addPhraseTag(QStringList &catalog, const QString &text);

// The catalogs as they would be had their entries been added one by one,
// in order, to empty catalogs: entries that break a rule are dropped.
// Return how many were dropped.
qsizetype keepPlayerTypesThatHold(QList<PlayerType> &catalog);
qsizetype keepPhraseTagsThatHold(QStringList &catalog);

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
