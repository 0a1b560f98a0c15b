/*
 * Presents the store's table sections to QML as a flat list model, one row per section, with each
 * section's player rows in a child TableRowModel. The constructor hooks four store signals to
 * refresh(), and refresh() asks the store for its groups and hands refreshRows four lambdas. The
 * lambdas give the key of a held section, give the key of a fresh group, build a new section, and
 * update the section at an index. Row models are children of this model, created when a section
 * first appears and queued for deletion once their key is gone.
 */
#include "TableSectionModel.h"

#include "PlayerStore.h"

TableSectionModel::TableSectionModel(PlayerStore *store, QObject *parent)
    : KeyedListModel(parent)
    , m_store(store)
{
    // Each of these signals triggers a full refresh. Unchanged sections cost only an equality
    // check in the update lambda.
    connect(store, &PlayerStore::playersChanged, this, &TableSectionModel::refresh);
    connect(store, &PlayerStore::searchQueryChanged, this, &TableSectionModel::refresh);
    connect(store, &PlayerStore::tableCardOrderChanged, this, &TableSectionModel::refresh);
    connect(store, &PlayerStore::tableTitlesChanged, this, &TableSectionModel::refresh);
    // Fills the model at once rather than waiting for the first store signal.
    refresh();
}

void TableSectionModel::refresh()
{
    // m_store is a QPointer, so it reads null once the store is destroyed. Later signals then
    // leave the sections as they were.
    if (!m_store)
        return;
    const QList<TableGroup> groups = m_store->tableGroups();
    refreshRows(
        m_sections, groups, [](const Section &s) { return s.group.id(); },
        [](const TableGroup &g) { return g.id(); },
        [this](const TableGroup &g) {
            // The row model is parented to this model, which is what lets the loop below find it
            // among children() and free it.
            auto *rows = new TableRowModel(g.id(), this);
            rows->setRows(g.rows);
            return Section{g, rows};
        },
        [this](int i, const TableGroup &g) {
            // gameType and tableID make up the section key, so an update never changes them. The
            // key, table ID, game type, variant and mode roles are therefore never in the roles
            // list.
            Section &section = m_sections[i];
            if (section.group == g)
                return;
            const bool headerChanged = section.group.windowTitle != g.windowTitle;
            // Read before the assignment below overwrites section.group.
            const QDateTime oldActivity = section.group.lastActivity();
            section.group = g;
            section.rows->setRows(g.rows);
            // Row and active counts are sent on every real change, even a title-only one, since
            // comparing them would cost as much as sending them.
            QList<int> roles{RowCountRole, ActiveCountRole};
            // A new title affects the title, short title and combined title roles. For example, a
            // changed window title sends five roles: row count, active count, window title, short
            // title and title.
            if (headerChanged)
                roles << WindowTitleRole << ShortTitleRole << TitleRole;
            if (oldActivity != g.lastActivity())
                roles << LastActivityRole;
            emit dataChanged(index(i), index(i), roles);
        });
    // Sections that went away take their row models with them.
    for (QObject *child : children()) {
        // The cast skips any child that is not a row model.
        auto *rows = qobject_cast<TableRowModel *>(child);
        // A key missing from m_sections means its section was removed in this refresh. deleteLater
        // keeps the object alive until control returns to the event loop.
        if (rows && indexOfSection(rows->tableKey()) < 0)
            rows->deleteLater();
    }
}

int TableSectionModel::indexOfSection(const QString &tableKey) const
{
    // Linear search by key. It is called per lookup from QML, and section counts are small.
    for (qsizetype i = 0; i < m_sections.size(); ++i)
        if (m_sections.at(i).group.id() == tableKey)
            return int(i);
    return -1;
}

QString TableSectionModel::tableKeyAt(int index) const
{
    // Any index outside 0..size-1, including -1 from the index functions, gives an empty string.
    return index >= 0 && index < m_sections.size() ? m_sections.at(index).group.id() : QString();
}

int TableSectionModel::indexOfTable(const QString &tableID) const
{
    // Matches on table ID alone, so with two game types at one table ID the lower index wins.
    for (qsizetype i = 0; i < m_sections.size(); ++i)
        if (m_sections.at(i).group.tableID == tableID)
            return int(i);
    return -1;
}

TableRowModel *TableSectionModel::rowsOf(const QString &tableKey) const
{
    const int i = indexOfSection(tableKey);
    // Null when the key has no section.
    return i < 0 ? nullptr : m_sections.at(i).rows;
}

QList<TableGroup> TableSectionModel::groups() const
{
    QList<TableGroup> groups;
    for (const Section &s : m_sections)
        groups.append(s.group);
    return groups;
}

int TableSectionModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invalid root has children.
    return parent.isValid() ? 0 : int(m_sections.size());
}

QVariant TableSectionModel::data(const QModelIndex &index, int role) const
{
    // Rejects indexes from other models or out of range before m_sections is indexed.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Section &section = m_sections.at(index.row());
    const TableGroup &g = section.group;
    switch (role) {
    // DisplayRole falls through to the key so that plain views show something unique per section.
    case Qt::DisplayRole:
    case TableKeyRole:
        return g.id();
    case TableIDRole:
        return g.tableID;
    case GameTypeRole:
        return g.gameType.id();
    case VariantRole:
        return rawValue(g.gameType.variant);
    case ModeRole:
        return rawValue(g.gameType.mode);
    case WindowTitleRole:
        return g.windowTitle.value_or(QString());
    case ShortTitleRole:
        // Empty both when the table has no title and when shortTournamentTitle finds no short
        // form.
        return g.windowTitle ? PlayerStore::shortTournamentTitle(*g.windowTitle).value_or(QString()) : QString();
    case RowsRole:
        return QVariant::fromValue<QObject *>(section.rows);
    case RowCountRole:
        return int(g.rows.size());
    case ActiveCountRole:
        // Counted on each request from the rows held in the group, not from the child model.
        return int(std::count_if(g.rows.cbegin(), g.rows.cend(), [](const TableRow &r) { return r.seating.isActive; }));
    case LastActivityRole:
        return g.lastActivity();
    case TitleRole:
        return PlayerStore::sectionTitle(g.gameType, g.windowTitle);
    default:
        return {};
    }
}

QHash<int, QByteArray> TableSectionModel::roleNames() const
{
    return {
        {TableKeyRole, "tableKey"},   {TableIDRole, "tableID"},         {GameTypeRole, "gameType"},
        {VariantRole, "variant"},     {ModeRole, "mode"},               {WindowTitleRole, "windowTitle"},
        {ShortTitleRole, "shortTitle"}, {RowsRole, "rows"},             {RowCountRole, "rowCount"},
        {ActiveCountRole, "activeCount"}, {LastActivityRole, "lastActivity"},
        {TitleRole, "title"},
    };
}
