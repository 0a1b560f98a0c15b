import QtQuick
import Tarnwick

// One consent choice: the themed switch with its caption, on a tinted card.
Rectangle {
    id: row
    property alias label: toggle.text
    property alias caption: toggle.caption
    property bool isOn: false

    radius: 6
    color: Theme.greyAt(0.08)
    implicitHeight: toggle.implicitHeight + 16

    TarnwickSwitch {
        id: toggle
        objectName: "switch"
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        checked: row.isOn
        onToggled: row.isOn = checked
    }
}
