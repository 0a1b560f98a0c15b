#pragma once

#include "model/Player.h"

#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

// The profile popup of one reading.
struct PopupSnapshot {
    QString name;
    std::optional<qint64> playerId;
    PlayerStats stats;

    bool operator==(const PopupSnapshot &) const = default;
};

// What one evaluation of the scene-reading script found in a page.
struct TableSnapshot {
    std::optional<QString> blindLabel;
    std::optional<QString> roomName;
    std::optional<PopupSnapshot> popup;
    bool hasFocus = false;
    // The members that were longer than maxSnapshotTextLength and so were
    // left out ("name", "blind", "roomName").
    QStringList oversizedFields;

    bool operator==(const TableSnapshot &) const = default;
};

// The scene-reading script: one JavaScript expression whose value is the
// reading function. Called with full = true it returns the result object
// ({popup, blind, roomName, hasFocus}); with full = false it returns
// sceneUnchangedReply instead when that object is the same as the one it
// last returned. It only reads the page.
const QString &sceneScript();
// The script read once, as one expression whose value is the result object:
// how a client that installs nothing reads a page.
const QString &sceneReadingExpression();
// What the reading function returns when nothing changed since its last
// full reply.
inline constexpr auto sceneUnchangedReply = "unchanged";
// The DevTools object group that holds the installed reading function;
// released when its session closes.
inline constexpr auto sceneObjectGroup = "tarnwick-scene";
// What each reading sends: the installed function is "this".
inline constexpr auto sceneCallDeclaration = "function(full){return this(full)}";

// Names, blind labels and room names are short; a longer text (in
// characters) counts as missing, so a hostile page cannot have it stored.
inline constexpr qsizetype maxSnapshotTextLength = 256;

// Decodes the script's result; none when the value is not a JSON object.
std::optional<TableSnapshot> decodeSnapshot(const QJsonValue &value);

// A JSON number read as a 64-bit integer with its fraction dropped; none for
// anything else, and for numbers that are not finite or do not fit in 64
// bits (a page can send 1e20).
std::optional<qint64> snapshotInteger(const QJsonValue &value);
