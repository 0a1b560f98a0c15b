import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Tarnwick

// Why no table is listed, from the poker-client monitor's state
// ("offline", "attaching", "ready" or "noFlag"), and the one repair the
// program can make: restarting the client with its debugging port open.
Item {
    id: view
    property string monitorState: "offline"
    property bool hasOpenTables: false
    // The stored opponents are still being read: none is known yet.
    property bool loading: false
    // Why the client command could not start; empty when it did (or was
    // not tried).
    property string launchError: ""
    signal restartRequested()
    // The way to the client command's setting.
    signal clientSettingsRequested()

    // Which of the six looks is shown: "waiting", "loading", "noPlayers",
    // "noTables", "noFlag" or "cannotStart".
    readonly property string kind: {
        if (monitorState === "offline" && launchError.length > 0) return "cannotStart"
        if (monitorState === "noFlag") return "noFlag"
        if (monitorState === "ready" && hasOpenTables) return loading ? "loading" : "noPlayers"
        if (monitorState === "ready") return "noTables"
        return "waiting"
    }

    implicitHeight: loader.implicitHeight
    implicitWidth: loader.implicitWidth

    Loader {
        id: loader
        width: parent.width
        sourceComponent: view.kind === "waiting" || view.kind === "loading" ? waiting
                       : view.kind === "noFlag" ? noFlag
                       : view.kind === "cannotStart" ? cannotStart : noTables
    }

    Component {
        id: waiting
        ColumnLayout {
            objectName: view.kind === "loading" ? "loadingState" : "waitingState"
            spacing: 10
            Spinner {
                objectName: "spinner"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 20
                Layout.preferredHeight: 20
                running: view.visible
                // A long wait comes to rest; a new state turns it again.
                restAfter: 4000
                restKey: view.kind + "|" + view.monitorState
                color: Theme.grey
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: view.kind === "loading" ? "Loading opponents\u2026" : "Waiting for ClubWPT Gold\u2026"
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: Theme.grey
            }
        }
    }

    Component {
        id: noTables
        ColumnLayout {
            objectName: view.kind === "noPlayers" ? "noPlayersState" : "noTablesState"
            spacing: 6
            SymbolIcon {
                Layout.alignment: Qt.AlignHCenter
                symbol: view.kind === "noPlayers" ? "person.3" : "rectangle.stack"
                size: 24
                color: Theme.greyAt(0.5)
            }
            Text {
                objectName: "title"
                Layout.alignment: Qt.AlignHCenter
                text: view.kind === "noPlayers" ? "No players yet" : "Sit at a table to begin"
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: Theme.grey
            }
            Text {
                Layout.fillWidth: true
                Layout.leftMargin: 14
                Layout.rightMargin: 14
                text: view.kind === "noPlayers" ? "Click a player avatar in ClubWPT Gold to import"
                                                : "Open a ring or tournament in ClubWPT Gold"
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 10
                color: Theme.captionGrey
            }
        }
    }

    Component {
        id: noFlag
        ColumnLayout {
            objectName: "noFlagState"
            spacing: 12
            SymbolIcon {
                Layout.alignment: Qt.AlignHCenter
                symbol: "exclamationmark.triangle.fill"
                size: 20
                color: Theme.withAlpha(Theme.yellow, 0.85)
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: "Can't connect to ClubWPT Gold"
                textFormat: Text.PlainText
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: Theme.white(0.9)
            }
            Text {
                Layout.fillWidth: true
                Layout.leftMargin: 28
                Layout.rightMargin: 28
                text: "Quit ClubWPT Gold and relaunch from here so Tarnwick can connect."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 10
                color: Theme.captionGrey
            }
            Button {
                id: restart
                objectName: "restartButton"
                Layout.alignment: Qt.AlignHCenter
                focusPolicy: Qt.NoFocus
                leftPadding: 16
                rightPadding: 16
                topPadding: 9
                bottomPadding: 9
                onClicked: view.restartRequested()
                text: "Restart ClubWPT Gold"
                Accessible.name: text
                contentItem: RowLayout {
                    spacing: 8
                    SymbolIcon { symbol: "arrow.clockwise"; size: 11; font.bold: true; color: "white" }
                    Text {
                        text: "Restart ClubWPT Gold"
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: "white"
                    }
                }
                background: Rectangle {
                    radius: 6
                    color: restart.down ? Qt.darker(Theme.accent, 1.2) : Theme.accent
                }
            }
        }
    }

    // The client command failed: the reason, the way to its setting, and
    // another try.
    Component {
        id: cannotStart
        ColumnLayout {
            objectName: "cannotStartState"
            spacing: 12
            SymbolIcon {
                Layout.alignment: Qt.AlignHCenter
                symbol: "exclamationmark.triangle.fill"
                size: 20
                color: Theme.withAlpha(Theme.yellow, 0.85)
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: "Can't start ClubWPT Gold"
                textFormat: Text.PlainText
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: Theme.white(0.9)
            }
            Text {
                objectName: "launchErrorText"
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                text: "The client command failed: " + view.launchError + "."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 10
                color: Theme.captionGrey
            }
            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 8
                EmptyStateButton {
                    objectName: "clientSettingsButton"
                    text: "Client Settings\u2026"
                    prominent: false
                    onClicked: view.clientSettingsRequested()
                }
                EmptyStateButton {
                    objectName: "tryAgainButton"
                    text: "Try Again"
                    symbol: "arrow.clockwise"
                    onClicked: view.restartRequested()
                }
            }
        }
    }
}
