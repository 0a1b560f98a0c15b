#include "RecordSweep.h"

#include <algorithm>

QList<qsizetype> RecordSweep::runSlice(QList<Player> &players, qsizetype count)
{
    QList<qsizetype> changed;
    const qsizetype end = std::min(players.size(), m_next + std::max<qsizetype>(count, 1));
    for (; m_next < end; ++m_next) {
        // Only a record that changes is written to: the others are read
        // through the const list and never copied.
        if (!m_affects(std::as_const(players).at(m_next)))
            continue;
        m_apply(players[m_next]);
        changed.append(m_next);
    }
    return changed;
}

void RecordSweep::recordsRemoved(const QList<qsizetype> &positions)
{
    const auto before = std::lower_bound(positions.cbegin(), positions.cend(), m_next);
    m_next -= before - positions.cbegin();
}
