/*
 * Gives store tests a PlayerStore over a temporary folder with a clock the test moves by hand,
 * plus helpers to seed and read back players.json and to build players and observations from short
 * strings. A test seeds the file with openWith or opens it empty with open, moves time with
 * advance, and reads the outcome with savedPlayers, which flushes the store first so pending
 * writes reach the file.
 */
#pragma once

#include "TestSupport.h"
#include "model/PlayerJson.h"
#include "store/PlayerStore.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimeZone>

#include <memory>

// A store in a temporary folder with a clock the test moves by hand.
struct StoreFixture {
    QTemporaryDir dir;
    // The store reads time through the lambda in open, so each advance changes what it sees next.
    QDateTime time = QDateTime(QDate(2025, 1, 31), QTime(14, 2, 11), QTimeZone::utc());
    std::unique_ptr<PlayerStore> store;

    PlayerStore &open()
    {
        // Opening again replaces the store; the new one is built before the old one is destroyed.
        store = std::make_unique<PlayerStore>(dir.path(), [this] { return time; });
        return *store;
    }
    // Writes players.json with these records, then opens the store.
    PlayerStore &openWith(const QList<Player> &players)
    {
        // Seeded with dates in the referenceSeconds form.
        TestSupport::writeFile(dir.filePath(QStringLiteral("players.json")),
                               QJsonDocument(PlayerJson::toJson(players, PlayerJson::DateForm::referenceSeconds)).toJson());
        return open();
    }
    void advance(qint64 ms) { time = time.addMSecs(ms); }

    QString playersPath() const { return dir.filePath(QStringLiteral("players.json")); }
    // The records in players.json, or an empty list when there is none.
    QList<Player> savedPlayers() const
    {
        if (store)
            store->flush();
        const QByteArray bytes = TestSupport::readFile(playersPath());
        // A missing or empty file gives an empty list, and so do records the reader cannot parse.
        if (bytes.isEmpty())
            return {};
        PlayerJson::Reader reader;
        return reader.players(QJsonDocument::fromJson(bytes).array()).value_or(QList<Player>{});
    }
    QStringList savedNames() const
    {
        QStringList names;
        for (const Player &p : savedPlayers())
            names.append(p.name);
        return names;
    }
};

inline GameType gameTypeFromLabel(const QString &label)
{
    // The label must be two words, a known variant and a known mode, such as "NLHE Ring".
    const QStringList parts = label.split(QLatin1Char(' '));
    return GameType{*gameVariantFromRaw(parts.at(0)), *gameModeFromRaw(parts.at(1))};
}

inline const GameType nlheRing{GameVariant::nlhe, GameMode::ring};
inline const GameType nlheTournament{GameVariant::nlhe, GameMode::tournament};
inline const GameType ploRing{GameVariant::plo, GameMode::ring};

// A stored record: "name" or "name#playerId", seated at the given tables
// ("NLHE Ring|12", active unless prefixed with "-").
inline Player makePlayer(const QString &description, const QStringList &tables, const QDateTime &when)
{
    Player p;
    p.id = QUuid::createUuid();
    // The last '#' splits, so "x#42" gives the name x and playerId 42.
    const qsizetype hash = description.lastIndexOf(QLatin1Char('#'));
    p.name = hash < 0 ? description : description.left(hash);
    if (hash >= 0)
        p.playerId = description.mid(hash + 1).toLongLong();
    p.createdAt = when;
    p.updatedAt = when;
    for (QString table : tables) {
        const bool inactive = table.startsWith(QLatin1Char('-'));
        if (inactive)
            table.remove(0, 1);
        const qsizetype bar = table.indexOf(QLatin1Char('|'));
        // "NLHE Ring|12" seats the player at table 12 of NLHE Ring, active; "-PLO Ring|3" gives an
        // inactive seat at table 3.
        p.seatings.append(Seating{gameTypeFromLabel(table.left(bar)), table.mid(bar + 1), !inactive, when});
    }
    return p;
}

// Defaults describe a certain sighting at NLHE Ring table 1 with no playerId.
inline PlayerObservation observation(const QString &name, std::optional<qint64> playerId = std::nullopt,
                                     const GameType &type = nlheRing, const QString &tableID = QStringLiteral("1"),
                                     double confidence = 1.0)
{
    PlayerObservation o;
    o.name = name;
    o.playerId = playerId;
    o.gameType = type;
    o.tableID = tableID;
    o.confidence = confidence;
    return o;
}
