import QtQuick
import QtQuick.Layouts
import Tarnwick

// Which colours the flag picker offers. Each switch always shows what the
// store holds: switching off the last enabled colour is refused there, and
// the switch shows on again.
ColumnLayout {
    id: section
    property PlayerStore store
    readonly property var enabledColors: store ? store.enabledFlagColors : []

    spacing: 6
    SectionHeader { title: "Flags" }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 4
        Repeater {
            model: ["red", "orange", "yellow", "green", "blue"]
            delegate: SettingsCard {
                id: colorRow
                required property string modelData
                readonly property bool isOn: section.enabledColors.indexOf(modelData) >= 0
                objectName: "flag_" + modelData
                Layout.fillWidth: true
                horizontalPadding: 8
                verticalPadding: 5
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 10
                    Rectangle {
                        width: 12
                        height: 12
                        radius: 6
                        color: Theme.flagColor(colorRow.modelData)
                    }
                    TarnwickSwitch {
                        objectName: "switch"
                        Layout.fillWidth: true
                        text: colorRow.modelData
                        checked: colorRow.isOn
                        // The name says the state too: white when offered,
                        // grey when not.
                        titleColor: colorRow.isOn ? Theme.white(0.9) : Theme.greyAt(0.55)
                        onToggled: {
                            if (section.store)
                                section.store.setFlagColor(colorRow.modelData, checked)
                            // The store may refuse (the last colour): show what it holds.
                            checked = Qt.binding(() => colorRow.isOn)
                        }
                    }
                }
            }
        }
    }
    SettingsText {
        Layout.fillWidth: true
        topPadding: 4
        text: "disabled colors won't appear in the flag picker · existing flags are preserved"
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 9
        color: Theme.captionGrey
    }
}
