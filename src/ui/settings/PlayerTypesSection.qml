import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarnwick

// The emoji player types: a tile per type (delete on hover, drag onto
// another tile to take its place), the add tile, and the count line. From
// the keyboard a tile takes focus and shows its delete button: Alt+Left and
// Alt+Right move the type, Delete removes it.
ColumnLayout {
    id: section
    property PlayerStore store
    property CatalogEditor editor
    readonly property var catalog: store ? store.playerTypeCatalog : []
    readonly property int limit: editor ? editor.maxPlayerTypes : 6
    readonly property bool full: catalog.length >= limit
    property string hoveredEmoji
    property string dropHoverEmoji
    // The type whose tile takes the focus when the tiles are made again
    // after a keyboard move or delete.
    property string focusEmoji
    // A target the new tiles did not take is dropped, so that no later
    // redraw moves the focus.
    onCatalogChanged: Qt.callLater(() => section.focusEmoji = "")
    readonly property int tileSize: 30

    spacing: 6
    SectionHeader { title: "Player Types" }

    Flow {
        objectName: "typeTiles"
        Layout.fillWidth: true
        // Six tiles and the add tile need 240 points, two more than the
        // panel's padding leaves: they may reach into it rather than wrap.
        Layout.rightMargin: -4
        spacing: 5

        Repeater {
            model: section.catalog
            delegate: Item {
                id: tile
                required property string modelData
                objectName: "typeTile_" + modelData
                width: section.tileSize
                height: section.tileSize
                z: tileMouse.drag.active || section.hoveredEmoji === modelData ? 2 : 0
                Accessible.role: Accessible.StaticText
                Accessible.name: modelData
                Accessible.description: "Alt+Left or Alt+Right moves the type, Delete removes it"
                activeFocusOnTab: true
                Component.onCompleted: {
                    if (section.focusEmoji === modelData) {
                        section.focusEmoji = ""
                        forceActiveFocus()
                    }
                }
                Keys.onPressed: event => {
                    const step = event.key === Qt.Key_Left ? -1 : event.key === Qt.Key_Right ? 1 : 0
                    if (step !== 0 && (event.modifiers & Qt.AltModifier) && section.editor) {
                        if (section.editor.movePlayerTypeBy(modelData, step))
                            section.focusEmoji = modelData
                        event.accepted = true
                    } else if ((event.key === Qt.Key_Delete || event.key === Qt.Key_Backspace) && section.editor) {
                        const types = section.catalog
                        const at = types.indexOf(modelData)
                        section.focusEmoji = at + 1 < types.length ? types[at + 1] : at > 0 ? types[at - 1] : ""
                        section.editor.removePlayerType(modelData)
                        event.accepted = true
                    }
                }

                Rectangle {
                    anchors.fill: parent
                    radius: 6
                    color: section.dropHoverEmoji === tile.modelData ? Theme.white(0.1) : Theme.background
                    border.width: tile.activeFocus ? 1 : 0
                    border.color: Theme.white(0.5)
                }
                Text {
                    anchors.centerIn: parent
                    text: tile.modelData
                    textFormat: Text.PlainText
                    font.family: Theme.emojiFamily
                    font.pixelSize: 16
                }
                MouseArea {
                    id: tileMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    drag.target: preview
                    drag.threshold: 4
                    drag.smoothed: false
                    preventStealing: true
                    onEntered: section.hoveredEmoji = tile.modelData
                    onExited: if (section.hoveredEmoji === tile.modelData) section.hoveredEmoji = ""
                    onPressed: mouse => preview.Drag.hotSpot = Qt.point(mouse.x, mouse.y)
                    onReleased: {
                        if (preview.Drag.active)
                            preview.Drag.drop()
                        preview.x = 0
                        preview.y = 0
                    }
                }
                DropArea {
                    anchors.fill: parent
                    keys: ["text/plain"]
                    onEntered: section.dropHoverEmoji = tile.modelData
                    onExited: if (section.dropHoverEmoji === tile.modelData) section.dropHoverEmoji = ""
                    onDropped: drop => {
                        if (section.dropHoverEmoji === tile.modelData) section.dropHoverEmoji = ""
                        const payload = drop.hasText ? drop.text : (drop.source && drop.source.payload !== undefined ? drop.source.payload : "")
                        const accepted = section.editor !== null
                                && section.editor.dropOnPlayerType(payload.length > 0 ? [payload] : [], tile.modelData)
                        drop.accepted = accepted
                    }
                }
                // What follows the pointer while the tile is dragged.
                Rectangle {
                    id: preview
                    property string payload: tile.modelData
                    visible: Drag.active
                    width: previewText.implicitWidth + 12
                    height: previewText.implicitHeight + 12
                    radius: 6
                    color: Theme.surface
                    Drag.active: tileMouse.drag.active
                    Drag.keys: ["text/plain"]
                    Drag.mimeData: ({ "text/plain": tile.modelData })
                    Drag.supportedActions: Qt.MoveAction
                    Text {
                        id: previewText
                        anchors.centerIn: parent
                        text: tile.modelData
                        textFormat: Text.PlainText
                        font.family: Theme.emojiFamily
                        font.pixelSize: 18
                    }
                }
                AbstractButton {
                    id: deleteButton
                    objectName: "deleteButton"
                    visible: (section.hoveredEmoji === tile.modelData || tile.activeFocus) && !tileMouse.drag.active
                    focusPolicy: Qt.NoFocus
                    width: 14
                    height: 14
                    x: tile.width - width + 4
                    y: -4
                    text: "delete"
                    Accessible.name: text
                    Accessible.role: Accessible.Button
                    Accessible.onPressAction: deleteButton.clicked()
                    hoverEnabled: true
                    // Hovering the button still counts as hovering the tile.
                    onHoveredChanged: if (hovered) section.hoveredEmoji = tile.modelData
                    background: Rectangle { radius: width / 2; color: Theme.surface }
                    contentItem: Item {
                        Rectangle { anchors.centerIn: parent; width: 8; height: 8; color: "white" }
                        SymbolIcon {
                            anchors.centerIn: parent
                            symbol: "xmark.circle.fill"
                            size: 11
                            color: Theme.withAlpha(Theme.red, 0.75)
                        }
                    }
                    onClicked: {
                        section.hoveredEmoji = ""
                        if (section.editor)
                            section.editor.removePlayerType(tile.modelData)
                    }
                }
            }
        }

        // The add tile: the first character typed or pasted becomes a type.
        Item {
            objectName: "addTypeTile"
            width: section.tileSize
            height: section.tileSize
            Canvas {
                id: dashedTile
                anchors.fill: parent
                property bool dim: section.full
                onDimChanged: requestPaint()
                onPaint: {
                    const ctx = getContext("2d")
                    ctx.reset()
                    ctx.fillStyle = Theme.withAlpha(Theme.background, dim ? 0.4 : 1)
                    ctx.strokeStyle = Theme.white(dim ? 0.04 : 0.08)
                    ctx.lineWidth = 1
                    ctx.setLineDash([2, 2])
                    ctx.beginPath()
                    ctx.roundedRect(0.5, 0.5, width - 1, height - 1, 6, 6)
                    ctx.fill()
                    ctx.stroke()
                }
            }
            SymbolIcon {
                anchors.centerIn: parent
                visible: emojiField.text.length === 0
                symbol: "plus"
                size: 12
                color: Theme.greyAt(section.full ? 0.3 : 0.55)
            }
            TextInput {
                id: emojiField
                objectName: "addTypeField"
                anchors.centerIn: parent
                width: section.tileSize - 4
                height: section.tileSize - 4
                horizontalAlignment: TextInput.AlignHCenter
                verticalAlignment: TextInput.AlignVCenter
                font.family: Theme.emojiFamily
                font.pixelSize: 16
                color: "white"
                clip: true
                Accessible.role: Accessible.EditableText
                Accessible.name: "add type"
                onTextChanged: {
                    if (section.editor && section.editor.takeEmoji(text))
                        text = ""
                }
            }
        }
    }

    SettingsText {
        objectName: "typeCountLine"
        topPadding: 4
        readonly property bool warns: section.editor !== null && section.editor.showLimitWarning && section.full
        text: warns ? "type limit reached (" + section.limit + ")"
                    : section.catalog.length + " of " + section.limit
        textFormat: Text.PlainText
        font.pixelSize: 9
        color: warns ? Theme.orange : Theme.captionGrey
    }
}
