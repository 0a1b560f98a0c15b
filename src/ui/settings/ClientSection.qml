import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarnwick

// The command that starts the poker client. Saved when the field is left
// or Return is pressed; an empty field goes back to the default command.
ColumnLayout {
    id: section
    // The saved command line; empty for the default.
    property string commandLine
    property string defaultCommandLine
    // TARNWICK_CLIENT_COMMAND is set and wins over this setting.
    property bool fromEnvironment: false
    signal edited(string commandLine)

    function focusField() { commandField.forceActiveFocus() }
    function save() {
        if (commandField.text.trim() !== section.commandLine)
            section.edited(commandField.text.trim())
    }

    spacing: 6
    SectionHeader { title: "Poker Client" }
    SettingsCard {
        Layout.fillWidth: true
        horizontalPadding: 8
        verticalPadding: 6
        spacing: 2
        TextField {
            id: commandField
            objectName: "clientCommandField"
            Layout.fillWidth: true
            text: section.commandLine
            placeholderText: section.defaultCommandLine
            placeholderTextColor: Theme.captionGrey
            font.pixelSize: 11
            font.family: "monospace"
            color: "white"
            padding: 0
            background: null
            selectByMouse: true
            Accessible.name: "client command"
            Accessible.role: Accessible.EditableText
            onAccepted: section.save()
            onEditingFinished: section.save()
        }
        SettingsText {
            Layout.fillWidth: true
            text: section.fromEnvironment
                  ? "TARNWICK_CLIENT_COMMAND is set and is used instead"
                  : "the command line that starts the client; the DevTools port argument is added · empty: the table simulator"
            wrapMode: Text.Wrap
            font.pixelSize: 9
            color: Theme.captionGrey
        }
    }
}
