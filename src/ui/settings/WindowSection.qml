import QtQuick
import QtQuick.Layouts
import Tarnwick

// Keep on top and show on all desktops, read from and written to the
// program's one window behaviour, so the window changes at once.
ColumnLayout {
    id: section
    property WindowBehaviorController behavior

    spacing: 6
    SectionHeader { title: "Window" }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 4
        SettingsToggleRow {
            objectName: "keepOnTopRow"
            Layout.fillWidth: true
            label: "keep on top"
            caption: "sidebar stays above ClubWPT Gold tables and other apps"
            checked: section.behavior ? section.behavior.floatOnTop : false
            onSwitched: on => { if (section.behavior) section.behavior.floatOnTop = on }
        }
        SettingsToggleRow {
            objectName: "allSpacesRow"
            Layout.fillWidth: true
            label: "show on all desktops"
            caption: "sidebar stays visible when you switch to another desktop"
            checked: section.behavior ? section.behavior.allSpaces : false
            onSwitched: on => { if (section.behavior) section.behavior.allSpaces = on }
        }
    }
}
