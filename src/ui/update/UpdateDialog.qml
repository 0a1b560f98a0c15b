import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Tarnwick

// The small dialog of a check the user asked for: checking, up to date, an
// update with its install action, or the reason the check failed. It opens
// when checkState leaves "idle" and reports every way of closing it.
Popup {
    id: dialog
    // "idle" (closed), "checking", "upToDate", "updateAvailable" or "failed".
    property string checkState: "idle"
    property string version          // the update's display version
    property string currentVersion   // this program's version
    property string failureReason

    signal installRequested()
    signal retryRequested()
    signal dismissed()

    objectName: "updateDialog"
    modal: true
    padding: 16
    width: Math.min(300, parent ? parent.width - 24 : 300)
    anchors.centerIn: parent
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    background: Rectangle { color: Theme.surface; radius: 10; border.color: Theme.white(0.08) }

    // The dialog owns the keyboard while it shows: its buttons take focus,
    // Return presses the default one and Escape closes it.
    focus: true
    // What Return presses: the action the state offers, none while checking.
    readonly property Item defaultButton: checkState === "updateAvailable" ? installButton
                                        : checkState === "upToDate" || checkState === "failed" ? okButton : null
    function focusButton() {
        if (!opened)
            return
        const button = defaultButton ? defaultButton : checkState === "checking" ? cancelButton : null
        if (button)
            button.forceActiveFocus(Qt.TabFocusReason)
    }

    onCheckStateChanged: {
        checkState === "idle" ? close() : open()
        // The focused button may have gone with the state; the new one
        // shows once the bindings have followed it.
        Qt.callLater(focusButton)
    }
    Component.onCompleted: if (checkState !== "idle") open()
    onOpened: focusButton()
    onClosed: if (checkState !== "idle") dismissed()

    function sentence(text) { return text.length > 0 ? text.charAt(0).toUpperCase() + text.slice(1) + "." : "" }

    contentItem: ColumnLayout {
        spacing: 10
        Shortcut {
            sequences: ["Return", "Enter"]
            enabled: dialog.opened && dialog.defaultButton !== null
            onActivated: dialog.defaultButton.clicked()
        }
        Accessible.role: Accessible.Dialog
        Accessible.name: title.text
        RowLayout {
            spacing: 8
            Spinner {
                objectName: "updateSpinner"
                visible: dialog.checkState === "checking"
                running: visible
                implicitWidth: 16
                implicitHeight: 16
            }
            SymbolIcon {
                visible: dialog.checkState !== "checking"
                symbol: dialog.checkState === "failed" ? "exclamationmark.triangle.fill"
                      : dialog.checkState === "updateAvailable" ? "arrow.down.circle.fill" : "checkmark.circle.fill"
                size: 16
                color: dialog.checkState === "failed" ? Theme.yellow
                     : dialog.checkState === "updateAvailable" ? Qt.rgba(0.13, 0.69, 0.36, 1) : Theme.accent
            }
            Text {
                id: title
                objectName: "updateTitle"
                Layout.fillWidth: true
                text: {
                    switch (dialog.checkState) {
                    case "checking": return "Checking for Updates\u2026"
                    case "upToDate": return "You\u2019re up to date"
                    case "updateAvailable": return "Update available"
                    case "failed": return "Update check failed"
                    }
                    return "Check for Updates"
                }
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: "white"
            }
        }
        Text {
            objectName: "updateMessage"
            Layout.fillWidth: true
            visible: text.length > 0
            text: {
                switch (dialog.checkState) {
                case "upToDate":
                    return "Tarnwick " + dialog.currentVersion + " is the newest version."
                case "updateAvailable":
                    return "Tarnwick " + dialog.version + " is available. You have " + dialog.currentVersion + "."
                case "failed":
                    return dialog.sentence(dialog.failureReason)
                }
                return ""
            }
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 11
            color: Theme.white(0.75)
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8
            DialogButton {
                id: cancelButton
                objectName: "updateCancelButton"
                visible: dialog.checkState === "checking"
                label: "Cancel"
                onClicked: dialog.dismissed()
            }
            DialogButton {
                objectName: "updateLaterButton"
                visible: dialog.checkState === "updateAvailable"
                label: "Later"
                onClicked: dialog.dismissed()
            }
            DialogButton {
                objectName: "updateRetryButton"
                visible: dialog.checkState === "failed"
                label: "Try Again"
                onClicked: dialog.retryRequested()
            }
            ProminentButton {
                id: installButton
                objectName: "updateInstallButton"
                visible: dialog.checkState === "updateAvailable"
                label: "Install"
                Accessible.role: Accessible.Button
                Accessible.name: "Install"
                Accessible.onPressAction: clicked()
                onClicked: dialog.installRequested()
            }
            ProminentButton {
                id: okButton
                objectName: "updateOkButton"
                visible: dialog.checkState === "upToDate" || dialog.checkState === "failed"
                label: "OK"
                Accessible.role: Accessible.Button
                Accessible.name: "OK"
                Accessible.onPressAction: clicked()
                onClicked: dialog.dismissed()
            }
        }
    }

    component DialogButton: Button {
        id: plain
        property string label
        focusPolicy: Qt.StrongFocus
        topPadding: 8
        bottomPadding: 8
        Accessible.role: Accessible.Button
        Accessible.name: label
        Accessible.onPressAction: clicked()
        contentItem: Text {
            text: plain.label
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: "white"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: 6
            color: plain.down ? Theme.white(0.16) : Theme.white(0.08)
            FocusRing { shown: plain.visualFocus; radius: 8 }
        }
    }
}
