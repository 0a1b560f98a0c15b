import QtQuick
import QtQuick.Controls.Basic
import Tarnwick

// The window's menu (the frameless window has no menu bar): the header's
// right-click and Shift+F10 open it.
Menu {
    id: menu
    signal settingsRequested()
    signal checkForUpdatesRequested()
    signal quitRequested()
    // False in a build without an update feed: the command is left out.
    property bool canCheckForUpdates: true

    objectName: "appMenu"
    topPadding: 4
    bottomPadding: 4
    background: Rectangle {
        implicitWidth: 190
        color: Theme.surface
        radius: 6
        border.color: Theme.white(0.1)
    }

    AppMenuItem {
        objectName: "settingsItem"
        text: "Settings\u2026"
        hint: "Ctrl+,"
        onTriggered: menu.settingsRequested()
    }
    AppMenuItem {
        objectName: "checkForUpdatesItem"
        text: "Check for Updates\u2026"
        visible: menu.canCheckForUpdates
        enabled: menu.canCheckForUpdates
        implicitHeight: menu.canCheckForUpdates ? 28 : 0
        onTriggered: menu.checkForUpdatesRequested()
    }
    MenuSeparator {
        contentItem: Rectangle { implicitHeight: 1; color: Theme.white(0.1) }
    }
    AppMenuItem {
        objectName: "quitItem"
        text: "Quit"
        hint: "Ctrl+Q"
        onTriggered: menu.quitRequested()
    }

    // The arrow keys wrap: Down on the last item goes to the first, Up on
    // the first to the last, skipping the separator.
    function moveHighlight(step) {
        for (let i = currentIndex, n = 0; n < count; ++n) {
            i = (i + step + count) % count
            const candidate = itemAt(i)
            if (candidate && candidate.visible && candidate.enabled && candidate.hint !== undefined) {
                currentIndex = i
                return
            }
        }
    }

    component AppMenuItem: MenuItem {
        id: item
        property string hint
        Keys.onUpPressed: menu.moveHighlight(-1)
        Keys.onDownPressed: menu.moveHighlight(1)
        Accessible.role: Accessible.MenuItem
        Accessible.name: text
        Accessible.onPressAction: triggered()
        implicitHeight: 28
        contentItem: Item {
            implicitWidth: label.implicitWidth + hintText.implicitWidth + 24
            Text {
                id: label
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                text: item.text
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: "white"
            }
            Text {
                id: hintText
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: item.hint
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: Theme.white(0.6)
            }
        }
        background: Rectangle {
            color: item.highlighted ? Theme.accent : "transparent"
            radius: 4
        }
    }
}
