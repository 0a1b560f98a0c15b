#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Where a drag and drop in the catalog editors moves an entry. Both
// catalogs move one element from a source position to a destination
// offset: the offset counts positions before the element is removed, so
// the element ends up just before the one that was at the offset, or last
// when the offset is the list's length. A drop that would not change the
// list, or whose payload names no entry, is rejected (no move).
namespace CatalogReorder {

struct Move {
    int from = 0;
    int offset = 0;
    friend bool operator==(const Move &, const Move &) = default;
};

// A tag dropped this many points or less below the top of a row lands
// before that row; deeper, after it.
inline constexpr double tagRowSplit = 16;

// Items dropped on the tile of targetEmoji: the dragged tile takes the
// target's place.
std::optional<Move> playerTypeDrop(const QStringList &emojis, const QStringList &items, const QString &targetEmoji);

// Items dropped on the tag row at targetRow, dropY points below the row's
// top edge.
std::optional<Move> phraseTagDrop(const QStringList &tags, const QStringList &items, int targetRow, double dropY);

// Moves the element at from to offset (as described above); a move out of
// range leaves the list as it is.
template <typename List>
void moveToOffset(List &list, int from, int offset)
{
    if (from < 0 || from >= list.size() || offset < 0 || offset > list.size())
        return;
    const int to = offset > from ? offset - 1 : offset;
    if (to != from)
        list.move(from, to);
}

} // namespace CatalogReorder
