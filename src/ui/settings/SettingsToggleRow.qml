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
    spacing: 2

    RowLayout {
        Layout.fillWidth: true
        spacing: 10
        Text {
            Layout.fillWidth: true
            text: row.label
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 11
            color: Theme.white(0.9)
        }
        SettingsSwitchTemp {
            id: toggle
            objectName: "toggle"
            text: row.label
            checked: row.checked
            onToggled: {
                row.switched(checked)
                // Back to showing the owner's value, whatever it did.
                checked = Qt.binding(() => row.checked)
            }
        }
    }
    SettingsText {
        Layout.fillWidth: true
        text: row.caption
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 9
        color: Theme.greyAt(0.55)
    }
}
