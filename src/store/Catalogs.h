#pragma once

#include <QList>

namespace Catalogs {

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
