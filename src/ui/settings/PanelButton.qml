import QtQuick
import QtQuick.Controls.Basic
import Tarnwick

// A small text button of the panel ("undo", "cancel", "remove"); red for
// a destructive one. Takes focus from the keyboard and shows it.
AbstractButton {
    id: button
    property bool destructive: false

    leftPadding: 8
    rightPadding: 8
    topPadding: 3
    bottomPadding: 3
    Accessible.name: text
    Accessible.role: Accessible.Button
    Accessible.onPressAction: button.clicked()
    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()
    contentItem: Text {
        text: button.text
        textFormat: Text.PlainText
        font.pixelSize: 10
        font.weight: Font.DemiBold
        color: button.destructive ? "#ff8a80" : Theme.white(0.85)
    }
    background: Rectangle {
        radius: 4
        color: button.destructive ? Theme.withAlpha(Theme.red, button.down ? 0.3 : 0.18)
                                  : Theme.white(button.down ? 0.2 : 0.12)
        border.width: button.visualFocus ? 1 : 0
        border.color: Theme.white(0.7)
    }
}
