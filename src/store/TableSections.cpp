/*
 * Builds the sidebar's table sections from the player records in two passes. The first pass finds
 * every table with at least one active seating. The second turns each seating at those tables into
 * a row of its group, with groups in order of first appearance. Each group's rows are then ordered
 * and given a title, and finally the groups are sorted by the user's order, then by activity.
 */
#include "TableSections.h"

#include "NameKeys.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace TableSections {

QList<TableGroup> build(const QList<const Player *> &players, const QStringList &order,
                        const QMap<QString, QString> &titles,
                        const std::function<QString(const Player &)> &lowercasedName)
{
    // Only tables with an active row are shown; find them first so rows of
    // long-closed tables are never built.
    QSet<TableGroup::Key> shown;
    // Each key in shown comes from an active seating, so every group built below holds at least
    // one active row.
    for (const Player *player : players)
        for (const Seating &seating : player->seatings)
            if (seating.isActive)
                shown.insert({seating.gameType, seating.tableID});

    QList<TableGroup> groups;
    QHash<TableGroup::Key, qsizetype> groupIndex;
    // Groups appear in the order their first seating is met: players in list order, then each
    // player's seatings in order.
    for (const Player *player : players) {
        for (const Seating &seating : player->seatings) {
            const TableGroup::Key key{seating.gameType, seating.tableID};
            if (!shown.contains(key))
                continue;
            // groupIndex maps a key to its position in groups, avoiding a search per seating.
            auto it = groupIndex.constFind(key);
            if (it == groupIndex.cend()) {
                it = groupIndex.insert(key, groups.size());
                TableGroup group;
                group.tableID = seating.tableID;
                group.gameType = seating.gameType;
                groups.append(group);
            }
            // Inactive seatings at a shown table also become rows; they are listed after the
            // active ones.
            groups[it.value()].rows.append(TableRow{*player, seating});
        }
    }

    // Rows with their lower-cased names, taken once before sorting.
    struct Named {
        // Computed once per row here rather than twice per comparison in the sort.
        QString lowercased;
        TableRow row;
    };
    // Compares code points, not the locale's collation, so the order is the same on every system.
    const auto byName = [](const Named &a, const Named &b) {
        return NameKeys::compareCodePoints(a.lowercased, b.lowercased) < 0;
    };
    for (TableGroup &group : groups) {
        QList<Named> active;
        QList<Named> inactive;
        for (const TableRow &row : std::as_const(group.rows))
            (row.seating.isActive ? active : inactive).append(Named{lowercasedName(row.player), row});
        // Strict > keeps the first in list order on ties. With update times 10:00, 10:05, 10:05,
        // recent ends at index 1.
        qsizetype recent = 0;
        for (qsizetype i = 1; i < active.size(); ++i)
            if (active.at(i).row.seating.updatedAt > active.at(recent).row.seating.updatedAt)
                recent = i;
        QList<TableRow> rows;
        rows.reserve(group.rows.size());
        // active is never empty here, as every group has an active row. The most recent active row
        // comes first, ahead of the name order.
        rows.append(active.takeAt(recent).row);
        // stable_sort keeps list order among rows with equal lower-cased names.
        std::stable_sort(active.begin(), active.end(), byName);
        std::stable_sort(inactive.begin(), inactive.end(), byName);
        for (const Named &named : std::as_const(active))
            rows.append(named.row);
        for (const Named &named : std::as_const(inactive))
            rows.append(named.row);
        group.rows = std::move(rows);
        // Titles are keyed by the group's table key; groups without an entry keep no window title.
        const auto title = titles.constFind(group.id());
        if (title != titles.cend())
            group.windowTitle = title.value();
    }

    // The first occurrence of a duplicated key wins. For example, the order b, a, b gives b=0 and
    // a=1.
    QHash<QString, qsizetype> position;
    for (qsizetype i = 0; i < order.size(); ++i)
        if (!position.contains(order.at(i)))
            position.insert(order.at(i), i);
    struct Sorted {
        qsizetype position;
        QDateTime lastActivity;
        TableGroup group;
    };
    QList<Sorted> sorted;
    sorted.reserve(groups.size());
    for (TableGroup &group : groups)
        sorted.append(Sorted{position.value(group.id(), -1), group.lastActivity(), std::move(group)});
    // Listed keys come first, by position. Among unlisted ones, later activity comes first. Ties
    // keep order of first appearance because the sort is stable. For example, positions 1, -1 and
    // 0 with the -1 group most active sort as 0, 1, -1.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Sorted &a, const Sorted &b) {
        if (a.position >= 0 && b.position >= 0)
            return a.position < b.position;
        if (a.position >= 0 || b.position >= 0)
            return a.position >= 0;
        return a.lastActivity > b.lastActivity;
    });
    QList<TableGroup> result;
    result.reserve(sorted.size());
    for (Sorted &entry : sorted)
        result.append(std::move(entry.group));
    return result;
}

} // namespace TableSections
