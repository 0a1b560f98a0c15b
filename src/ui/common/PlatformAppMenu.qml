import QtQuick
import Qt.labs.platform as Platform

// The window menu's commands in the macOS menu bar. Loaded only there (the
// module is not needed elsewhere), so it is kept as a plain resource.
Platform.MenuBar {
    id: bar
    signal settingsRequested()
    signal checkForUpdatesRequested()
    signal quitRequested()
    property bool canCheckForUpdates: true

    Platform.Menu {
        title: "Tarnwick"
        Platform.MenuItem {
            text: "Check for Updates\u2026"
            visible: bar.canCheckForUpdates
            role: Platform.MenuItem.ApplicationSpecificRole
            onTriggered: bar.checkForUpdatesRequested()
        }
        Platform.MenuItem {
            text: "Settings\u2026"
            role: Platform.MenuItem.PreferencesRole
            shortcut: StandardKey.Preferences
            onTriggered: bar.settingsRequested()
        }
        Platform.MenuItem {
            text: "Quit"
            role: Platform.MenuItem.QuitRole
            shortcut: StandardKey.Quit
            onTriggered: bar.quitRequested()
        }
    }
}
