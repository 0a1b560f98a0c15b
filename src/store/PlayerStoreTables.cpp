// Table sections, seatings, titles and the user's order of sections.
#include "NameKeys.h"
#include "PlayerStore.h"
#include "TableSections.h"

#include <QRegularExpression>

#include <algorithm>

// Builds the sections from the records seated at active tables that pass the search query.
// TableSections::build orders and titles them, and then each row is marked waiting when its record
// is in m_pendingByID.
QList<TableGroup> PlayerStore::tableGroups() const
{
    // Only records seated at a table where someone is active can have a
    // row: visit those alone.
    const IdentityIndex &index = identityIndex();
    // A record seated at two active tables is collected twice. Sorting and removing duplicates
    // leaves each record once, in store order. For example, table A seats {3, 7} and table B seats
    // {7, 9}, so 3, 7, 7, 9 becomes 3, 7, 9.
    QList<qsizetype> positions;
    for (const IdentityIndex::Table &table : index.activeTables())
        positions.append(index.seatedAt(table));
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());

    // The lowered query and its match key are computed once rather than per record. With an empty
    // query, matching is skipped and no key is made.
    const QString lowerQuery = m_searchQuery.toLower();
    const QString queryKey = m_searchQuery.isEmpty() ? QString() : NameKeys::matchKey(m_searchQuery);
    QList<const Player *> players;
    players.reserve(positions.size());
    for (const qsizetype i : std::as_const(positions)) {
        const Player &player = m_players.at(i);
        if (m_searchQuery.isEmpty() || matchesSearch(player, lowerQuery, queryKey))
            players.append(&player);
    }
    // build receives the filtered records, the user's card order, the known titles, and a function
    // giving each record's lowercased name key.
    QList<TableGroup> groups = TableSections::build(players, m_tableCardOrder, m_tableTitles,
                                                    [this](const Player &player) { return nameKeys(player).lowercased; });
    // With nothing pending, the loop over every row is skipped and all rows keep waiting false.
    if (!m_pendingByID.isEmpty())
        for (TableGroup &group : groups)
            for (TableRow &row : group.rows)
                row.waiting = m_pendingByID.contains(row.player.id);
    return groups;
}

// Turns off every active seating whose table ID `closed` accepts. Each changed record is
// re-encoded and re-indexed, then one playerUpdated per record is sent, followed by a single
// playersChanged and one save. Returns false, and sends and saves nothing, when no seating
// changed.
bool PlayerStore::deactivateSeatings(const std::function<bool(const QString &tableID)> &closed)
{
    // Only records with an active seating can change.
    const IdentityIndex &index = identityIndex();
    QList<qsizetype> positions;
    for (const IdentityIndex::Table &table : index.activeTables())
        positions.append(index.seatedAt(table));
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());

    QList<QUuid> changedIds;
    for (const qsizetype i : std::as_const(positions)) {
        const Player &player = m_players.at(i);
        // Checked through const access first, so that a record with nothing to change is never
        // written through m_players[i].
        const bool affected = std::any_of(player.seatings.cbegin(), player.seatings.cend(),
                                          [&](const Seating &s) { return s.isActive && closed(s.tableID); });
        if (!affected)
            continue;
        for (Seating &seating : m_players[i].seatings)
            if (seating.isActive && closed(seating.tableID))
                seating.isActive = false;
        // The record is re-encoded before the identity index is updated from it, so the index
        // reflects the cleared seatings.
        encodeRecord(i);
        m_identityIndex.update(i, m_players.at(i));
        // Not `player`: writing the record may have detached the list from
        // a copy an export still holds, leaving that reference on the copy.
        changedIds.append(m_players.at(i).id);
    }
    if (changedIds.isEmpty())
        return false;
    for (const QUuid &id : std::as_const(changedIds))
        emit playerUpdated(id);
    emit playersChanged();
    savePlayers();
    return true;
}

// Closes exactly the listed tables. Repeated IDs collapse in the set.
void PlayerStore::markTablesClosed(const QStringList &tableIDs)
{
    ensureLoaded();
    const QSet<QString> closed(tableIDs.cbegin(), tableIDs.cend());
    deactivateSeatings([&](const QString &id) { return closed.contains(id); });
}

// The inverse of markTablesClosed: every table missing from the list counts as closed. An empty
// list therefore deactivates every active seating.
void PlayerStore::syncLiveTables(const QStringList &tableIDs)
{
    ensureLoaded();
    const QSet<QString> live(tableIDs.cbegin(), tableIDs.cend());
    deactivateSeatings([&](const QString &id) { return !live.contains(id); });
}

// Only adds titles. A table that already has a title keeps it, and empty titles are ignored. The
// signal and the save happen only when at least one title was added.
void PlayerStore::updateTableTitles(const QMap<QString, QString> &titles)
{
    bool added = false;
    for (auto it = titles.cbegin(); it != titles.cend(); ++it) {
        if (it.value().isEmpty() || m_tableTitles.contains(it.key()))
            continue;
        m_tableTitles.insert(it.key(), it.value());
        added = true;
    }
    if (!added)
        return;
    emit tableTitlesChanged();
    saveTableTitles();
}

// Places the dragged card before the target card. Keys of shown sections that are missing from the
// saved order are first appended, so a card never moved before can be placed too. For example,
// order [A] with sections B and C, then dragging C onto A: [A, B, C], then [A, B], then [C, A, B].
void PlayerStore::moveTableCard(const QString &draggedKey, const QString &targetKey)
{
    if (draggedKey == targetKey)
        return;
    QStringList order = m_tableCardOrder;
    for (const TableGroup &group : tableGroups()) {
        const QString key = group.id();
        if (!order.contains(key))
            order.append(key);
    }
    // A key that is neither saved nor shown is not moved.
    if (!order.contains(draggedKey))
        return;
    order.removeAll(draggedKey);
    const qsizetype target = order.indexOf(targetKey);
    // When the target is not in the order, the dragged card goes to the end.
    if (target < 0)
        order.append(draggedKey);
    else
        order.insert(target, draggedKey);
    // The signal is sent only when the order really changed.
    if (order != m_tableCardOrder) {
        m_tableCardOrder = order;
        emit tableCardOrderChanged();
    }
    saveTableCardOrder();
}

// Removes the inactive seatings of one game type from every record, through a RecordSweep run
// slice by slice. The first function decides which records are touched, and the second removes the
// matching seatings.
void PlayerStore::clearInactiveSeatings(const GameType &gameType)
{
    ensureLoaded();
    // Most records have such a seating: they are cleared a slice at a time.
    const auto clearable = [gameType](const Seating &s) { return s.gameType == gameType && !s.isActive; };
    startSweep(RecordSweep(
                   [clearable](const Player &player) {
                       return std::any_of(player.seatings.cbegin(), player.seatings.cend(), clearable);
                   },
                   [clearable](Player &player) { player.seatings.removeIf(clearable); }),
               true);
}

// For a tournament, returns the variant, " | " and the short tournament title. Otherwise it
// returns the variant, " | " and the first blinds text in the window title, for example "0.5/1".
// Without a usable title or match, it returns the variant, a middle dot and the lowercased mode.
QString PlayerStore::sectionTitle(const GameType &gameType, const std::optional<QString> &windowTitle)
{
    const QString variant = rawValue(gameType.variant);
    if (windowTitle && !windowTitle->isEmpty()) {
        if (gameType.mode == GameMode::tournament) {
            if (const auto shortTitle = shortTournamentTitle(*windowTitle); shortTitle && !shortTitle->isEmpty())
                return variant + QStringLiteral(" | ") + *shortTitle;
        } else {
            // A number, optionally with decimals, followed by one to three "/number" parts, so
            // "1/2/0.25" matches whole. Being static, it is compiled once.
            static const QRegularExpression blinds(QStringLiteral(R"((\d+(?:\.\d+)?(?:/\d+(?:\.\d+)?){1,3}))"));
            if (const QRegularExpressionMatch match = blinds.match(*windowTitle); match.hasMatch())
                return variant + QStringLiteral(" | ") + match.captured(1);
        }
    }
    return variant + QStringLiteral(" \u00B7 ") + rawValue(gameType.mode).toLower();
}

// A nonblank title without '|' is returned trimmed as it is. Otherwise the chip count and the
// first matching label are combined. For example, "Sunday | 1500 chips | Turbo" gives "1500 Chips
// Turbo". A blank title, or one that matches neither pattern, gives nullopt.
std::optional<QString> PlayerStore::shortTournamentTitle(const QString &title)
{
    const QString trimmed = title.trimmed();
    if (!trimmed.isEmpty() && !trimmed.contains(QLatin1Char('|')))
        return trimmed;

    constexpr auto options = QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;
    static const QRegularExpression chipsPattern(QStringLiteral(R"((\d+(?:\.\d+)?)\s*CHIPS?\b)"), options);
    struct Label {
        QRegularExpression pattern;
        QString label;
    };
    // Searched in list order and the first hit wins, so a title with both "hyper" and "turbo" is
    // labelled Hyper. Word boundaries keep "ko" from matching inside "pko".
    static const QList<Label> labels = {
        {QRegularExpression(QStringLiteral(R"(\bhyper\b)"), options), QStringLiteral("Hyper")},
        {QRegularExpression(QStringLiteral(R"(\bturbo\b)"), options), QStringLiteral("Turbo")},
        {QRegularExpression(QStringLiteral(R"(\bmystery\b)"), options), QStringLiteral("Mystery")},
        {QRegularExpression(QStringLiteral(R"(\bbounty\b)"), options), QStringLiteral("Bounty")},
        {QRegularExpression(QStringLiteral(R"(\bpko\b)"), options), QStringLiteral("PKO")},
        {QRegularExpression(QStringLiteral(R"(\bko\b)"), options), QStringLiteral("KO")},
        {QRegularExpression(QStringLiteral(R"(\bsatellite\b)"), options), QStringLiteral("Satellite")},
        {QRegularExpression(QStringLiteral(R"(\bfreeroll\b)"), options), QStringLiteral("Freeroll")},
        {QRegularExpression(QStringLiteral(R"(\bdeepstack\b)"), options), QStringLiteral("Deepstack")},
    };

    QString chips;
    const QRegularExpressionMatch match = chipsPattern.match(title);
    if (match.hasMatch())
        chips = match.captured(1);
    QString label;
    for (const Label &entry : labels) {
        if (entry.pattern.match(title).hasMatch()) {
            label = entry.label;
            break;
        }
    }
    if (!chips.isEmpty() && !label.isEmpty())
        return chips + QStringLiteral(" Chips ") + label;
    if (!label.isEmpty())
        return label;
    if (!chips.isEmpty())
        return chips + QStringLiteral(" Chips");
    // With nullopt, sectionTitle falls back to the mode-based title.
    return std::nullopt;
}
