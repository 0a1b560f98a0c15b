import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Tarnwick

// A button of the empty state: white text on the accent colour, or on a
// faint fill when it is not the one to press first. Never takes focus.
Button {
    id: button
    property string symbol: ""
    property bool prominent: true

    focusPolicy: Qt.NoFocus
    leftPadding: 12
    rightPadding: 12
    topPadding: 7
    bottomPadding: 7
    Accessible.name: text
    contentItem: RowLayout {
        spacing: 6
        SymbolIcon {
            visible: button.symbol.length > 0
            symbol: button.symbol
            size: 11
            font.bold: true
            color: "white"
        }
        Text {
            text: button.text
            textFormat: Text.PlainText
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: "white"
        }
    }
    background: Rectangle {
        radius: 6
        color: button.prominent ? (button.down ? Qt.darker(Theme.accent, 1.2) : Theme.accent)
                                : Theme.white(button.down ? 0.18 : 0.12)
    }
}
