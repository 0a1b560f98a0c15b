#include "PlayerStore.h"

#include "SettingsSnapshot.h"
#include "common/Log.h"
#include "model/PlayerJson.h"
#include "services/Analytics.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QPromise>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

namespace {
QByteArray compact(const QJsonDocument &document) { return document.toJson(QJsonDocument::Compact); }
} // namespace

PlayerStore::PlayerStore(const QString &dataDirectory, Clock clock, QObject *parent, Access access, Loading loading)
    : QObject(parent)
    , m_dataDirectory(dataDirectory)
    , m_clock(clock ? std::move(clock) : systemClock())
    , m_access(access)
    , m_phraseTagCatalog(defaultPhraseTagCatalog())
    , m_playerTypeCatalog(defaultPlayerTypeCatalog())
    , m_enabledFlagColors(defaultEnabledFlagColors())
{
    // A failure here is not reported on its own: the first read or write in
    // the folder reports its error.
    if (m_access == Access::readWrite)
        QDir().mkpath(m_dataDirectory);
    const QDir dir(m_dataDirectory);
    m_storageURL = dir.filePath(QStringLiteral("players.json"));
    m_tableCardOrderURL = dir.filePath(QStringLiteral("table-card-order.json"));
    m_tableTitlesURL = dir.filePath(QStringLiteral("table-titles.json"));
    m_settingsURL = dir.filePath(QStringLiteral("settings.json"));

    m_writer = std::make_unique<StoreWriter>();
    connect(m_writer.get(), &StoreWriter::writeFailed, this, &PlayerStore::reportWriteFailure);
    connect(m_writer.get(), &StoreWriter::movedAside, this, &PlayerStore::reportMovedAside);

    // The index is built at load rather than at the first reading, which
    // would wait for it; a read-only store builds it only when asked.
    const PlayerFiles::Use use = m_access == Access::readWrite ? PlayerFiles::Use::readWrite : PlayerFiles::Use::readOnly;
    if (loading == Loading::behind) {
        // The load is the writer's first task: no write of the players file
        // can be queued before it is applied.
        m_loadPending = true;
        auto promise = std::make_shared<QPromise<PlayerFiles::LoadedPlayers>>();
        m_loading = promise->future();
        promise->start();
        connect(&m_loadWatcher, &QFutureWatcherBase::finished, this, [this] { ensureLoaded(); });
        m_loadWatcher.setFuture(m_loading);
        m_writer->run([promise, path = m_storageURL, clock = m_clock, use] {
            promise->addResult(PlayerFiles::loadPlayers(path, clock, use));
            promise->finish();
        });
    } else {
        applyLoadedPlayers(PlayerFiles::loadPlayers(m_storageURL, m_clock, use));
    }
    loadTableCardOrder();
    loadTableTitles();
    loadSettings();
    if (!m_loadPending)
        dropTitlesOfUnseatedTables();
}

PlayerStore::~PlayerStore()
{
    // A load still running behind is not applied: no change to the records
    // can have been made before it, so there is nothing of it to write. The
    // writer finishes it before it stops.
    m_loadPending = false;
    m_loadWatcher.disconnect(this);
    // Whatever is still queued is written, and its failures reported, while
    // the store is whole.
    flush();
}

void PlayerStore::ensureLoaded() const
{
    if (!m_loadPending)
        return;
    // A store is never created const: applying the load is allowed.
    const_cast<PlayerStore *>(this)->finishLoading();
}

void PlayerStore::finishLoading()
{
    m_loading.waitForFinished();
    // No result would mean the step never ran: treated as unreadable, so
    // the file is kept aside rather than replaced by an empty list.
    PlayerFiles::LoadedPlayers loaded;
    if (m_loading.resultCount() > 0)
        loaded = m_loading.takeResult();
    else
        loaded.error = QStringLiteral("the load did not finish");
    applyLoadedPlayers(std::move(loaded));
    dropTitlesOfUnseatedTables();
    emit loadedChanged();
}

void PlayerStore::dropTitlesOfUnseatedTables()
{
    // Without the records, which tables they sit at is unknown.
    if (m_access == Access::readOnly || m_tableTitles.isEmpty() || m_unreadableFiles.contains(m_storageURL))
        return;
    QList<GameType> types;
    for (const GameVariant variant : allGameVariants())
        for (const GameMode mode : allGameModes())
            types.append(GameType{variant, mode});
    const IdentityIndex &index = identityIndex();
    qsizetype dropped = 0;
    for (auto it = m_tableTitles.begin(); it != m_tableTitles.end();) {
        const qsizetype bar = it.key().indexOf(QLatin1Char('|'));
        const QStringView label = QStringView(it.key()).left(qMax<qsizetype>(bar, 0));
        const auto type = std::find_if(types.cbegin(), types.cend(), [&](const GameType &t) { return t.id() == label; });
        if (bar < 0 || type == types.cend() || !index.seatedAt({*type, it.key().mid(bar + 1)}).isEmpty()) {
            ++it;
            continue;
        }
        it = m_tableTitles.erase(it);
        ++dropped;
    }
    if (dropped == 0)
        return;
    Log::line(QStringLiteral("Table titles: dropped %1 of tables no record is seated at").arg(dropped));
    emit tableTitlesChanged();
    saveTableTitles();
}

void PlayerStore::applyLoadedPlayers(PlayerFiles::LoadedPlayers loaded)
{
    m_loadPending = false;
    if (!loaded.error.isEmpty()) {
        Log::line(QStringLiteral("Failed to load players: ") + loaded.error);
        Analytics::captureStoreError(loaded.error, QStringLiteral("load"));
        // A record that could not be decoded is lost with the whole file.
        rememberUnreadable(m_storageURL, true);
        return;
    }
    // Nothing was kept for records before this: reads only ever saw none.
    m_players = std::move(loaded.players);
    m_encoded = std::move(loaded.encoded);
    m_identityIndex = std::move(loaded.index);
    m_nameSearch.clear();
    m_nameKeys.clear();
    const QString mergeLine = loaded.merged ? loaded.logLines.takeLast() : QString();
    for (const QString &line : std::as_const(loaded.logLines))
        Log::line(line);
    qCDebug(lcStore) << "loaded" << m_players.size() << "players from" << m_dataDirectory;
    emit playersChanged();
    if (loaded.merged) {
        savePlayers();
        Log::line(mergeLine);
    }
}

QString PlayerStore::defaultDataDirectory()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(QStringLiteral("Tarnwick"));
}

QStringList PlayerStore::defaultPhraseTagCatalog()
{
    return {QStringLiteral("aggro"), QStringLiteral("3bet-wide"), QStringLiteral("station"), QStringLiteral("bluffs"),
            QStringLiteral("tilt-prone")};
}

QList<PlayerType> PlayerStore::defaultPlayerTypeCatalog()
{
    return {{QStringLiteral("\U0001F422")}, {QStringLiteral("\U0001F41F")}, {QStringLiteral("\U0001F988")},
            {QStringLiteral("\U0001F40B")}, {QStringLiteral("\U0001F525")}, {QStringLiteral("\U0001F921")}};
}

QSet<PlayerColor> PlayerStore::defaultEnabledFlagColors()
{
    return {PlayerColor::red, PlayerColor::yellow, PlayerColor::green};
}

void PlayerStore::setSearchQuery(const QString &query)
{
    if (query == m_searchQuery)
        return;
    m_searchQuery = query;
    emit searchQueryChanged();
}

QVariantMap PlayerStore::tableTitlesVariant() const
{
    QVariantMap map;
    for (auto it = m_tableTitles.cbegin(); it != m_tableTitles.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

QStringList PlayerStore::playerTypeEmojis() const
{
    QStringList emojis;
    for (const PlayerType &type : m_playerTypeCatalog)
        emojis.append(type.emoji);
    return emojis;
}

QStringList PlayerStore::enabledFlagColorNames() const
{
    QStringList names;
    for (const PlayerColor color : allPlayerColors())
        if (m_enabledFlagColors.contains(color))
            names.append(rawValue(color));
    return names;
}

SettingsSnapshot PlayerStore::settingsSnapshot() const
{
    return {m_phraseTagCatalog, enabledFlagColorNames(), m_playerTypeCatalog};
}

QStringList PlayerStore::unreadableFiles() const
{
    QStringList files(m_unreadableFiles.cbegin(), m_unreadableFiles.cend());
    files.sort();
    return files;
}

QStringList PlayerStore::damagedFiles() const
{
    QStringList files(m_damagedFiles.cbegin(), m_damagedFiles.cend());
    files.sort();
    return files;
}

void PlayerStore::rememberUnreadable(const QString &path, bool damaged)
{
    if (!QFileInfo::exists(path))
        return;
    m_unreadableFiles.insert(path);
    if (damaged)
        m_damagedFiles.insert(path);
}

void PlayerStore::loadTableCardOrder()
{
    PlayerFiles::Read<QStringList> read = PlayerFiles::readTableCardOrder(m_tableCardOrderURL);
    if (read.value) {
        m_tableCardOrder = std::move(*read.value);
        emit tableCardOrderChanged();
    } else if (!read.error.isEmpty()) {
        Log::line(QStringLiteral("Failed to load table card order: ") + read.error);
        rememberUnreadable(m_tableCardOrderURL, read.damaged);
    }
}

void PlayerStore::loadTableTitles()
{
    PlayerFiles::Read<PlayerFiles::TableTitles> read = PlayerFiles::readTableTitles(m_tableTitlesURL);
    if (!read.error.isEmpty()) {
        Log::line(QStringLiteral("Failed to load table titles: ") + read.error);
        rememberUnreadable(m_tableTitlesURL, read.damaged);
        return;
    }
    if (!read.value)
        return;
    m_tableTitles = std::move(read.value->titles);
    emit tableTitlesChanged();
    if (read.value->dropped)
        saveTableTitles();
}

void PlayerStore::loadSettings()
{
    const PlayerFiles::Read<SettingsSnapshot> read = PlayerFiles::readSettings(m_settingsURL);
    if (!read.error.isEmpty()) {
        Log::line(QStringLiteral("Failed to load settings: ") + read.error);
        rememberUnreadable(m_settingsURL, read.damaged);
        return;
    }
    if (!read.value)
        return;
    SettingsSnapshot snapshot = *read.value;
    // A file edited by hand, or written by some other program, is held to
    // the rules an entry typed in the panel is held to. An empty tag catalog
    // is the user's choice and stays empty.
    const qsizetype droppedTags = Catalogs::keepPhraseTagsThatHold(snapshot.phraseTagCatalog);
    const qsizetype droppedTypes =
        snapshot.playerTypeCatalog ? Catalogs::keepPlayerTypesThatHold(*snapshot.playerTypeCatalog) : 0;
    if (droppedTags > 0 || droppedTypes > 0)
        Log::line(QStringLiteral("Settings: dropped %1 phrase tags and %2 player types that break the catalog rules")
                      .arg(droppedTags)
                      .arg(droppedTypes));
    m_phraseTagCatalog = snapshot.phraseTagCatalog;
    emit phraseTagCatalogChanged();
    QSet<PlayerColor> colors;
    for (const QString &raw : snapshot.enabledFlagColors)
        if (const auto color = playerColorFromRaw(raw))
            colors.insert(*color);
    if (!colors.isEmpty()) {
        m_enabledFlagColors = colors;
        emit enabledFlagColorsChanged();
    }
    if (snapshot.playerTypeCatalog) {
        m_playerTypeCatalog = *snapshot.playerTypeCatalog;
        emit playerTypeCatalogChanged();
    }
}

void PlayerStore::writeFile(const QString &path, const QString &label, StoreWriter::Encode encode)
{
    if (m_access == Access::readOnly)
        return;
    if (m_unreadableFiles.contains(path) && !m_keptAsideQueued.contains(path)) {
        // Keep what could not be read: the user may still recover it.
        m_writer->keepAside(path, now().toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")));
        m_keptAsideQueued.insert(path);
    }
    m_writer->write(path, label, std::move(encode));
}

void PlayerStore::reportWriteFailure(const QString &path, const QString &label, const QString &error, bool retry)
{
    Q_UNUSED(path);
    // A write that failed stays queued and is tried again; reporting every
    // new try of the same content would only repeat the first report.
    if (retry)
        return;
    Log::line(QStringLiteral("Failed to save %1: %2").arg(label, error));
    if (path == m_storageURL)
        Analytics::captureStoreError(error, QStringLiteral("save"));
}

void PlayerStore::reportMovedAside(const QString &path, const QString &aside)
{
    Log::line(QStringLiteral("Moved unreadable %1 aside to %2").arg(QFileInfo(path).fileName(), QFileInfo(aside).fileName()));
    m_unreadableFiles.remove(path);
    m_damagedFiles.remove(path);
    m_keptAsideQueued.remove(path);
}

bool PlayerStore::flush()
{
    ensureLoaded();
    finishSweeps();
    const bool written = m_writer->flush();
    // The players file of a finished tag removal is written now: the
    // settings that waited for it follow.
    if (!m_settingsHeld || !m_sweeps.empty())
        return written;
    releaseSettings();
    return m_writer->flush() && written;
}

void PlayerStore::releaseSettings()
{
    if (!m_settingsHeld)
        return;
    m_settingsHeld = false;
    if (m_settingsWaiting)
        saveSettings();
}

void PlayerStore::startSweep(RecordSweep records, bool saveAlways, std::function<void()> whenDone)
{
    m_sweeps.push_back(Sweep{std::move(records), saveAlways, false, std::move(whenDone)});
    // The first slice runs now; later ones wait their turn in the event loop.
    if (m_sweeps.size() == 1)
        continueSweeps();
}

void PlayerStore::continueSweeps()
{
    m_sweepScheduled = false;
    if (runSweepSlice() || m_sweepScheduled)
        return;
    m_sweepScheduled = true;
    QTimer::singleShot(0, this, &PlayerStore::continueSweeps);
}

void PlayerStore::finishSweeps()
{
    while (!runSweepSlice()) {
    }
}

bool PlayerStore::runSweepSlice()
{
    if (m_sweeps.empty())
        return true;
    Sweep &sweep = m_sweeps.front();
    const QList<qsizetype> changed = sweep.records.runSlice(m_players, m_sweepSlice);
    QList<QUuid> changedIds;
    changedIds.reserve(changed.size());
    for (const qsizetype i : changed) {
        encodeRecord(i);
        if (m_identityIndex.isBuilt())
            m_identityIndex.update(i, m_players.at(i));
        changedIds.append(m_players.at(i).id);
    }
    sweep.changedAny = sweep.changedAny || !changed.isEmpty();
    const bool done = sweep.records.done(m_players);
    const bool announce = done && sweep.changedAny;
    std::function<void()> whenDone;
    if (done) {
        m_saveAfterSweeps = m_saveAfterSweeps || sweep.changedAny || sweep.saveAlways;
        whenDone = std::move(sweep.whenDone);
        m_sweeps.pop_front();
    }
    const bool allDone = m_sweeps.empty();
    const bool save = allDone && m_saveAfterSweeps;
    if (save)
        m_saveAfterSweeps = false;

    // Listeners run last: one of them may start another change.
    for (const QUuid &id : std::as_const(changedIds))
        emit playerUpdated(id);
    if (announce)
        emit playersChanged();
    if (save)
        savePlayers();
    if (allDone && m_settingsHeld)
        releaseSettingsAfterPlayers(save);
    if (whenDone)
        whenDone();
    return allDone;
}

void PlayerStore::releaseSettingsAfterPlayers(bool playersQueued)
{
    if (!playersQueued) {
        releaseSettings();
        return;
    }
    // The settings are queued only once the players file before them has
    // been written: a waiting settings write queued earlier would otherwise
    // take the newer catalog and go first.
    QPointer<PlayerStore> self(this);
    m_writer->run([self] {
        QMetaObject::invokeMethod(self, [self] {
            if (self && self->m_sweeps.empty())
                self->releaseSettings();
        }, Qt::QueuedConnection);
    });
}

void PlayerStore::encodeRecord(qsizetype index)
{
    // A store that never writes keeps no encoded records.
    if (m_access == Access::readOnly)
        return;
    const Player &player = m_players.at(index);
    // Records still waiting for confirmation are never written.
    m_encoded.set(index, m_pendingByID.contains(player.id) ? QByteArray() : PlayerJson::compactPlayer(player));
}

void PlayerStore::removeRecords(const QSet<QUuid> &ids)
{
    EncodedRecords encoded;
    QList<qsizetype> removed;
    qsizetype kept = 0;
    for (qsizetype i = 0; i < m_players.size(); ++i) {
        if (ids.contains(m_players.at(i).id)) {
            removed.append(i);
            continue;
        }
        if (kept != i)
            m_players[kept] = std::move(m_players[i]);
        if (i < m_encoded.size())
            encoded.append(m_encoded.at(i));
        ++kept;
    }
    m_players.resize(kept);
    m_encoded = std::move(encoded);
    for (Sweep &sweep : m_sweeps)
        sweep.records.recordsRemoved(removed);
    m_identityIndex.clear();
    m_nameSearch.clear();
}

void PlayerStore::savePlayers()
{
    ensureLoaded();
    // A change under way saves once it is done.
    if (!m_sweeps.empty()) {
        m_saveAfterSweeps = true;
        return;
    }
    writeFile(m_storageURL, QStringLiteral("players"),
              [records = m_encoded] { return records.join(); });
}

void PlayerStore::saveTableCardOrder()
{
    writeFile(m_tableCardOrderURL, QStringLiteral("table card order"), [order = m_tableCardOrder] {
        return compact(QJsonDocument(QJsonArray::fromStringList(order)));
    });
}

void PlayerStore::saveTableTitles()
{
    writeFile(m_tableTitlesURL, QStringLiteral("table titles"), [titles = m_tableTitles] {
        QJsonObject object;
        for (auto it = titles.cbegin(); it != titles.cend(); ++it)
            object.insert(it.key(), it.value());
        return compact(QJsonDocument(object));
    });
}

void PlayerStore::saveSettings()
{
    // While a removed phrase tag is still on records not yet written, the
    // file keeps the catalog that still has it: see removePhraseTag.
    if (m_settingsHeld) {
        m_settingsWaiting = true;
        return;
    }
    m_settingsWaiting = false;
    writeFile(m_settingsURL, QStringLiteral("settings"),
              [settings = settingsSnapshot()] { return compact(QJsonDocument(settings.toJson())); });
}

void PlayerStore::mergeDuplicatePlayers()
{
    ensureLoaded();
    PlayerFiles::Merges merges = PlayerFiles::duplicateMerges(m_players);
    if (!merges.removed.isEmpty() && !m_sweeps.empty()) {
        // A change under way may have passed the record that is kept and not
        // yet reached a duplicate merged into it: finish it first, so that
        // nothing it removes comes back with the duplicate.
        finishSweeps();
        merges = PlayerFiles::duplicateMerges(m_players);
    }
    for (PlayerFiles::Merge &merge : merges.merged) {
        const qsizetype i = merge.position;
        if (merge.merged.name != m_players.at(i).name)
            m_nameSearch.clear();
        m_players[i] = std::move(merge.merged);
        encodeRecord(i);
        if (m_identityIndex.isBuilt())
            m_identityIndex.update(i, m_players.at(i));
    }
    const QSet<QUuid> &removed = merges.removed;
    if (removed.isEmpty())
        return;
    removeRecords(removed);
    // A removed record may still have been waiting or have had readings.
    forgetRecords(removed);
    emit playersRemoved(QList<QUuid>(removed.cbegin(), removed.cend()));
    emit playersChanged();
    savePlayers();
    Log::line(PlayerFiles::mergeLogLine(removed.size()));
}
