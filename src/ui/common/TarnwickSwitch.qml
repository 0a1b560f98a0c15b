import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Tarnwick

// The program's one switch: a title (and an optional caption) with a
// switch at the right. "On" is a bright accent track with a white knob;
// "off" a dim track with a grey knob, so each reads as what it is on the
// dark theme.
//
// `toggled()` follows every change the user makes, by mouse, keyboard or
// an assistive technology's toggle action; setting `checked` from code
// does not emit it.
Item {
    id: control
    property string text
    property string caption
    property bool checked: false
    // The title's colour; a row may show its state in it too.
    property color titleColor: Theme.white(0.9)

    signal toggled()

    // The user's change, from any input.
    function toggle() {
        checked = !checked
        toggled()
    }

    implicitWidth: layout.implicitWidth
    implicitHeight: layout.implicitHeight
    activeFocusOnTab: true

    Accessible.role: Accessible.CheckBox
    Accessible.name: text
    Accessible.description: caption
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.focusable: true
    Accessible.onToggleAction: toggle()
    Accessible.onPressAction: toggle()

    Keys.onSpacePressed: toggle()
    // The title toggles too, as with any labelled switch. The press is
    // taken here, so nothing under the switch (the sidebar under a sheet)
    // sees it.
    MouseArea {
        objectName: "switchArea"
        anchors.fill: parent
        onClicked: control.toggle()
    }

    RowLayout {
        id: layout
        anchors.fill: parent
        spacing: 10

        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            Layout.fillWidth: true
            spacing: 2
            Text {
                objectName: "switchTitle"
                Layout.fillWidth: true
                text: control.text
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 12
                font.weight: Font.Medium
                color: control.titleColor
                Accessible.ignored: true
            }
            Text {
                objectName: "switchCaption"
                Layout.fillWidth: true
                visible: control.caption.length > 0
                text: control.caption
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 10
                color: Theme.captionGrey
                Accessible.ignored: true
            }
        }

        Rectangle {
            id: track
            objectName: "toggle"
            Layout.alignment: Qt.AlignTop
            implicitWidth: 34
            implicitHeight: 20
            radius: height / 2
            color: control.checked ? Theme.accent : Theme.white(0.12)
            border.width: 1
            border.color: control.checked ? Theme.accent : Theme.white(0.2)
            Behavior on color { ColorAnimation { duration: 120 } }
            Accessible.ignored: true

            FocusRing {
                shown: control.activeFocus
                radius: height / 2
            }

            Rectangle {
                id: knob
                objectName: "knob"
                width: 16
                height: 16
                radius: 8
                y: 2
                x: control.checked ? track.width - width - 2 : 2
                color: control.checked ? "white" : Theme.greyAt(0.9)
                Behavior on x { NumberAnimation { duration: 120; easing.type: Easing.InOutQuad } }
            }
        }
    }
}
