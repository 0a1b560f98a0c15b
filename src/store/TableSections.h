#pragma once

#include "TableGroup.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

// The table sections the window shows: a pure function of the records, the
// user's order of sections and the tables' titles.
namespace TableSections {

// One section per table with at least one active row: its active rows
// first (the most recently active, then by name), then its inactive rows
// by name; sections in the user's order, then most recently active first,
// then in order of first appearance. `players` are in list order; records
// with no seating at such a table may be left out, since they add nothing.
// `lowercasedName` gives the name that rows are sorted by.
QList<TableGroup> build(const QList<const Player *> &players, const QStringList &order,
                        const QMap<QString, QString> &titles,
                        const std::function<QString(const Player &)> &lowercasedName);

} // namespace TableSections
