#pragma once

#include "IdentityIndex.h"
#include "model/Player.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// A record created by an import and not yet confirmed by a second reading or
// an edit. It lives in players but is never written to a file.
struct PendingRecord {
    QDateTime firstSeen;
    QString matchKey;
    double initialConfidence = 0;
};

// A reading of a stored record's name that differed from the stored name.
struct NameReading {
    QString name;
    double confidence = 0;
};

// Which stored record a reading of a player belongs to, and whether that
// record takes the name read: pure functions of the records, their identity
// index and the import bookkeeping, so that the store only applies what they
// decide.
namespace IdentityMatching {

// A record's match key and its length in characters, as the near-name stage
// compares them (the store keeps them cached per record).
struct MatchKey {
    QString key;
    int length = 0;
};
MatchKey matchKeyOf(const QString &name);
// The match key of the record at a position.
using MatchKeyAt = std::function<MatchKey(qsizetype position)>;

// Shorter match keys are never near another.
constexpr int minNearKeyLength = 4;

// The position of the stored record a reading belongs to, or -1. Stages, the
// first that finds one wins: the player ID; the lower-cased name, then the
// compact name, of a record seated at this game type (the first in list
// order); and, only with a table ID, among the records seated at that table:
// the one with the same match key, else the one whose match key is at most
// one character away (keys of minNearKeyLength or more). Two or more at a
// table is none. A record known under another player ID than the one read
// is another player, however alike the names. `index` is built over
// `records`; matchKeyAt defaults to computing the key from the record.
qsizetype positionMatching(const QList<Player> &records, const IdentityIndex &index, const QString &name,
                           std::optional<qint64> playerId, const GameType &gameType,
                           const std::optional<QString> &tableID, const MatchKeyAt &matchKeyAt = {});

// The name keys of the stored name that the rename rules compare.
struct StoredNameKeys {
    QString lowercased;
    QString matchKey;
    int matchKeyLength = 0;
};
StoredNameKeys storedNameKeysOf(const QString &name);

// Whether a record found for a reading takes the name read.
struct RenameDecision {
    enum class Reason {
        none,
        pendingAdopt,    // a waiting record read again soon, more surely
        longerSqueezed,  // the same name with a repeated letter the first reading missed
        readingsAgree,   // recent readings agree on the new name
    };
    Reason reason = Reason::none;
    // The name the record takes, when it is renamed.
    std::optional<QString> renameTo;
    // The record's recent readings after this one: none when unchanged; an
    // empty list when they are to be forgotten.
    std::optional<QList<NameReading>> readings;
};

// How long after a waiting record was created a surer reading of another
// name replaces its name.
constexpr qint64 pendingAdoptWindowMs = 3000;
// The confidence a new name needs (a reading's, or the mean of agreeing ones).
constexpr double renameConfidence = 0.92;
// The readings of other names kept per record.
constexpr qsizetype maxRecentReadings = 5;

// The rename rules for a reading (observedName, confidence) that matched
// `record`. A name set by hand, or the same name, never changes. A waiting
// record (pending) takes a surer reading within pendingAdoptWindowMs of its
// creation. A confirmed record takes only a similar name (same lower-cased
// name, match key or squeezed key) that is none of its superseded names:
// at once when the reading adds a repeated letter and is sure enough, else
// when at least two of its recent readings (this one included) agree on the
// name with a mean confidence of renameConfidence or more. `stored` are the
// keys of record.name.
RenameDecision renameDecision(const Player &record, const StoredNameKeys &stored, const QString &observedName,
                              double confidence, const std::optional<PendingRecord> &pending,
                              const QList<NameReading> &recentReadings, const QDateTime &now);

// Renames a record, keeping its old name among its superseded names.
void rename(Player &record, const QString &newName);

} // namespace IdentityMatching
