import QtQuick
import QtQuick.Controls.Basic
import Tarnwick

// A small switch whose "on" reads as on: a filled accent track. Its label is
// not drawn but names it for accessibility. toggled() follows every change
// the user makes, also through the accessibility toggle action.
Switch {
    id: control
    focusPolicy: Qt.NoFocus
    padding: 0
    spacing: 0
    implicitWidth: 26
    implicitHeight: 15

    Accessible.name: text
    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.onToggleAction: { control.toggle(); control.toggled() }
    Accessible.onPressAction: { control.toggle(); control.toggled() }

    indicator: Rectangle {
        implicitWidth: 26
        implicitHeight: 15
        radius: height / 2
        color: control.checked ? Theme.accent : Theme.greyAt(0.35)
        Rectangle {
            width: parent.height - 4
            height: width
            radius: width / 2
            y: 2
            x: control.checked ? parent.width - width - 2 : 2
            color: "white"
            Behavior on x { NumberAnimation { duration: 150 } }
        }
        Behavior on color { ColorAnimation { duration: 150 } }
    }
    contentItem: Item {}
}
