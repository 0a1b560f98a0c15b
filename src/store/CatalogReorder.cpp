/*
 * Turns drop events in the catalog editors into Move values for Catalogs::moveToOffset, rejecting
 * drops that name no entry or would change nothing.
 */
#include "CatalogReorder.h"

namespace CatalogReorder {

std::optional<Move> playerTypeDrop(const QStringList &emojis, const QStringList &items, const QString &targetEmoji)
{
    if (items.isEmpty())
        return std::nullopt;
    const int from = int(emojis.indexOf(items.constFirst()));
    const int target = int(emojis.indexOf(targetEmoji));
    if (from < 0 || target < 0 || from == target)
        return std::nullopt;
    // For tiles A B C D, dragging A (0) onto C (2) gives offset 3, so A ends where C was: B C A D.
    // Dragging D (3) onto B (1) gives offset 1: A D B C.
    return Move{from, from < target ? target + 1 : target};
}

std::optional<Move> phraseTagDrop(const QStringList &tags, const QStringList &items, int targetRow, double dropY)
{
    if (items.isEmpty() || targetRow < 0 || targetRow >= tags.size())
        return std::nullopt;
    // Exact comparison: tags differ from each other ignoring case, but a
    // drag from elsewhere must match one exactly.
    const int from = int(tags.indexOf(items.constFirst()));
    if (from < 0)
        return std::nullopt;
    // If dropY is 20 on row 2, the offset is 3. That offset is rejected when the dragged tag is
    // tag 2 or tag 3.
    const int offset = dropY > tagRowSplit ? targetRow + 1 : targetRow;
    if (offset == from || offset == from + 1)
        return std::nullopt;
    return Move{from, offset};
}

} // namespace CatalogReorder
