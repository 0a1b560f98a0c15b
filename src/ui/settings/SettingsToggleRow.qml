import QtQuick
import QtQuick.Layouts
import Tarnwick

// A labelled switch with a caption, on a card. The switch shows `checked`
// (bound by the section to the value's owner) and reports each flip with
// switched(); it never keeps a value of its own.
SettingsCard {
    id: row
    property string label
    property string caption
    property bool checked: false
    signal switched(bool on)

    horizontalPadding: 8
    verticalPadding: 6

    TarnwickSwitch {
        objectName: "switch"
        Layout.fillWidth: true
        text: row.label
        caption: row.caption
        checked: row.checked
        onToggled: {
            row.switched(checked)
            // Back to showing the owner's value, whatever it did.
            checked = Qt.binding(() => row.checked)
        }
    }
}
