import QtQuick
import QtQuick.Controls.Basic
import Tarnwick

// A small text link of the legal footer; left out when it has no URL.
AbstractButton {
    id: link
    property string label
    property url url
    signal activated()

    visible: url.toString() !== ""
    focusPolicy: Qt.StrongFocus
    padding: 0
    Accessible.name: label
    Accessible.onPressAction: link.activated()
    onClicked: link.activated()
    contentItem: Text {
        text: link.label
        textFormat: Text.PlainText
        font.pixelSize: 9
        font.weight: Font.Medium
        font.underline: link.hovered || link.activeFocus
        color: Theme.link
    }
    background: Item {}
    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
