#include "PlayerStore.h"

#include "SettingsSnapshot.h"
#include "common/Log.h"
#include "model/PlayerFileLoader.h"
#include "model/PlayerJson.h"
#include "services/Analytics.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

namespace {
// Reads a whole file and parses it as JSON. Returns the error text, empty on
// success.
QString readJson(const QString &path, QJsonDocument &document)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return file.errorString();
    QJsonParseError parseError;
    document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return QStringLiteral("%1 at offset %2").arg(parseError.errorString()).arg(parseError.offset);
    return {};
}

QByteArray compact(const QJsonDocument &document) { return document.toJson(QJsonDocument::Compact); }
} // namespace

PlayerStore::PlayerStore(const QString &dataDirectory, Clock clock, QObject *parent, Access access)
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

    loadPlayers();
    mergeDuplicatePlayers();
    // Built now rather than at the first reading, which would wait for it.
    if (m_access == Access::readWrite)
        m_identityIndex.build(m_players);
    loadTableCardOrder();
    loadTableTitles();
    loadSettings();
    qCDebug(lcStore) << "loaded" << m_players.size() << "players from" << m_dataDirectory;
}

PlayerStore::~PlayerStore()
{
    // Whatever is still queued is written, and its failures reported, while
    // the store is whole.
    flush();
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

void PlayerStore::rememberUnreadable(const QString &path)
{
    if (QFileInfo::exists(path))
        m_unreadableFiles.insert(path);
}

void PlayerStore::loadPlayers()
{
    if (!QFileInfo::exists(m_storageURL))
        return;
    PlayerFileLoader::Result loaded = PlayerFileLoader::loadFile(m_storageURL, m_clock);
    if (loaded.players) {
        m_players = std::move(*loaded.players);
        // Everything works by id (the merge, the bookkeeping, the views): a
        // record whose id is already taken gets a new one.
        QSet<QUuid> ids;
        ids.reserve(m_players.size());
        for (Player &player : m_players) {
            if (!ids.contains(player.id)) {
                ids.insert(player.id);
                continue;
            }
            const QUuid fresh = QUuid::createUuid();
            Log::line(QStringLiteral("Load: '%1' shares id %2 with an earlier record; given id %3")
                          .arg(player.name, PlayerJson::uuidText(player.id), PlayerJson::uuidText(fresh)));
            player.id = fresh;
            ids.insert(fresh);
        }
        m_identityIndex.clear();
        m_nameSearch.clear();
        encodeAllRecords();
        emit playersChanged();
        return;
    }
    const QString error = loaded.error;
    Log::line(QStringLiteral("Failed to load players: ") + error);
    Analytics::captureStoreError(error, QStringLiteral("load"));
    rememberUnreadable(m_storageURL);
}

void PlayerStore::loadTableCardOrder()
{
    if (!QFileInfo::exists(m_tableCardOrderURL))
        return;
    QJsonDocument document;
    QString error = readJson(m_tableCardOrderURL, document);
    if (error.isEmpty()) {
        PlayerJson::Reader reader;
        const QJsonValue root = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
        if (const auto order = reader.stringList(root, PlayerJson::rootPath("tableCardOrder"))) {
            m_tableCardOrder = *order;
            emit tableCardOrderChanged();
            return;
        }
        error = reader.error;
    }
    Log::line(QStringLiteral("Failed to load table card order: ") + error);
    rememberUnreadable(m_tableCardOrderURL);
}

void PlayerStore::loadTableTitles()
{
    if (!QFileInfo::exists(m_tableTitlesURL))
        return;
    QJsonDocument document;
    QString error = readJson(m_tableTitlesURL, document);
    if (error.isEmpty() && !document.isObject())
        error = QStringLiteral("tableTitles: expected an object of strings");
    QMap<QString, QString> titles;
    bool dropped = false;
    if (error.isEmpty()) {
        const QJsonObject object = document.object();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            if (!it.value().isString()) {
                error = QStringLiteral("tableTitles.%1: expected a string").arg(it.key());
                break;
            }
            // Keys with angle brackets came from markup that older versions
            // failed to strip; they can never match a table again.
            if (it.key().contains(QLatin1Char('<')) || it.key().contains(QLatin1Char('>'))) {
                dropped = true;
                continue;
            }
            titles.insert(it.key(), it.value().toString());
        }
    }
    if (!error.isEmpty()) {
        Log::line(QStringLiteral("Failed to load table titles: ") + error);
        rememberUnreadable(m_tableTitlesURL);
        return;
    }
    m_tableTitles = titles;
    emit tableTitlesChanged();
    if (dropped)
        saveTableTitles();
}

void PlayerStore::loadSettings()
{
    if (!QFileInfo::exists(m_settingsURL))
        return;
    QJsonDocument document;
    QString error = readJson(m_settingsURL, document);
    std::optional<SettingsSnapshot> snapshot;
    if (error.isEmpty()) {
        PlayerJson::Reader reader;
        const QJsonValue root = document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
        snapshot = SettingsSnapshot::fromJson(root, reader);
        error = reader.error;
    }
    if (!snapshot) {
        Log::line(QStringLiteral("Failed to load settings: ") + error);
        rememberUnreadable(m_settingsURL);
        return;
    }
    if (!snapshot->phraseTagCatalog.isEmpty()) {
        m_phraseTagCatalog = snapshot->phraseTagCatalog;
        emit phraseTagCatalogChanged();
    }
    QSet<PlayerColor> colors;
    for (const QString &raw : snapshot->enabledFlagColors)
        if (const auto color = playerColorFromRaw(raw))
            colors.insert(*color);
    if (!colors.isEmpty()) {
        m_enabledFlagColors = colors;
        emit enabledFlagColorsChanged();
    }
    if (snapshot->playerTypeCatalog) {
        m_playerTypeCatalog = *snapshot->playerTypeCatalog;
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
    m_keptAsideQueued.remove(path);
}

bool PlayerStore::flush()
{
    finishSweeps();
    return m_writer->flush();
}

void PlayerStore::startSweep(RecordSweep records, bool saveAlways)
{
    m_sweeps.push_back(Sweep{std::move(records), saveAlways});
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
    if (done) {
        m_saveAfterSweeps = m_saveAfterSweeps || sweep.changedAny || sweep.saveAlways;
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
    return allDone;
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

void PlayerStore::encodeAllRecords()
{
    m_encoded.clear();
    if (m_access == Access::readOnly)
        return;
    for (const Player &player : std::as_const(m_players))
        m_encoded.append(m_pendingByID.contains(player.id) ? QByteArray() : PlayerJson::compactPlayer(player));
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
    writeFile(m_settingsURL, QStringLiteral("settings"),
              [settings = settingsSnapshot()] { return compact(QJsonDocument(settings.toJson())); });
}

void PlayerStore::mergeDuplicatePlayers()
{
    QHash<qint64, QList<qsizetype>> groups;
    QList<qint64> groupOrder;
    for (qsizetype i = 0; i < m_players.size(); ++i) {
        const auto &pid = m_players.at(i).playerId;
        if (!pid)
            continue;
        auto &group = groups[*pid];
        if (group.isEmpty())
            groupOrder.append(*pid);
        group.append(i);
    }

    QSet<QUuid> removed;
    for (const qint64 pid : std::as_const(groupOrder)) {
        const QList<qsizetype> &indexes = groups.value(pid);
        if (indexes.size() < 2)
            continue;
        qsizetype canonicalIndex = indexes.first();
        for (const qsizetype i : indexes)
            if (m_players.at(i).createdAt < m_players.at(canonicalIndex).createdAt)
                canonicalIndex = i;

        Player merged = m_players.at(canonicalIndex);
        for (const qsizetype i : indexes) {
            if (i == canonicalIndex)
                continue;
            const Player &dup = m_players.at(i);
            for (const Seating &seating : dup.seatings) {
                auto it = std::find_if(merged.seatings.begin(), merged.seatings.end(), [&](const Seating &s) {
                    return s.gameType == seating.gameType && s.tableID == seating.tableID;
                });
                if (it == merged.seatings.end()) {
                    merged.seatings.append(seating);
                } else if (seating.updatedAt > it->updatedAt) {
                    it->isActive = seating.isActive;
                    it->updatedAt = seating.updatedAt;
                } else if (seating.isActive) {
                    it->isActive = true;
                }
            }
            if (!merged.stats)
                merged.stats = dup.stats;
            const QString dupNote = dup.note.trimmed();
            const QString ownNote = merged.note.trimmed();
            if (!dupNote.isEmpty() && dupNote != ownNote) {
                if (ownNote.isEmpty())
                    merged.note = dup.note;
                else
                    merged.note = merged.note + QStringLiteral("\n\n") + dup.note;
            }
            for (const PlayerTag tag : dup.tags)
                if (!merged.tags.contains(tag))
                    merged.tags.append(tag);
            if (dup.phraseTags) {
                QStringList tags = merged.phraseTags.value_or(QStringList{});
                for (const QString &tag : *dup.phraseTags)
                    if (!tags.contains(tag))
                        tags.append(tag);
                merged.phraseTags = tags;
            }
            if (!merged.colorIndicator)
                merged.colorIndicator = dup.colorIndicator;
            if (dup.isManuallyNamed.value_or(false) && !merged.isManuallyNamed.value_or(false)) {
                merged.isManuallyNamed = true;
                merged.name = dup.name;
            }
            if (dup.supersededNames && !dup.supersededNames->isEmpty()) {
                QStringList names = merged.supersededNames.value_or(QStringList{});
                for (const QString &name : *dup.supersededNames)
                    if (!names.contains(name))
                        names.append(name);
                merged.supersededNames = names;
            }
            removed.insert(dup.id);
        }
        if (merged.name != m_players.at(canonicalIndex).name)
            m_nameSearch.clear();
        m_players[canonicalIndex] = merged;
        encodeRecord(canonicalIndex);
        if (m_identityIndex.isBuilt())
            m_identityIndex.update(canonicalIndex, merged);
    }

    if (removed.isEmpty())
        return;
    removeRecords(removed);
    // A removed record may still have been waiting or have had readings.
    forgetRecords(removed);
    emit playersRemoved(QList<QUuid>(removed.cbegin(), removed.cend()));
    emit playersChanged();
    savePlayers();
    Log::line(QStringLiteral("Merge [playerId]: collapsed %1 duplicate row(s) into canonical profiles").arg(removed.size()));
}
