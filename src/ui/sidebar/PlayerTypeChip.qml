import QtQuick
import QtQuick.Controls.Basic
import Qt5Compat.GraphicalEffects
import Tarnwick

// Toggles one player type; never takes keyboard focus. Hovered, it names
// the type (the default types by their read, others by their emoji).
AbstractButton {
    id: chip
    property string emoji
    property bool isSelected: false
    readonly property string typeName: {
        const known = { "\u{1F422}": "nit", "\u{1F41F}": "fish", "\u{1F988}": "shark (tight-aggressive)",
                        "\u{1F40B}": "whale", "\u{1F525}": "loose-aggressive", "\u{1F921}": "maniac" }
        return known[emoji] !== undefined ? known[emoji] : "player type " + emoji
    }
    readonly property var toolTipItem: tip.item
    hoverEnabled: true
    Loader {
        id: tip
        active: chip.hovered
        sourceComponent: ToolTipText {
            visible: true
            text: chip.typeName
        }
    }
    readonly property bool shaders: GraphicsInfo.api !== GraphicsInfo.Software

    checkable: false
    Accessible.role: Accessible.CheckBox
    Accessible.name: chip.typeName
    Accessible.checkable: true
    Accessible.checked: chip.isSelected
    Accessible.onPressAction: chip.clicked()

    focusPolicy: Qt.NoFocus
    leftPadding: 8
    rightPadding: 8
    topPadding: 5
    bottomPadding: 5

    contentItem: Item {
        implicitWidth: label.implicitWidth
        implicitHeight: label.implicitHeight
        Text {
            id: label
            anchors.centerIn: parent
            text: chip.emoji
            textFormat: Text.PlainText
            font.family: Theme.emojiFamily
            font.pixelSize: 14
            // Without shaders (the software renderer of screenshots) an
            // unselected emoji is only faded.
            visible: chip.isSelected || !chip.shaders
            // Faded, yet clear against the dark theme.
            opacity: chip.isSelected ? 1 : 0.75
        }
        Desaturate {
            anchors.fill: label
            source: label
            desaturation: 1.0
            opacity: 0.75
            visible: !chip.isSelected && chip.shaders
        }
    }
    background: Rectangle {
        radius: 8
        color: chip.isSelected ? Theme.white(0.18) : Theme.background
        border.width: chip.isSelected ? 1 : 0
        border.color: Theme.white(0.25)
    }
}
