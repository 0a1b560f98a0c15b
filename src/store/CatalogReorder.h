#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Where a drag and drop in the catalog editors moves an entry: a source
// position and a destination offset, as the store's movePlayerType and
// movePhraseTag take them (Catalogs::moveToOffset). A drop that would not
// change the list, or whose payload names no entry, is rejected (no move).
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

} // namespace CatalogReorder
