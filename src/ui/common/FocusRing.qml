import QtQuick

// The keyboard focus ring: a light outline drawn just outside its parent
// control, with a gap, so it shows on any fill, the accent of a switch
// that is on included. Never takes a press.
Rectangle {
    // Whether the ring shows: the parent control's keyboard focus.
    property bool shown: parent ? parent.activeFocus : false
    property real gap: 2

    objectName: "focusRing"
    anchors.fill: parent
    anchors.margins: -(gap + border.width)
    radius: 6
    color: "transparent"
    border.width: 2
    border.color: "#8cc4ff"
    visible: shown
    enabled: false
}
