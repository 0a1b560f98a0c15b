import QtQuick
import QtTest
import Tarnwick

// The update dialog's four states and the window menu's commands.
Item {
    id: root
    width: 360
    height: 700

    Component { id: dialogComponent; UpdateDialog { currentVersion: "1.0.0" } }
    Component { id: menuComponent; AppMenu {} }
    Component { id: spyComponent; SignalSpy {} }
    Component { id: fieldComponent; TextInput { width: 100; height: 20 } }

    TestCase {
        name: "UpdateDialog"
        when: windowShown

        function openDialog(state, extra) {
            const properties = Object.assign({ checkState: state }, extra || {})
            const dialog = createTemporaryObject(dialogComponent, root, properties)
            tryCompare(dialog, "opened", true)
            return dialog
        }
        function shownButtons(dialog) {
            return ["updateCancelButton", "updateLaterButton", "updateRetryButton", "updateInstallButton", "updateOkButton"]
                .filter(name => findChild(dialog.contentItem, name).visible)
        }

        function test_states_data() {
            return [
                { tag: "checking", state: "checking", title: "Checking for Updates\u2026", message: "",
                  buttons: ["updateCancelButton"], spinner: true },
                { tag: "up to date", state: "upToDate", title: "You\u2019re up to date",
                  message: "Tarnwick 1.0.0 is the newest version.", buttons: ["updateOkButton"], spinner: false },
                { tag: "update available", state: "updateAvailable", version: "2.0", title: "Update available",
                  message: "Tarnwick 2.0 is available. You have 1.0.0.", buttons: ["updateLaterButton", "updateInstallButton"], spinner: false },
                { tag: "failed", state: "failed", reason: "could not reach the update server: Connection refused",
                  title: "Update check failed", message: "Could not reach the update server: Connection refused.",
                  buttons: ["updateRetryButton", "updateOkButton"], spinner: false },
            ]
        }
        function test_states(data) {
            const dialog = openDialog(data.state, { version: data.version || "", failureReason: data.reason || "" })
            compare(findChild(dialog.contentItem, "updateTitle").text, data.title)
            compare(findChild(dialog.contentItem, "updateMessage").text, data.message)
            compare(findChild(dialog.contentItem, "updateSpinner").visible, data.spinner)
            compare(shownButtons(dialog), data.buttons)
            compare(dialog.contentItem.Accessible.name, data.title)
            compare(dialog.contentItem.Accessible.role, Accessible.Dialog)
            for (const name of data.buttons) {
                const button = findChild(dialog.contentItem, name)
                verify(button.Accessible.name.length > 0, name)
                compare(button.Accessible.role, Accessible.Button)
            }
        }

        function test_actions_data() {
            return [
                { tag: "install", state: "updateAvailable", button: "updateInstallButton", signal: "installRequested" },
                { tag: "later", state: "updateAvailable", button: "updateLaterButton", signal: "dismissed" },
                { tag: "cancel", state: "checking", button: "updateCancelButton", signal: "dismissed" },
                { tag: "ok", state: "upToDate", button: "updateOkButton", signal: "dismissed" },
                { tag: "try again", state: "failed", button: "updateRetryButton", signal: "retryRequested" },
            ]
        }
        function test_actions(data) {
            const dialog = openDialog(data.state)
            const spy = createTemporaryObject(spyComponent, root, { target: dialog, signalName: data.signal })
            mouseClick(findChild(dialog.contentItem, data.button))
            compare(spy.count, 1)
        }

        // The dialog owns the keyboard: the focus is on its default button,
        // which Return presses, and moves to the new one when the state
        // changes; nothing outside the dialog sees a key.
        function test_keyboard_data() {
            return [
                { tag: "install", state: "updateAvailable", focused: "updateInstallButton", signal: "installRequested" },
                { tag: "ok", state: "upToDate", focused: "updateOkButton", signal: "dismissed" },
                { tag: "ok after a failure", state: "failed", focused: "updateOkButton", signal: "dismissed" },
                { tag: "ok after checking", state: "checking", then: "upToDate", focused: "updateOkButton", signal: "dismissed" },
            ]
        }
        function test_keyboard(data) {
            const behind = createTemporaryObject(fieldComponent, root)
            behind.forceActiveFocus()
            const dialog = openDialog(data.state)
            if (data.then) {
                tryVerify(() => findChild(dialog.contentItem, "updateCancelButton").activeFocus)
                dialog.checkState = data.then
            }
            const button = findChild(dialog.contentItem, data.focused)
            tryVerify(() => button.activeFocus)
            verify(findChild(button, "focusRing").visible)
            const spy = createTemporaryObject(spyComponent, root, { target: dialog, signalName: data.signal })
            keyClick("a")
            keyClick(Qt.Key_Return)
            compare(spy.count, 1)
            compare(behind.text, "")
        }

        // Escape closes it as a dismissal; going idle closes it quietly.
        function test_closing() {
            const dialog = openDialog("upToDate")
            const spy = createTemporaryObject(spyComponent, root, { target: dialog, signalName: "dismissed" })
            dialog.forceActiveFocus()
            keyClick(Qt.Key_Escape)
            tryCompare(dialog, "visible", false)
            compare(spy.count, 1)

            dialog.checkState = "checking"
            tryCompare(dialog, "opened", true)
            dialog.checkState = "idle"
            tryCompare(dialog, "visible", false)
            compare(spy.count, 1)
        }
    }

    TestCase {
        name: "AppMenu"
        when: windowShown

        function test_commands_data() {
            return [
                { tag: "settings", item: "settingsItem", name: "Settings\u2026", signal: "settingsRequested" },
                { tag: "check for updates", item: "checkForUpdatesItem", name: "Check for Updates\u2026", signal: "checkForUpdatesRequested" },
                { tag: "quit", item: "quitItem", name: "Quit", signal: "quitRequested" },
            ]
        }
        function test_commands(data) {
            const menu = createTemporaryObject(menuComponent, root)
            menu.popup(20, 20)
            tryCompare(menu, "opened", true)
            const item = findChild(menu.contentItem, data.item)
            compare(item.text, data.name)
            compare(item.Accessible.name, data.name)
            compare(item.Accessible.role, Accessible.MenuItem)
            const spy = createTemporaryObject(spyComponent, root, { target: menu, signalName: data.signal })
            mouseClick(item)
            compare(spy.count, 1)
            tryCompare(menu, "visible", false)
        }

        // A build without an update feed leaves the command out: the
        // keyboard goes from Settings straight to Quit.
        function test_noCheckWithoutAFeed() {
            const menu = createTemporaryObject(menuComponent, root, { canCheckForUpdates: false })
            const quit = createTemporaryObject(spyComponent, root, { target: menu, signalName: "quitRequested" })
            const check = createTemporaryObject(spyComponent, root, { target: menu, signalName: "checkForUpdatesRequested" })
            menu.popup(20, 20)
            tryCompare(menu, "opened", true)
            const item = findChild(menu.contentItem, "checkForUpdatesItem")
            verify(!item.visible)
            compare(item.implicitHeight, 0)
            menu.forceActiveFocus()
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Return)
            compare(check.count, 0)
            compare(quit.count, 1)
        }

        // The keyboard reaches every command.
        function test_keyboard() {
            const menu = createTemporaryObject(menuComponent, root)
            const spy = createTemporaryObject(spyComponent, root, { target: menu, signalName: "settingsRequested" })
            menu.popup(20, 20)
            tryCompare(menu, "opened", true)
            menu.forceActiveFocus()
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Return)
            compare(spy.count, 1)
        }
    }
}
