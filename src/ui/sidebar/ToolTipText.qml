import QtQuick
import QtQuick.Controls.Basic
import Tarnwick

// A small tooltip bubble that shows its text as plain text. A popup, so
// that no clipping box around its anchor cuts it off.
ToolTip {
    id: tip
    z: 100
    x: 12
    y: -implicitHeight - 4
    padding: 0
    delay: 0
    contentItem: Text {
        width: Math.min(implicitWidth, 220)
        leftPadding: 6
        rightPadding: 6
        topPadding: 4
        bottomPadding: 4
        text: tip.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 11
        color: "white"
    }
    background: Rectangle {
        radius: 4
        color: Theme.surface
        border.color: Theme.white(0.15)
    }
}
