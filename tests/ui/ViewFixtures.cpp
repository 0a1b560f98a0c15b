/*
 * A real PlayerStore in a temporary folder for the view tests, with the TableSectionModel and
 * SearchResultModel the views show. The store reads its time from m_time, which each fixture
 * change moves forward one second. Every fixture edit runs inside a Changing guard, so the
 * playerUpdated handler counts in storeCount only edits made by others, such as the editors under
 * test. ViewRecorder owns a RecordingAnalytics and starts analytics with consent, so the views'
 * events are recorded.
 */
#include "ViewFixtures.h"

#include "model/PlayerJson.h"
#include "services/Analytics.h"
#include "store/TableGroup.h"

#include <QSettings>
#include <QTimeZone>

#include <algorithm>

namespace {
// Changes made by the fixture itself are not the views' stores.
class Changing {
public:
    // Sets the flag for the guard's lifetime and clears it on destruction, even on an early
    // return.
    explicit Changing(bool &flag) : m_flag(flag) { m_flag = true; }
    ~Changing() { m_flag = false; }

private:
    bool &m_flag;
};
} // namespace

ViewStore::ViewStore(QObject *parent)
    : QObject(parent)
{
    reset();
}

ViewStore::~ViewStore()
{
    // The models follow the store; they go first.
    m_search.reset();
    m_sections.reset();
    m_store.reset();
}

void ViewStore::reset()
{
    // Same order as the destructor: models, then store, and only then is the old folder replaced.
    m_search.reset();
    m_sections.reset();
    m_store.reset();
    m_dir = std::make_unique<QTemporaryDir>();
    // The clock restarts at a fixed instant on every reset.
    m_time = QDateTime(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc());
    // The lambda reads m_time on each call, so the one-second steps below reach the store.
    m_store = std::make_unique<PlayerStore>(m_dir->path(), [this] { return m_time; });
    // Turns yellow off and blue on in the flag colours the store starts with.
    m_store->setFlagColor(PlayerColor::yellow, false);
    m_store->setFlagColor(PlayerColor::blue, true);
    m_sections = std::make_unique<TableSectionModel>(m_store.get());
    m_search = std::make_unique<SearchResultModel>(m_store.get());
    // The handler is attached to each new store; the old store and its connection are gone by now.
    connect(m_store.get(), &PlayerStore::playerUpdated, this, [this] {
        if (m_changing)
            return;
        ++m_storeCount;
        Q_EMIT storeCountChanged();
    });
    // The count is cleared after setup, and both signals fire, so bindings re-read the new store
    // and a count of zero.
    m_storeCount = 0;
    m_nextTable = 1;
    Q_EMIT opened();
    Q_EMIT storeCountChanged();
}

QVariantMap ViewStore::addPlayer(const QVariantMap &values)
{
    Changing changing(m_changing);
    m_time = m_time.addSecs(1);

    QList<Seating> seatings;
    const QVariantList given = values.value(QStringLiteral("seatings")).toList();
    // Each seating gets its own timestamp one millisecond apart (m_time, m_time+1ms, …), which
    // keeps their order apparent.
    int order = 0;
    for (const QVariant &entry : given) {
        const QVariantMap map = entry.toMap();
        Seating seating;
        // A missing variant or mode counts as "NLHE" or "Ring"; a string the parser rejects also
        // falls back to nlhe or ring.
        seating.gameType.variant = gameVariantFromRaw(map.value(QStringLiteral("variant"), QStringLiteral("NLHE")).toString())
                                       .value_or(GameVariant::nlhe);
        seating.gameType.mode = gameModeFromRaw(map.value(QStringLiteral("mode"), QStringLiteral("Ring")).toString())
                                    .value_or(GameMode::ring);
        seating.tableID = map.value(QStringLiteral("tableID")).toString();
        seating.isActive = map.value(QStringLiteral("isActive"), true).toBool();
        seating.updatedAt = m_time.addMSecs(order++);
        seatings.append(seating);
    }
    // Without seatings the record gets one active NLHE ring seating at a fresh table "t1", "t2",
    // and so on.
    if (seatings.isEmpty())
        seatings.append(Seating{GameType{GameVariant::nlhe, GameMode::ring},
                                QStringLiteral("t%1").arg(m_nextTable++), true, m_time});

    PlayerObservation observation;
    observation.name = values.value(QStringLiteral("name")).toString();
    // Poker ids count up from 1000 for the fixture's whole life; reset does not restart them.
    observation.playerId = m_nextPokerID++;
    observation.gameType = seatings.first().gameType;
    observation.tableID = seatings.first().tableID;
    // Only the first seating's game and table go through the import; the full seating list is
    // written by the edit below.
    const ImportResult imported = m_store->importObservation(observation, true);
    std::optional<Player> stored = find(PlayerJson::uuidText(imported.id));
    if (!stored)
        return {};

    Player player = *stored;
    player.note = values.value(QStringLiteral("note")).toString();
    // A missing flag passes an empty string to the parser.
    player.colorIndicator = playerColorFromRaw(values.value(QStringLiteral("flag")).toString());
    // These are set only when the key is present, so an absent key leaves the value as the import
    // stored it.
    if (values.contains(QStringLiteral("villainTypes")))
        player.villainTypes = values.value(QStringLiteral("villainTypes")).toStringList();
    if (values.contains(QStringLiteral("phraseTags")))
        player.phraseTags = values.value(QStringLiteral("phraseTags")).toStringList();
    // Legacy tag strings the parser does not know are dropped.
    for (const QString &raw : values.value(QStringLiteral("legacyTags")).toStringList())
        if (const auto tag = playerTagFromRaw(raw))
            player.tags.append(*tag);
    // Stats are written only when vpip is given; missing pfr or hands become zero. Otherwise any
    // stats from the import are cleared.
    if (values.contains(QStringLiteral("vpip")))
        player.stats = PlayerStats{values.value(QStringLiteral("vpip")).toDouble(),
                                   values.value(QStringLiteral("pfr")).toDouble(),
                                   values.value(QStringLiteral("hands")).toLongLong()};
    else
        player.stats.reset();
    // The given seatings replace every seating the import created.
    player.seatings = seatings;
    m_store->updatePlayer(player);

    QStringList rowIds;
    QStringList tableKeys;
    // rowIds and tableKeys are parallel: entry i of each belongs to seating i.
    for (const Seating &seating : std::as_const(seatings)) {
        rowIds.append(rowKey(player.id, seating.id()));
        tableKeys.append(seating.id());
    }
    return {
        {QStringLiteral("playerID"), PlayerJson::uuidText(player.id)},
        {QStringLiteral("rowIds"), rowIds},
        {QStringLiteral("tableKeys"), tableKeys},
    };
}

QVariantMap ViewStore::addWaitingPlayer(const QString &name, const QString &tableID)
{
    Changing changing(m_changing);
    m_time = m_time.addSecs(1);
    PlayerObservation observation;
    observation.name = name;
    observation.gameType = GameType{GameVariant::nlhe, GameMode::ring};
    observation.tableID = tableID;
    // Without the confirming flag this is a first reading; any outcome other than CreatedWaiting
    // returns an empty map.
    const ImportResult imported = m_store->importObservation(observation);
    if (imported.outcome != ImportResult::Outcome::CreatedWaiting)
        return {};
    const QString key = tableKey(observation.gameType, tableID);
    return {
        {QStringLiteral("playerID"), PlayerJson::uuidText(imported.id)},
        {QStringLiteral("rowIds"), QStringList{imported.rowKey}},
        {QStringLiteral("tableKeys"), QStringList{key}},
    };
}

void ViewStore::readAgain(const QString &name, const QString &tableID)
{
    Changing changing(m_changing);
    m_time = m_time.addSecs(1);
    PlayerObservation observation;
    observation.name = name;
    observation.gameType = GameType{GameVariant::nlhe, GameMode::ring};
    observation.tableID = tableID;
    // The import's outcome is ignored; the test looks at the views instead.
    m_store->importObservation(observation);
}

std::optional<Player> ViewStore::find(const QString &playerID) const
{
    const QUuid id = QUuid::fromString(playerID);
    const auto &players = m_store->players();
    // A linear scan over the current players; an unknown id gives nullopt.
    const auto it = std::find_if(players.cbegin(), players.cend(), [&](const Player &p) { return p.id == id; });
    return it == players.cend() ? std::nullopt : std::optional(*it);
}

QVariantMap ViewStore::record(const QString &playerID) const
{
    const std::optional<Player> player = find(playerID);
    if (!player)
        return {};
    QStringList legacy;
    for (PlayerTag tag : player->tags)
        legacy.append(rawValue(tag));
    return {
        {QStringLiteral("name"), player->name},
        {QStringLiteral("note"), player->note},
        {QStringLiteral("flag"), player->colorIndicator ? rawValue(*player->colorIndicator) : QString()},
        {QStringLiteral("villainTypes"), player->effectiveVillainTypes()},
        {QStringLiteral("storedVillainTypes"), player->villainTypes ? QVariant(*player->villainTypes) : QVariant()},
        {QStringLiteral("phraseTags"), player->effectivePhraseTags()},
        {QStringLiteral("legacyTags"), legacy},
        {QStringLiteral("hasStats"), player->stats.has_value()},
        {QStringLiteral("vpip"), player->stats ? player->stats->vpip : 0.0},
        {QStringLiteral("pfr"), player->stats ? player->stats->pfr : 0.0},
        {QStringLiteral("hands"), player->stats ? player->stats->hands : 0},
        {QStringLiteral("seatingCount"), int(player->seatings.size())},
    };
}

TableRowModel *ViewStore::rowsOf(const QString &tableKey) const
{
    return m_sections->rowsOf(tableKey);
}

void ViewStore::resetCount()
{
    m_storeCount = 0;
    Q_EMIT storeCountChanged();
}

void ViewStore::importStats(const QString &playerID, double vpip, double pfr, int hands, const QString &tableID)
{
    // An unknown id does nothing. The record's own name and poker id are sent, so the import
    // matches the existing record and attaches the stats.
    const std::optional<Player> player = find(playerID);
    if (!player)
        return;
    Changing changing(m_changing);
    m_time = m_time.addSecs(1);
    PlayerObservation observation;
    observation.name = player->name;
    observation.playerId = player->playerId;
    observation.gameType = GameType{GameVariant::nlhe, GameMode::ring};
    observation.tableID = tableID;
    observation.stats = PlayerStats{vpip, pfr, hands};
    m_store->importObservation(observation);
}

void ViewStore::closeTables(const QStringList &tableIDs)
{
    // These store operations run under the guard, so the updates they cause are not counted.
    Changing changing(m_changing);
    m_store->markTablesClosed(tableIDs);
}

void ViewStore::clearInactive(const QString &variant, const QString &mode)
{
    Changing changing(m_changing);
    // variant and mode must be raw names both parsers accept, since their results are
    // dereferenced.
    m_store->clearInactiveSeatings(GameType{*gameVariantFromRaw(variant), *gameModeFromRaw(mode)});
}

void ViewStore::moveTableCard(const QString &draggedKey, const QString &targetKey)
{
    Changing changing(m_changing);
    m_store->moveTableCard(draggedKey, targetKey);
}

QVariantList ViewRecorder::events() const
{
    QVariantList list;
    // Each recorded signal becomes {name, parameters}, with the parameters copied into a
    // QVariantMap for QML.
    for (const auto &signal : m_analytics.signals_) {
        QVariantMap parameters;
        for (auto it = signal.parameters.cbegin(); it != signal.parameters.cend(); ++it)
            parameters.insert(it.key(), it.value());
        list.append(QVariantMap{{QStringLiteral("name"), signal.name}, {QStringLiteral("parameters"), parameters}});
    }
    return list;
}

QStringList ViewRecorder::eventNames() const
{
    QStringList names;
    for (const auto &signal : m_analytics.signals_)
        names.append(signal.name);
    return names;
}

void ViewRecorder::reset()
{
    // Only signals and order are cleared; reports and crash starts stay as recorded.
    m_analytics.signals_.clear();
    m_analytics.order.clear();
    TestSupport::clearSettings();
    // Events pass the consent gate only with a started client and consent.
    Analytics::resetForTesting();
    qputenv("TARNWICK_ANALYTICS_APP_ID", "view-tests");
    TestSupport::setSetting(QLatin1String(Analytics::consentAnalyticsKey), true);
    Analytics::startAnalytics();
    TestSupport::clearSettings();
    TestSupport::setSetting(QLatin1String(Analytics::consentAnalyticsKey), true);
}

QVariant ViewRecorder::setting(const QString &key) const
{
    // A fresh QSettings on each call reads the application's default store, which
    // isolateEnvironment moved into the test's own folder.
    return QSettings().value(key);
}

void ViewRecorder::setSetting(const QString &key, const QVariant &value)
{
    TestSupport::setSetting(key, value);
}

bool ViewRecorder::hasSetting(const QString &key) const
{
    return QSettings().contains(key);
}
