#pragma once

#include "model/Player.h"

#include <QList>

#include <functional>

// One change applied to every record in list order, a slice at a time, so
// that a change that touches most of a large database (a phrase tag removed
// from the catalog, inactive seatings cleared) never holds the main thread
// for long. The owner runs slices from its event loop until done(), and
// tells the sweep when records are removed so that none is skipped.
class RecordSweep {
public:
    // Whether the change touches this record, and the change itself.
    using Affects = std::function<bool(const Player &)>;
    using Apply = std::function<void(Player &)>;

    RecordSweep(Affects affects, Apply apply)
        : m_affects(std::move(affects))
        , m_apply(std::move(apply))
    {
    }

    // Visits up to `count` records from where the last slice stopped and
    // returns the positions of those it changed, ascending.
    QList<qsizetype> runSlice(QList<Player> &players, qsizetype count);
    bool done(const QList<Player> &players) const { return m_next >= players.size(); }

    // The records at these positions (ascending, as they were before the
    // removal) are gone: the next record to visit keeps its place.
    void recordsRemoved(const QList<qsizetype> &positions);

    qsizetype next() const { return m_next; }

private:
    Affects m_affects;
    Apply m_apply;
    qsizetype m_next = 0;
};
