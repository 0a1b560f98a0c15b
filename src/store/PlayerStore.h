#pragma once

#include "Catalogs.h"
#include "EncodedRecords.h"
#include "ExportJob.h"
#include "IdentityIndex.h"
#include "IdentityMatching.h"
#include "NameSearch.h"
#include "PlayerFiles.h"
#include "RecordSweep.h"
#include "StoreWriter.h"
#include "TableGroup.h"
#include "common/Clock.h"
#include "model/Player.h"
#include "model/PlayerObservation.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariantMap>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

struct SettingsSnapshot;

// What one import did, so that its caller never has to ask again.
struct ImportResult {
    enum class Outcome {
        CreatedWaiting, // a new record, kept in memory until confirmed
        Confirmed,      // a new record the user confirmed, or a waiting record this reading confirmed
        Updated,        // a stored record took the reading
        Rejected,       // too unsure a reading of an unknown name; nothing changed
    };
    // The record the observation belongs to (null when rejected) and its row
    // key at the observation's table (empty when rejected).
    QUuid id;
    QString rowKey;
    Outcome outcome = Outcome::Rejected;

    bool operator==(const ImportResult &) const = default;
};

// The single owner of the opponents, the table bookkeeping and the catalogs.
// Loads its files once when created: all at once, or the players file on the
// writer thread while the program starts (see Loading). A change updates
// memory at once; the affected file is then written on the writer thread
// from a snapshot, and flush() waits for those writes. Main thread only.
class PlayerStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<Player> players READ players NOTIFY playersChanged)
    Q_PROPERTY(int playerCount READ playerCount NOTIFY playersChanged)
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchQueryChanged)
    Q_PROPERTY(QStringList tableCardOrder READ tableCardOrder NOTIFY tableCardOrderChanged)
    Q_PROPERTY(QVariantMap tableTitles READ tableTitlesVariant NOTIFY tableTitlesChanged)
    Q_PROPERTY(QStringList phraseTagCatalog READ phraseTagCatalog NOTIFY phraseTagCatalogChanged)
    Q_PROPERTY(QStringList playerTypeCatalog READ playerTypeEmojis NOTIFY playerTypeCatalogChanged)
    Q_PROPERTY(QStringList enabledFlagColors READ orderedEnabledFlagColorNames NOTIFY enabledFlagColorsChanged)
    Q_PROPERTY(bool exporting READ exporting NOTIFY exportingChanged)
    Q_PROPERTY(bool loaded READ isLoaded NOTIFY loadedChanged)

public:
    // readOnly: the store never writes its folder (an export, which may run
    // beside the program that owns the folder).
    enum class Access { readWrite, readOnly };
    // atOnce: the constructor loads every file. behind: it loads the small
    // files, and the players file on the writer thread; until that load is
    // applied (on the main thread, by a queued call) reads see no records,
    // and every operation on the records first waits for it and applies it.
    // The clock is then also called on the writer thread.
    enum class Loading { atOnce, behind };

    // The data folder defaults to the user's application-data folder +
    // "Tarnwick"; tests pass a temporary folder and their own clock.
    explicit PlayerStore(const QString &dataDirectory = defaultDataDirectory(), Clock clock = systemClock(),
                         QObject *parent = nullptr, Access access = Access::readWrite,
                         Loading loading = Loading::atOnce);
    ~PlayerStore() override;

    static QString defaultDataDirectory();
    static QStringList defaultPhraseTagCatalog();
    static QList<PlayerType> defaultPlayerTypeCatalog();
    static QSet<PlayerColor> defaultEnabledFlagColors();

    const QList<Player> &players() const { return m_players; }
    int playerCount() const { return int(m_players.size()); }
    QString searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString &query);
    QStringList tableCardOrder() const { return m_tableCardOrder; }
    const QMap<QString, QString> &tableTitles() const { return m_tableTitles; }
    QVariantMap tableTitlesVariant() const;
    QStringList phraseTagCatalog() const { return m_phraseTagCatalog; }
    const QList<PlayerType> &playerTypeCatalog() const { return m_playerTypeCatalog; }
    QStringList playerTypeEmojis() const;
    const QSet<PlayerColor> &enabledFlagColors() const { return m_enabledFlagColors; }
    QStringList enabledFlagColorNames() const;
    // Whether the players file has been loaded into the records.
    bool isLoaded() const { return !m_loadPending; }

    // File locations, fixed when the store is created.
    QString dataDirectory() const { return m_dataDirectory; }
    QString storageURL() const { return m_storageURL; }
    QString tableCardOrderURL() const { return m_tableCardOrderURL; }
    QString tableTitlesURL() const { return m_tableTitlesURL; }
    QString settingsURL() const { return m_settingsURL; }
    // Files that existed at start-up but could not be read (and were not
    // replaced since).
    QStringList unreadableFiles() const;
    // Those of them whose content the store lost: bytes that could not be
    // read or parsed, or a players file with a record that could not be
    // decoded. Not a settings file that parses but lacks a key: the store
    // then holds the default catalogs, as it would without the file.
    QStringList damagedFiles() const;

    // Import bookkeeping, in memory only.
    const QHash<QUuid, PendingRecord> &pendingByID() const { return m_pendingByID; }
    const QHash<QString, QUuid> &pendingByKey() const { return m_pendingByKey; }
    const QHash<QUuid, QList<NameReading>> &recentReadings() const { return m_recentReadings; }

    Q_INVOKABLE void savePlayers();
    Q_INVOKABLE void saveTableCardOrder();
    Q_INVOKABLE void saveTableTitles();
    Q_INVOKABLE void saveSettings();
    void mergeDuplicatePlayers();
    // Returns once every change made so far is on disk (or its write has
    // failed and been reported); false when some file could not be written.
    Q_INVOKABLE bool flush();

    SettingsSnapshot settingsSnapshot() const;

    // A change that touches many records (a phrase tag removed from the
    // catalog, inactive seatings cleared) visits this many records at once,
    // then goes on from the event loop; a store this small is changed before
    // the call returns. Saving, flush() and an export finish it first.
    static constexpr qsizetype defaultSweepSlice = 512;
    void setSweepSlice(qsizetype records) { m_sweepSlice = qMax<qsizetype>(records, 1); }
    // Whether such a change is still going on.
    bool sweeping() const { return !m_sweeps.empty(); }

    // --- Import and edits ---------------------------------------------------

    // Takes one reading of a player: keeps the table's title, finds the
    // stored record it belongs to (or creates one, waiting for confirmation
    // unless userConfirmed), seats it, refreshes its ID and statistics and
    // renames it only on strong evidence. Returns what it did.
    ImportResult importObservation(const PlayerObservation &observation, bool userConfirmed = false);
    // The stored record an observation belongs to, or none. Without a table
    // ID the near-name stage is skipped. Changes nothing.
    std::optional<Player> playerMatching(const QString &name, std::optional<qint64> playerId, const GameType &gameType,
                                         const std::optional<QString> &tableID = std::nullopt) const;
    // Stores an edited record (matched by id): stamps updatedAt, confirms a
    // waiting record and saves. An unknown id changes nothing.
    void updatePlayer(const Player &player);

    // --- Tables --------------------------------------------------------------

    // One section per table with at least one active row, in the user's
    // order, then most recently active first. Computed on each call.
    QList<TableGroup> tableGroups() const;
    // Seatings at these table IDs (any game type) become inactive.
    Q_INVOKABLE void markTablesClosed(const QStringList &tableIDs);
    // Seatings at tables not in this list of open table IDs become inactive.
    Q_INVOKABLE void syncLiveTables(const QStringList &tableIDs);
    // Adds titles for table keys that have none yet; never replaces one.
    void updateTableTitles(const QMap<QString, QString> &titles);
    // Puts the dragged section just before the one it was dropped on.
    Q_INVOKABLE void moveTableCard(const QString &draggedKey, const QString &targetKey);
    // Drops every inactive seating of that game type, at every table.
    void clearInactiveSeatings(const GameType &gameType);
    // The short header of a tournament table, from its window title.
    static std::optional<QString> shortTournamentTitle(const QString &title);
    // A section's title: "NLHE | 1/2" from a ring table's blinds, "NLHE |
    // <short title>" for a tournament, else "NLHE · ring".
    static QString sectionTitle(const GameType &gameType, const std::optional<QString> &windowTitle);

    // --- Catalogs, search and export ----------------------------------------

    static constexpr int maxPlayerTypes = Catalogs::maxPlayerTypes;
    static constexpr int maxPhraseTags = Catalogs::maxPhraseTags;
    static constexpr int maxPhraseTagLength = Catalogs::maxPhraseTagLength;

    Q_INVOKABLE bool addPlayerType(const QString &text);
    Q_INVOKABLE void removePlayerType(int position);
    Q_INVOKABLE bool addPhraseTag(const QString &text);
    // The same, saying why an entry was refused.
    Catalogs::Refusal addPlayerTypeChecked(const QString &text);
    Catalogs::Refusal addPhraseTagChecked(const QString &text);
    Q_INVOKABLE void removePhraseTag(int position);
    // Counts the records that carry the tag, a slice at a time after any
    // change still under way, then reports phraseTagUseCounted.
    Q_INVOKABLE void countPhraseTagUse(const QString &tag);
    // Puts the last removed tag back at its place in the catalog and on
    // every record that lost it. False when there is none, or when the
    // catalog is full or holds the tag again.
    Q_INVOKABLE bool undoPhraseTagRemoval();
    // The tag removePhraseTag took last, while it can be put back; empty
    // otherwise.
    QString undoablePhraseTag() const { return m_lastTagRemoval ? m_lastTagRemoval->tag : QString(); }
    // Renames the tag at `position` under the rules of adding one, and on
    // every record that carries it (a slice at a time, as removal). False
    // when refused or unchanged.
    Q_INVOKABLE bool renamePhraseTag(int position, const QString &text);
    // Moves the entry at `from` to just before the entry at `offset` (a
    // position counted before the move), or to the end when offset equals
    // the catalog's size, then saves. In [a, b, c]: a to 2 gives [b, a, c],
    // a to 3 gives [b, c, a], c to 0 gives [c, a, b]. Positions out of range
    // change nothing.
    Q_INVOKABLE void movePlayerType(int from, int offset);
    Q_INVOKABLE void movePhraseTag(int from, int offset);
    void setFlagColor(PlayerColor color, bool enabled);
    // The same, with the colour's raw value ("red"); unknown names are ignored.
    Q_INVOKABLE void setFlagColor(const QString &color, bool enabled);
    // The colours the editor offers: red, orange, yellow, green, blue, as enabled.
    QList<PlayerColor> orderedEnabledFlagColors() const;
    QStringList orderedEnabledFlagColorNames() const;

    // The records whose name matches searchQuery, in list order; every
    // record when the query is empty.
    QList<Player> searchResults() const;
    // Whether a name matches a search query (see searchResults).
    static bool nameMatchesQuery(const QString &name, const QString &query);

    // Writes the export file: every confirmed record and the catalogs, as
    // indented JSON with sorted keys and ISO 8601 dates. Returns false with
    // the error text when it cannot be encoded or written; the store does
    // not change either way.
    bool exportData(const QString &filePath, QString *error = nullptr) const;
    QByteArray exportJson() const;
    // The same export, encoded and written off the main thread: reports
    // exportProgress while encoding, then exportFinished or exportFailed.
    // "-" writes to standard output. Refused (exportFailed) while another
    // export runs.
    Q_INVOKABLE void startExport(const QString &path);
    bool exporting() const { return m_exporting; }

Q_SIGNALS:
    // playersChanged follows every change of players; the three before it
    // say which records changed, for views that update one row.
    void playerAdded(const QUuid &id);
    void playerUpdated(const QUuid &id);
    void playersRemoved(const QList<QUuid> &ids);
    void playersChanged();
    void searchQueryChanged();
    void tableCardOrderChanged();
    void tableTitlesChanged();
    void phraseTagCatalogChanged();
    void playerTypeCatalogChanged();
    void enabledFlagColorsChanged();
    void phraseTagUseCounted(const QString &tag, int count);
    void exportProgress(int done, int total);
    void exportFinished(const QString &path, int playerCount);
    void exportFailed(const QString &path, const QString &message);
    void exportingChanged();
    void loadedChanged();

protected:
    QDateTime now() const { return m_clock(); }

private:
    // Takes in what the players file loaded into (moves only), then says so.
    void applyLoadedPlayers(PlayerFiles::LoadedPlayers loaded);
    // Waits for a load still running behind and applies it; cheap once
    // loaded. Const so that const operations on the records can call it.
    void ensureLoaded() const;
    void finishLoading();
    void loadTableCardOrder();
    void loadTableTitles();
    void loadSettings();
    // The titles file would otherwise grow with every table ever seen: at
    // start-up, titles are kept only for tables some record is seated at
    // (the only tables the sidebar can show).
    void dropTitlesOfUnseatedTables();
    // Queues an atomic write of the file. A file that existed but could not
    // be read at start-up is first moved aside, never overwritten.
    void writeFile(const QString &path, const QString &label, StoreWriter::Encode encode);
    void reportWriteFailure(const QString &path, const QString &label, const QString &error, bool retry);
    void reportMovedAside(const QString &path, const QString &aside);
    void rememberUnreadable(const QString &path, bool damaged);

    QString m_dataDirectory;
    Clock m_clock;
    Access m_access = Access::readWrite;

    QList<Player> m_players;
    QString m_searchQuery;
    QStringList m_tableCardOrder;
    QMap<QString, QString> m_tableTitles;
    QStringList m_phraseTagCatalog;
    QList<PlayerType> m_playerTypeCatalog;
    QSet<PlayerColor> m_enabledFlagColors;

    QString m_storageURL;
    QString m_tableCardOrderURL;
    QString m_tableTitlesURL;
    QString m_settingsURL;

    QHash<QUuid, PendingRecord> m_pendingByID;
    // Each record as the players file writes it, in list order; empty for a
    // record that waits for confirmation. Kept in step with m_players, so a
    // save hands the writer this list (a cheap shared copy) instead of the
    // records, and an edit re-encodes one record.
    EncodedRecords m_encoded;
    void encodeRecord(qsizetype index);
    // Removes these records from the list and from m_encoded.
    void removeRecords(const QSet<QUuid> &ids);
    QHash<QString, QUuid> m_pendingByKey;
    QHash<QUuid, QList<NameReading>> m_recentReadings;

    QSet<QString> m_unreadableFiles;
    QSet<QString> m_damagedFiles; // a part of m_unreadableFiles
    // Unreadable files the writer has been told to move aside.
    QSet<QString> m_keptAsideQueued;

    bool m_exporting = false;
    // A players file loading behind, until it is applied.
    bool m_loadPending = false;
    QFuture<PlayerFiles::LoadedPlayers> m_loading;
    QFutureWatcher<PlayerFiles::LoadedPlayers> m_loadWatcher;
    ExportJob::Snapshot exportSnapshot() const;
    // Why an export must not write to this path (one of the data folder's
    // own files, its links followed), or empty.
    QString exportTargetRefusal(const QString &path) const;

    // Last, so that it is destroyed (and finishes its writes) first.
    std::unique_ptr<StoreWriter> m_writer;

    // Name keys of each record, computed when first needed and recomputed
    // when the record's name changes.
    struct CachedNameKeys {
        QString name;
        QString lowercased;
        QString compact;
        QString matchKey;
        int matchKeyLength = 0;
        QString folded; // lower-cased with diacritics removed, for search
    };
    // The reference stays valid only until the next call.
    const CachedNameKeys &nameKeys(const Player &player) const;
    mutable QHash<QUuid, CachedNameKeys> m_nameKeys;

    // Positions by UUID, player ID, name and table; built at load (on first
    // use by a read-only store) and kept up to date (cleared when records
    // are removed, and built again when next needed).
    mutable IdentityIndex m_identityIndex;
    const IdentityIndex &identityIndex() const;
    // Every record's search keys, built on the first search and dropped when
    // a name changes or records are removed.
    mutable NameSearch m_nameSearch;
    NameSearch::Keys searchKeys(const Player &player) const;
    // Whether the record's name matches the search query (lowerQuery is the
    // query lower-cased, queryKey its match key).
    bool matchesSearch(const Player &player, const QString &lowerQuery, const QString &queryKey) const;
    // Positions, ascending, of the records the search query finds.
    QList<qsizetype> searchPositions() const;
    qsizetype indexOfPlayer(const QUuid &id) const;
    qsizetype indexMatching(const QString &name, std::optional<qint64> playerId, const GameType &gameType,
                            const std::optional<QString> &tableID) const;
    // Leaves waiting-record and reading bookkeeping for records that are gone.
    void forgetRecords(const QSet<QUuid> &ids);
    bool deactivateSeatings(const std::function<bool(const QString &tableID)> &closed);

    // Changes under way a slice at a time, oldest first; the players file is
    // saved once they are all done.
    struct Sweep {
        RecordSweep records;
        bool saveAlways = false; // save even when no record changed
        bool changedAny = false;
        std::function<void()> whenDone; // runs once every record was visited
    };
    // The last phrase tag removed, its catalog position, and where it was
    // in the tags of each record that lost it (filled by the sweep).
    struct TagRemoval {
        QString tag;
        int position = 0;
        std::shared_ptr<QHash<QUuid, qsizetype>> positions;
    };
    std::optional<TagRemoval> m_lastTagRemoval;
    std::deque<Sweep> m_sweeps;
    qsizetype m_sweepSlice = defaultSweepSlice;
    bool m_sweepScheduled = false;
    bool m_saveAfterSweeps = false;
    void startSweep(RecordSweep records, bool saveAlways, std::function<void()> whenDone = {});
    // A phrase tag was removed from the catalog and the records that carry
    // it are not all written yet: the settings file keeps the old catalog
    // until they are, so that a crash in between never leaves records with a
    // tag the catalog no longer has. Saves asked for meanwhile wait.
    bool m_settingsHeld = false;
    bool m_settingsWaiting = false;
    void releaseSettingsAfterPlayers(bool playersQueued);
    void releaseSettings();
    // Runs one slice; true when no change is left.
    bool runSweepSlice();
    void continueSweeps();
    void finishSweeps();
};
