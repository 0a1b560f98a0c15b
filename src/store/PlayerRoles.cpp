/*
 * Maps a Player to the role IDs and role names that a Qt item model exposes, so views can read
 * each field by name. roleNames gives the name for each role, and data returns the value of one
 * role for one player.
 */
#include "PlayerRoles.h"

#include "model/PlayerJson.h"

#include <algorithm>

namespace PlayerRoles {

QHash<int, QByteArray> roleNames()
{
    return {
        {IdRole, "id"},
        {NameRole, "name"},
        {PokerPlayerIdRole, "pokerPlayerId"},
        {HasStatsRole, "hasStats"},
        {VpipRole, "vpip"},
        {PfrRole, "pfr"},
        {HandsRole, "hands"},
        {ColorIndicatorRole, "colorIndicator"},
        {VillainTypesRole, "villainTypes"},
        {PhraseTagsRole, "phraseTags"},
        {NoteRole, "note"},
        {IsManuallyNamedRole, "isManuallyNamed"},
        {IsRingPlayerRole, "isRingPlayer"},
        {UpdatedAtRole, "updatedAt"},
        {PlayerRole, "player"},
        {PlayerIDRole, "playerID"},
        {AnyActiveRole, "anyActive"},
        {IsWaitingRole, "isWaiting"},
    };
}

QVariant data(const Player &player, int role)
{
    switch (role) {
    case IdRole:
    // Both roles return the same text form of the record's UUID.
    case PlayerIDRole:
        return PlayerJson::uuidText(player.id);
    case AnyActiveRole:
        return std::any_of(player.seatings.cbegin(), player.seatings.cend(),
                           [](const Seating &s) { return s.isActive; });
    case Qt::DisplayRole:
    case NameRole:
        return player.name;
    case PokerPlayerIdRole:
        // Without a player ID this returns an invalid QVariant, not 0.
        return player.playerId ? QVariant(*player.playerId) : QVariant();
    case HasStatsRole:
        return player.stats.has_value();
    case VpipRole:
        // When a record has no stats, vpip, pfr and hands read as 0, so HasStatsRole is what tells
        // a real 0 from a missing value.
        return player.stats ? player.stats->vpip : 0.0;
    case PfrRole:
        return player.stats ? player.stats->pfr : 0.0;
    case HandsRole:
        return player.stats ? player.stats->hands : qint64(0);
    case ColorIndicatorRole:
        // A missing indicator gives an empty string, not an invalid QVariant.
        return player.colorIndicator ? rawValue(*player.colorIndicator) : QString();
    case VillainTypesRole:
        return player.effectiveVillainTypes();
    case PhraseTagsRole:
        return player.effectivePhraseTags();
    case NoteRole:
        return player.note;
    case IsManuallyNamedRole:
        return player.isManuallyNamed.value_or(false);
    case IsRingPlayerRole: {
        const auto seating = player.mostRecentSeating();
        // Only the most recent seating decides. A record with no seating is not a ring player.
        return seating && seating->gameType.mode == GameMode::ring;
    }
    case UpdatedAtRole:
        return player.updatedAt;
    case PlayerRole:
        return QVariant::fromValue(player);
    case IsWaitingRole:
        // This role always returns false here.
        return false;
    default:
        // Any role not listed returns an invalid QVariant.
        return {};
    }
}

} // namespace PlayerRoles
