import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Tarnwick

// The single window: frameless (the header moves it, the edges resize it),
// the root screen, and the first-run sheets over it.
ApplicationWindow {
    id: window
    objectName: "main"
    title: "Tarnwick"
    width: 360
    height: 700
    minimumWidth: 220
    maximumWidth: 420
    minimumHeight: 420
    visible: true
    flags: Qt.Window | Qt.FramelessWindowHint
    color: Theme.background

    Component.onCompleted: {
        App.attachWindow(window)
        App.contentShown()
        installPlatformMenu()
    }
    onClosing: App.commitPendingEdits()

    // The root screen: the sign-in screen while no session is known,
    // otherwise the sidebar.
    Loader {
        id: rootLoader
        objectName: "rootScreen"
        anchors.fill: parent
        // The screen's own focus comes back here when a sheet closes.
        focus: true
        sourceComponent: App.rootScreen === "signIn" ? signInScreen : sidebarScreen
    }

    Component {
        id: signInScreen
        SignInView {
            objectName: "signIn"
            auth: App.auth
            termsUrl: App.termsUrl
            privacyUrl: App.privacyPolicyUrl
            onOpenUrlRequested: (url) => App.openExternalUrl(url)
            // The frameless window moves by its background here.
            DragHandler {
                target: null
                onActiveChanged: if (active) window.startSystemMove()
            }
        }
    }

    Component {
        id: sidebarScreen
        SidebarView {
            id: sidebar
            objectName: "sidebar"
            store: App.store
            sections: App.sections
            searchResults: App.searchResults
            monitorState: App.monitor ? App.monitor.stateName : "offline"
            hasOpenTables: App.events ? App.events.hasOpenTables : false
            updateAvailable: App.updateController.updateAvailable
            pendingVersion: App.updateController.pendingVersion
            onRestartClientRequested: App.restartClient()
            launchError: App.monitor ? App.monitor.launchError : ""
            onClientSettingsRequested: { window.settingsShowClient = true; showSettings = true }
            onUpdateRequested: App.updateController.checkForUpdates()
            onMenuRequested: appMenu.popup()
            onClearInactiveRequested: (variant, mode) => App.clearInactiveSeatings(variant, mode)
            onCardMoveRequested: (dragged, target) => App.store.moveTableCard(dragged, target)
            onShowSettingsChanged: if (showSettings) settingsSheet.open()

            Component.onCompleted: App.startReader()
            // The session is kept while it cannot be refreshed; this says so.
            Rectangle {
                objectName: "sessionNotice"
                visible: App.auth !== null && App.auth.sessionNotice !== ""
                z: 10
                anchors.bottom: parent.bottom
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottomMargin: 8
                width: sessionNoticeText.implicitWidth + 16
                height: sessionNoticeText.implicitHeight + 8
                radius: 4
                color: Theme.surface
                Text {
                    id: sessionNoticeText
                    anchors.centerIn: parent
                    text: App.auth ? App.auth.sessionNotice : ""
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    color: Theme.grey
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            // The open settings belong to this screen: signing out there
            // shows the sign-in screen, not the settings above it.
            Component.onDestruction: settingsSheet.close()
            Connections {
                target: App.events
                function onRowObserved(rowId, tableKey) { sidebar.openObservedRow(rowId, tableKey) }
                function onTableFocused(tableID) { sidebar.focusTable(tableID) }
                function onTablesSynced() { sidebar.easeTableChanges() }
            }
            Connections {
                target: settingsSheet
                function onClosed() { sidebar.showSettings = false }
            }
        }
    }

    // The sheets own the keyboard while they show: each takes the focus,
    // gives it to its first control, and keeps Tab inside; nothing behind
    // a sheet sees a key or a click.
    function focusFirstControl(sheet) {
        const first = sheet.contentItem ? sheet.contentItem.nextItemInFocusChain(true) : null
        if (first)
            first.forceActiveFocus(Qt.TabFocusReason)
    }

    // The settings panel, made anew at each opening so its sections start
    // fresh; as wide as the window, less a margin, so that long texts (an
    // account's e-mail) are shown whole.
    Popup {
        id: settingsSheet
        objectName: "settingsSheet"
        modal: true
        focus: true
        onOpened: window.focusFirstControl(settingsSheet)
        anchors.centerIn: parent
        padding: 0
        width: Math.max(0, parent.width - 16)
        height: Math.min(520, parent.height)
        closePolicy: Popup.CloseOnEscape
        background: Rectangle {
            color: Theme.surface
            radius: 10
            Accessible.role: Accessible.Dialog
            Accessible.name: "Settings"
        }
        T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }
        contentItem: Loader {
            active: settingsSheet.visible
            focus: true
            sourceComponent: SettingsView {
                objectName: "settingsView"
                radius: 10
                store: App.store
                windowBehavior: App.windowBehavior
                saveChooser: saveDialog
                signedIn: App.auth ? App.auth.signedIn : false
                accountEmail: App.auth ? App.auth.email : ""
                onSignOutRequested: if (App.auth) App.auth.requestSignOut()
                clientCommandLine: App.clientCommandLine
                defaultClientCommandLine: App.defaultClientCommandLine
                clientCommandFromEnvironment: App.clientCommandFromEnvironment
                onClientCommandEdited: line => App.clientCommandLine = line
                Component.onCompleted: if (window.settingsShowClient) { window.settingsShowClient = false; Qt.callLater(showClientSection) }
                onCloseRequested: settingsSheet.close()
            }
        }
    }
    FileDialogChooser { id: saveDialog; window: window }
    WindowGeometry { window: window }

    Popup {
        id: welcomeSheet
        objectName: "welcomeSheet"
        modal: true
        focus: true
        onOpened: window.focusFirstControl(welcomeSheet)
        closePolicy: Popup.NoAutoClose
        visible: App.showWelcome
        anchors.centerIn: parent
        padding: 0
        width: Math.min(340, parent.width)
        background: Rectangle { color: Theme.background; radius: 10; border.color: Theme.white(0.08) }
        WelcomeView {
            objectName: "welcomeView"
            Accessible.role: Accessible.Dialog
            Accessible.name: "Welcome to Tarnwick"
            width: welcomeSheet.width
            onDismissed: App.dismissWelcome()
        }
    }

    Popup {
        id: consentSheet
        objectName: "consentSheet"
        modal: true
        focus: true
        onOpened: window.focusFirstControl(consentSheet)
        closePolicy: Popup.NoAutoClose
        visible: App.showConsent && !App.showWelcome
        anchors.centerIn: parent
        padding: 0
        width: Math.min(340, parent.width)
        background: Rectangle { color: Theme.background; radius: 10; border.color: Theme.white(0.08) }
        ConsentView {
            objectName: "consentView"
            Accessible.role: Accessible.Dialog
            Accessible.name: "Help improve Tarnwick"
            width: consentSheet.width
            privacyPolicyUrl: App.privacyPolicyUrl
            onContinued: App.continueConsent()
        }
    }

    // The next opening of the settings shows the client command.
    property bool settingsShowClient: false

    // The window's menu: the header's right-click, Shift+F10 or the menu key.
    function openSettings() {
        if (rootLoader.item && rootLoader.item.showSettings !== undefined)
            rootLoader.item.showSettings = true
        else
            settingsSheet.open()
    }
    function checkForUpdates() { App.updateController.checkForUpdates() }
    AppMenu {
        id: appMenu
        canCheckForUpdates: App.updateController.checkingEnabled
        onSettingsRequested: window.openSettings()
        onCheckForUpdatesRequested: window.checkForUpdates()
        onQuitRequested: Qt.quit()
    }
    Shortcut { sequences: ["Shift+F10", "Menu"]; onActivated: appMenu.popup(8, 30) }
    // One sequence: on Linux the platform's Quit key is this same Ctrl+Q,
    // and a key bound twice is ambiguous and never fires (on macOS "Ctrl"
    // is Command).
    Shortcut { sequence: "Ctrl+Q"; onActivated: Qt.quit() }
    Shortcut { sequence: "Ctrl+,"; onActivated: window.openSettings() }
    // macOS: the same commands in the menu bar.
    function installPlatformMenu() {
        if (Qt.platform.os !== "osx")
            return
        const bar = Qt.createComponent("qrc:/Tarnwick/ui/common/PlatformAppMenu.qml").createObject(window, { window: window, canCheckForUpdates: App.updateController.checkingEnabled })
        if (!bar)
            return
        bar.settingsRequested.connect(window.openSettings)
        bar.checkForUpdatesRequested.connect(window.checkForUpdates)
        bar.quitRequested.connect(Qt.quit)
    }

    UpdateDialog {
        id: updateDialog
        checkState: App.updateController.checkStateName
        version: App.updateController.pendingVersion
        currentVersion: App.updateController.currentVersion
        failureReason: App.updateController.failureReason
        onInstallRequested: App.updateController.installUpdate()
        onRetryRequested: App.updateController.checkForUpdates()
        onDismissed: App.updateController.dismissDialog()
    }

    // Resizing at the edges of the frameless window.
    WindowDragArea { objectName: "leftEdge"; edges: Qt.LeftEdge; width: 4; anchors { left: parent.left; top: parent.top; bottom: parent.bottom } }
    WindowDragArea { objectName: "rightEdge"; edges: Qt.RightEdge; width: 4; anchors { right: parent.right; top: parent.top; bottom: parent.bottom } }
    WindowDragArea { objectName: "bottomEdge"; edges: Qt.BottomEdge; height: 4; anchors { left: parent.left; right: parent.right; bottom: parent.bottom } }
    WindowDragArea { objectName: "topEdge"; edges: Qt.TopEdge; height: 4; anchors { left: parent.left; right: parent.right; top: parent.top } }
    WindowDragArea {
        objectName: "bottomRightCorner"
        edges: Qt.BottomEdge | Qt.RightEdge
        width: 8
        height: 8
        anchors { right: parent.right; bottom: parent.bottom }
    }
    WindowDragArea { objectName: "bottomLeftCorner"; edges: Qt.BottomEdge | Qt.LeftEdge; width: 8; height: 8; anchors { left: parent.left; bottom: parent.bottom } }
    WindowDragArea { objectName: "topLeftCorner"; edges: Qt.TopEdge | Qt.LeftEdge; width: 8; height: 8; anchors { left: parent.left; top: parent.top } }
    WindowDragArea { objectName: "topRightCorner"; edges: Qt.TopEdge | Qt.RightEdge; width: 8; height: 8; anchors { right: parent.right; top: parent.top } }
}
