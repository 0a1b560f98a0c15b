// The catalogs of player types, phrase tags and flag colours; search; export.
#include "Catalogs.h"
#include "NameKeys.h"
#include "PlayerStore.h"
#include "SettingsSnapshot.h"
#include "common/BuildConfig.h"
#include "model/PlayerJson.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

bool PlayerStore::addPlayerType(const QString &text)
{
    return addPlayerTypeChecked(text) == Catalogs::Refusal::none;
}

Catalogs::Refusal PlayerStore::addPlayerTypeChecked(const QString &text)
{
    const Catalogs::Refusal refusal = Catalogs::addPlayerType(m_playerTypeCatalog, text);
    if (refusal != Catalogs::Refusal::none)
        return refusal;
    emit playerTypeCatalogChanged();
    saveSettings();
    return refusal;
}

void PlayerStore::removePlayerType(int position)
{
    if (position < 0 || position >= m_playerTypeCatalog.size())
        return;
    m_playerTypeCatalog.removeAt(position);
    emit playerTypeCatalogChanged();
    saveSettings();
}

bool PlayerStore::addPhraseTag(const QString &text)
{
    return addPhraseTagChecked(text) == Catalogs::Refusal::none;
}

Catalogs::Refusal PlayerStore::addPhraseTagChecked(const QString &text)
{
    // A tag being removed from the records must be gone from all of them
    // before it can come back and be given anew.
    finishSweeps();
    const Catalogs::Refusal refusal = Catalogs::addPhraseTag(m_phraseTagCatalog, text);
    if (refusal != Catalogs::Refusal::none)
        return refusal;
    emit phraseTagCatalogChanged();
    saveSettings();
    return refusal;
}

void PlayerStore::removePhraseTag(int position)
{
    ensureLoaded();
    if (position < 0 || position >= m_phraseTagCatalog.size())
        return;
    // The records' change is written first, the catalog after it (see
    // m_settingsHeld). Dropping unknown tags from the records at load instead
    // would strip every tag of the user's records whenever the settings file
    // is lost or unreadable and the defaults come back.
    m_settingsHeld = true;
    const QString tag = m_phraseTagCatalog.takeAt(position);
    // Where each record had it, so that an undo puts it back there.
    auto positions = std::make_shared<QHash<QUuid, qsizetype>>();
    m_lastTagRemoval = TagRemoval{tag, position, positions};
    emit phraseTagCatalogChanged();
    saveSettings();
    // A tag may be on tens of thousands of records: they lose it a slice at
    // a time.
    startSweep(RecordSweep([tag](const Player &player) { return player.phraseTags && player.phraseTags->contains(tag); },
                           [tag, positions](Player &player) {
                               positions->insert(player.id, player.phraseTags->indexOf(tag));
                               player.phraseTags->removeAll(tag);
                           }),
               false);
}

void PlayerStore::countPhraseTagUse(const QString &tag)
{
    ensureLoaded();
    // A read, made as a sweep that changes nothing: it runs after changes
    // still under way, and a slice at a time.
    auto count = std::make_shared<int>(0);
    startSweep(RecordSweep(
                   [tag, count](const Player &player) {
                       if (player.phraseTags && player.phraseTags->contains(tag))
                           ++*count;
                       return false;
                   },
                   [](Player &) {}),
               false, [this, tag, count] { emit phraseTagUseCounted(tag, *count); });
}

bool PlayerStore::undoPhraseTagRemoval()
{
    ensureLoaded();
    if (!m_lastTagRemoval)
        return false;
    const TagRemoval removal = *std::exchange(m_lastTagRemoval, std::nullopt);
    QStringList others = m_phraseTagCatalog;
    if (Catalogs::addPhraseTag(others, removal.tag) != Catalogs::Refusal::none || others.last() != removal.tag)
        return false;
    m_phraseTagCatalog.insert(qMin<qsizetype>(removal.position, m_phraseTagCatalog.size()), removal.tag);
    emit phraseTagCatalogChanged();
    saveSettings();
    // After the removal's own sweep, which filled the positions.
    const QString tag = removal.tag;
    const auto positions = removal.positions;
    startSweep(RecordSweep([positions](const Player &player) { return positions->contains(player.id); },
                           [tag, positions](Player &player) {
                               QStringList tags = player.phraseTags.value_or(QStringList());
                               if (!tags.contains(tag))
                                   tags.insert(qBound<qsizetype>(0, positions->value(player.id), tags.size()), tag);
                               player.phraseTags = tags;
                           }),
               false);
    return true;
}

bool PlayerStore::renamePhraseTag(int position, const QString &text)
{
    ensureLoaded();
    if (position < 0 || position >= m_phraseTagCatalog.size())
        return false;
    const QString from = m_phraseTagCatalog.at(position);
    const std::optional<QString> to = Catalogs::renamePhraseTag(m_phraseTagCatalog, position, text);
    if (!to)
        return false;
    emit phraseTagCatalogChanged();
    saveSettings();
    const QString renamed = *to;
    startSweep(RecordSweep([from](const Player &player) { return player.phraseTags && player.phraseTags->contains(from); },
                           [from, renamed](Player &player) {
                               QStringList &tags = *player.phraseTags;
                               const qsizetype at = tags.indexOf(from);
                               tags.removeAll(from);
                               if (!tags.contains(renamed))
                                   tags.insert(qMin(at, tags.size()), renamed);
                           }),
               false);
    return true;
}

void PlayerStore::movePlayerType(int from, int offset)
{
    if (!Catalogs::moveToOffset(m_playerTypeCatalog, from, offset))
        return;
    emit playerTypeCatalogChanged();
    saveSettings();
}

void PlayerStore::movePhraseTag(int from, int offset)
{
    if (!Catalogs::moveToOffset(m_phraseTagCatalog, from, offset))
        return;
    emit phraseTagCatalogChanged();
    saveSettings();
}

void PlayerStore::setFlagColor(PlayerColor color, bool enabled)
{
    const std::optional<bool> changed = Catalogs::setFlagColor(m_enabledFlagColors, color, enabled);
    if (!changed)
        return;
    if (*changed)
        emit enabledFlagColorsChanged();
    saveSettings();
}

void PlayerStore::setFlagColor(const QString &color, bool enabled)
{
    if (const auto value = playerColorFromRaw(color))
        setFlagColor(*value, enabled);
}

QList<PlayerColor> PlayerStore::orderedEnabledFlagColors() const
{
    QList<PlayerColor> colors;
    for (const PlayerColor color :
         {PlayerColor::red, PlayerColor::orange, PlayerColor::yellow, PlayerColor::green, PlayerColor::blue})
        if (m_enabledFlagColors.contains(color))
            colors.append(color);
    return colors;
}

QStringList PlayerStore::orderedEnabledFlagColorNames() const
{
    QStringList names;
    for (const PlayerColor color : orderedEnabledFlagColors())
        names.append(rawValue(color));
    return names;
}

bool PlayerStore::nameMatchesQuery(const QString &name, const QString &query)
{
    if (query.isEmpty())
        return true;
    const QString lowerQuery = query.toLower();
    if (name.toLower().contains(lowerQuery))
        return true;
    if (NameKeys::withoutDiacritics(name).toLower().contains(lowerQuery))
        return true;
    // A query of white space only has an empty match key, which finds nothing
    // by itself.
    const QString queryKey = NameKeys::matchKey(query);
    return !queryKey.isEmpty() && NameKeys::matchKey(name).contains(queryKey);
}

NameSearch::Keys PlayerStore::searchKeys(const Player &player) const
{
    const CachedNameKeys &keys = nameKeys(player);
    return NameSearch::Keys{keys.lowercased, keys.folded, keys.matchKey};
}

bool PlayerStore::matchesSearch(const Player &player, const QString &lowerQuery, const QString &queryKey) const
{
    const CachedNameKeys &keys = nameKeys(player);
    // Same tests as nameMatchesQuery, with the record's cached keys.
    return keys.lowercased.contains(lowerQuery) || (!queryKey.isEmpty() && keys.matchKey.contains(queryKey))
        || keys.folded.contains(lowerQuery);
}

QList<qsizetype> PlayerStore::searchPositions() const
{
    const QString lowerQuery = m_searchQuery.toLower();
    const QString queryKey = NameKeys::matchKey(m_searchQuery);
    if (!m_nameSearch.isBuilt()) {
        m_nameSearch.start();
        for (const Player &player : m_players)
            m_nameSearch.append(searchKeys(player));
    }
    if (auto found = m_nameSearch.find(lowerQuery, queryKey))
        return *found;
    QList<qsizetype> positions;
    for (qsizetype i = 0; i < m_players.size(); ++i)
        if (matchesSearch(m_players.at(i), lowerQuery, queryKey))
            positions.append(i);
    return positions;
}

QList<Player> PlayerStore::searchResults() const
{
    if (m_searchQuery.isEmpty())
        return m_players;
    QList<Player> results;
    const QList<qsizetype> positions = searchPositions();
    results.reserve(positions.size());
    for (const qsizetype i : positions)
        results.append(m_players.at(i));
    return results;
}

ExportJob::Snapshot PlayerStore::exportSnapshot() const
{
    ensureLoaded();
    ExportJob::Snapshot snapshot;
    // Shared, not copied: the records that wait are left out while encoding.
    snapshot.players = m_players;
    for (auto it = m_pendingByID.cbegin(); it != m_pendingByID.cend(); ++it)
        snapshot.waiting.insert(it.key());
    snapshot.settings = settingsSnapshot();
    snapshot.exportedAt = now();
    snapshot.appVersion = BuildConfig::version();
    return snapshot;
}

QByteArray PlayerStore::exportJson() const
{
    return ExportJob::encode(exportSnapshot());
}

namespace {
// The file a path leads to once its symbolic links are followed (the file
// itself need not exist); empty when they lead round in a loop.
QString resolvedTarget(const QString &path)
{
    QString current = QFileInfo(path).absoluteFilePath();
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo info(current);
        if (!info.isSymLink()) {
            const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
            return folder.isEmpty() ? current : QDir(folder).filePath(info.fileName());
        }
        current = info.symLinkTarget();
    }
    return {};
}

// Whether a file name in the data folder is one the program keeps there.
bool isOwnFileName(const QString &name)
{
    static const QStringList names{QStringLiteral("players.json"), QStringLiteral("table-card-order.json"),
                                   QStringLiteral("table-titles.json"), QStringLiteral("settings.json"),
                                   QStringLiteral("analytics-queue.json"), QStringLiteral("crash-report.txt"),
                                   QStringLiteral(".tarnwick.lock")};
    return names.contains(name) || name.contains(QStringLiteral(".unreadable-"))
           || (name.startsWith(QStringLiteral("crash-report-")) && name.endsWith(QStringLiteral(".txt")));
}
} // namespace

QString PlayerStore::exportTargetRefusal(const QString &path) const
{
    if (path == ExportJob::standardOutput())
        return {};
    const QString target = resolvedTarget(path);
    if (target.isEmpty())
        return QStringLiteral("its symbolic links lead round in a loop");
    const QString folder = QFileInfo(m_dataDirectory).canonicalFilePath();
    const QFileInfo info(target);
    if (!folder.isEmpty() && info.absolutePath() == folder && isOwnFileName(info.fileName()))
        return QStringLiteral("it is the data folder's own %1, which an export never replaces").arg(info.fileName());
    return {};
}

bool PlayerStore::exportData(const QString &filePath, QString *error) const
{
    QString failure = exportTargetRefusal(filePath);
    if (failure.isEmpty())
        failure = ExportJob::write(filePath, exportSnapshot());
    if (failure.isEmpty())
        return true;
    if (error)
        *error = QStringLiteral("Could not write %1: %2").arg(filePath, failure);
    return false;
}

void PlayerStore::startExport(const QString &path)
{
    if (m_exporting) {
        emit exportFailed(path, QStringLiteral("another export is still running"));
        return;
    }
    if (const QString refusal = exportTargetRefusal(path); !refusal.isEmpty()) {
        // Reported from the event loop, as every other end of an export.
        QMetaObject::invokeMethod(this, [this, path, refusal] {
            emit exportFailed(path, QStringLiteral("Could not write %1: %2").arg(path, refusal));
        }, Qt::QueuedConnection);
        return;
    }
    m_exporting = true;
    emit exportingChanged();
    // An export shows every change made before it, whole.
    finishSweeps();

    QPointer<PlayerStore> self(this);
    // On the writer thread, after every save asked for so far: the files on
    // disk are then as new as the export.
    m_writer->run([self, path, snapshot = exportSnapshot()] {
        const auto post = [self](auto function) {
            QMetaObject::invokeMethod(self, [self, function] {
                if (self)
                    function(*self);
            }, Qt::QueuedConnection);
        };
        const ExportJob::Progress progress = [post](int done, int total) {
            post([done, total](PlayerStore &store) { emit store.exportProgress(done, total); });
        };
        const QString failure = ExportJob::write(path, snapshot, progress);
        const int count = ExportJob::playerCount(snapshot);
        post([path, failure, count](PlayerStore &store) {
            store.m_exporting = false;
            emit store.exportingChanged();
            if (failure.isEmpty())
                emit store.exportFinished(path, count);
            else
                emit store.exportFailed(path, QStringLiteral("Could not write %1: %2").arg(path, failure));
        });
    });
}
