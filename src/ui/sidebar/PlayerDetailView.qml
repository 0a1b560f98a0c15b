import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Tarnwick
import "RowRules.js" as Rules

// The editor of one opponent: statistics, types, phrase tags, flag and note.
// Edits go to the store at once; the note after typing pauses for 0.4 s.
Item {
    id: view
    // The record's UUID text and what the row shows of it.
    property string playerID
    property string name
    property bool isRing: false
    property bool hasStats: false
    property real vpip: 0
    property real pfr: 0
    property int hands: 0
    property PlayerStore store: null
    readonly property alias editor: editor

    signal closeRequested()

    readonly property var typeCatalog: store ? store.playerTypeCatalog : []
    readonly property var tagCatalog: store ? store.phraseTagCatalog : []
    // In the order the editor offers them.
    readonly property var flagColors: store ? store.enabledFlagColors : []

    implicitHeight: card.implicitHeight

    // Escape leaves the note first (it comes here), then closes the editor.
    Keys.onEscapePressed: editor.close()

    PlayerEditor {
        id: editor
        store: view.store
        playerID: view.playerID
        onClosed: view.closeRequested()
    }

    Rectangle {
        id: card
        x: 8
        width: view.width - 16
        implicitHeight: column.implicitHeight
        height: implicitHeight
        radius: 10
        color: Theme.surface
        clip: true

        ColumnLayout {
            id: column
            x: 14
            width: card.width - 28
            spacing: 0

            // Header: tapping it closes the editor.
            RowLayout {
                objectName: "editorHeader"
                Layout.fillWidth: true
                Layout.topMargin: 12
                Layout.bottomMargin: 4
                spacing: 8
                Rectangle {
                    objectName: "avatar"
                    Layout.preferredWidth: 32
                    Layout.preferredHeight: 32
                    radius: 16
                    color: editor.flag ? Theme.flagColor(editor.flag) : Theme.greyAt(0.3)
                    Text {
                        anchors.centerIn: parent
                        text: view.name.length > 0 ? String.fromCodePoint(view.name.codePointAt(0)).toUpperCase() : ""
                        textFormat: Text.PlainText
                        font.pixelSize: 14
                        font.bold: true
                        color: "white"
                    }
                }
                Text {
                    objectName: "editorName"
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    text: view.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 15
                    font.bold: true
                    color: "white"
                    Accessible.role: Accessible.Heading
                    Accessible.name: view.name
                }
                SymbolIcon {
                    objectName: "collapseButton"
                    symbol: "chevron.up"
                    size: 11
                    font.weight: Font.DemiBold
                    color: Theme.white(0.5)
                    Accessible.role: Accessible.Button
                    Accessible.name: "collapse"
                    Accessible.onPressAction: editor.close()
                }
                TapHandler { onTapped: editor.close() }
            }

            // Statistics, for ring tables.
            RowLayout {
                objectName: "statTiles"
                visible: view.isRing && view.hasStats
                Layout.fillWidth: true
                Layout.bottomMargin: visible ? 12 : 0
                spacing: 6
                StatBlock { Layout.fillWidth: true; Layout.preferredWidth: 1; objectName: "vpipTile"; label: "VPIP"; value: Rules.whole(view.vpip) + "%" }
                StatBlock { Layout.fillWidth: true; Layout.preferredWidth: 1; objectName: "pfrTile"; label: "PFR"; value: Rules.whole(view.pfr) + "%" }
                StatBlock { Layout.fillWidth: true; Layout.preferredWidth: 1; objectName: "handsTile"; label: "HANDS"; value: Rules.handsText(view.hands) }
            }

            TagFlow {
                objectName: "typeFlow"
                Layout.fillWidth: true
                Layout.bottomMargin: 6
                spacing: 4
                Repeater {
                    model: view.typeCatalog
                    PlayerTypeChip {
                        required property string modelData
                        objectName: "typeChip_" + modelData
                        emoji: modelData
                        isSelected: editor.villainTypes.indexOf(modelData) >= 0
                        onClicked: editor.toggleType(modelData)
                        Accessible.onToggleAction: editor.toggleType(modelData)
                    }
                }
            }

            TagFlow {
                objectName: "tagFlow"
                Layout.fillWidth: true
                Layout.bottomMargin: 10
                Layout.topMargin: 4
                spacing: 4
                Repeater {
                    model: view.tagCatalog
                    SecondaryTagChip {
                        required property string modelData
                        objectName: "tagChip_" + modelData
                        label: modelData
                        isSelected: editor.phraseTags.indexOf(modelData) >= 0
                        onClicked: editor.toggleTag(modelData)
                        Accessible.onToggleAction: editor.toggleTag(modelData)
                    }
                }
            }

            RowLayout {
                objectName: "flagPicker"
                Layout.bottomMargin: 14
                spacing: 6
                Text {
                    text: "flag"
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    font.weight: Font.Medium
                    color: Theme.grey
                }
                Repeater {
                    model: view.flagColors
                    AbstractButton {
                        required property string modelData
                        objectName: "flag_" + modelData
                        implicitWidth: 16
                        implicitHeight: 16
                        focusPolicy: Qt.NoFocus
                        onClicked: editor.pickFlag(modelData)
                        Accessible.role: Accessible.RadioButton
                        Accessible.name: modelData + " flag"
                        Accessible.checkable: true
                        Accessible.checked: editor.flag === modelData
                        Accessible.onPressAction: editor.pickFlag(modelData)
                        Accessible.onToggleAction: editor.pickFlag(modelData)
                        background: Rectangle {
                            radius: 8
                            color: Theme.flagColor(modelData)
                            border.width: editor.flag === modelData ? 2 : 0
                            border.color: Theme.white(0.7)
                        }
                    }
                }
            }

            // The note.
            Rectangle {
                id: noteBox
                objectName: "noteBox"
                readonly property real minimumHeight: 56
                readonly property real maximumHeight: 110
                Layout.fillWidth: true
                Layout.bottomMargin: 14
                radius: 6
                color: Theme.background
                implicitHeight: Math.max(minimumHeight, Math.min(maximumHeight, noteEdit.implicitHeight))
                Rectangle {
                    width: 3
                    height: parent.height
                    radius: 1
                    color: Theme.withAlpha(Theme.accent, 0.6)
                }
                Flickable {
                    id: noteFlick
                    x: 3
                    width: parent.width - 3
                    height: parent.height
                    contentHeight: noteEdit.implicitHeight
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    TextArea.flickable: TextArea {
                        id: noteEdit
                        objectName: "noteEdit"
                        text: editor.noteText
                        onTextChanged: if (text !== editor.noteText) editor.noteText = text
                        textFormat: TextEdit.PlainText
                        wrapMode: TextEdit.Wrap
                        font.pixelSize: 12
                        color: "white"
                        leftPadding: 6
                        rightPadding: 6
                        topPadding: 4
                        bottomPadding: 4
                        background: null
                        selectByMouse: true
                        Accessible.name: "note"
                        Accessible.description: "type your read on this player..."
                        // Tab moves on and Shift+Tab back, as in any form;
                        // the note never keeps a tab typed for that.
                        Keys.onTabPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                        Keys.onBacktabPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                        Keys.onEscapePressed: view.forceActiveFocus()
                    }
                }
                Text {
                    objectName: "notePlaceholder"
                    visible: editor.noteText.length === 0
                    x: 10
                    y: 12
                    text: "type your read on this player..."
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: Theme.captionGrey
                }
            }
        }
    }
}
