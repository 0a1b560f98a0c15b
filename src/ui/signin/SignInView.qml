import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Tarnwick

// The screen shown in place of the sidebar while no session is known:
// Sign in with Apple, or a sign-in link by e-mail, the last error and the
// legal footer. The account does the work; this view only shows its state.
Rectangle {
    id: view

    // The account manager; its state drives the screen.
    property AuthManager auth
    property url termsUrl
    property url privacyUrl
    // A web page the user asked to open (the shell opens it in the browser).
    signal openUrlRequested(url url)

    // View state, fresh each time the screen is made.
    property string email: ""
    property bool magicLinkSent: false
    property string sentAddress: ""

    readonly property bool busy: auth !== null && auth.isAuthenticating
    readonly property bool emailValid: SignInRules.isValidEmail(email)
    readonly property string errorText: auth !== null ? auth.lastError : ""

    function submitEmail() {
        if (!emailValid || busy || auth === null)
            return
        auth.submitMagicLink(email)
    }
    function signInWithApple() {
        if (!busy && auth !== null)
            auth.startAppleSignIn()
    }
    function tryDifferentEmail() {
        magicLinkSent = false
        email = ""
        emailField.forceActiveFocus()
    }

    color: Theme.background

    Connections {
        target: view.auth
        function onMagicLinkSent(address) {
            view.sentAddress = address
            view.magicLinkSent = true
            // The field has gone: the keyboard goes to what replaces it.
            differentEmailButton.forceActiveFocus()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The two flexible spaces share what is left equally.
        Item { Layout.fillHeight: true; Layout.minimumHeight: 24; Layout.preferredHeight: 24 }

        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 28
            spacing: 12
            Image {
                objectName: "logo"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredHeight: 38
                Layout.preferredWidth: 38 * 138 / 32
                source: "qrc:/Tarnwick/TarnwickLogo.svg"
                sourceSize.height: 76
                fillMode: Image.PreserveAspectFit
                smooth: true
                mipmap: true
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: "Sign in to continue"
                textFormat: Text.PlainText
                font.pixelSize: 13
                font.weight: Font.Medium
                color: Theme.grey
            }
        }

        ColumnLayout {
            objectName: "form"
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: true
            Layout.maximumWidth: 320
            Layout.leftMargin: 28
            Layout.rightMargin: 28
            spacing: 14

            Button {
                id: appleButton
                objectName: "appleButton"
                Layout.fillWidth: true
                Layout.preferredHeight: 36
                enabled: !view.busy
                opacity: view.busy ? 0.5 : 1
                focusPolicy: Qt.StrongFocus
                Accessible.role: Accessible.Button
                Accessible.name: "Sign in with Apple"
                Accessible.onPressAction: view.signInWithApple()
                onClicked: view.signInWithApple()
                contentItem: Text {
                    text: "Sign in with Apple"
                    textFormat: Text.PlainText
                    font.pixelSize: 14
                    font.weight: Font.Medium
                    color: "white"
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    radius: 6
                    color: appleButton.down ? "#1c1c1e" : "black"
                    border.color: appleButton.activeFocus ? Theme.accent : Theme.white(0.15)
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Rectangle { Layout.fillWidth: true; height: 1; color: Theme.greyAt(0.25) }
                Text {
                    text: "OR"
                    textFormat: Text.PlainText
                    font.pixelSize: 9
                    font.weight: Font.DemiBold
                    font.family: Theme.monospaceFamily
                    color: Theme.captionGrey
                }
                Rectangle { Layout.fillWidth: true; height: 1; color: Theme.greyAt(0.25) }
            }

            ColumnLayout {
                objectName: "emailForm"
                visible: !view.magicLinkSent
                Layout.fillWidth: true
                spacing: 8

                TextField {
                    id: emailField
                    objectName: "emailField"
                    // Typing goes to the address from the start.
                    focus: true
                    Layout.fillWidth: true
                    text: view.email
                    onTextEdited: view.email = text
                    onAccepted: view.submitEmail()
                    placeholderText: "you@example.com"
                    placeholderTextColor: Theme.captionGrey
                    font.pixelSize: 12
                    color: "white"
                    inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                    selectByMouse: true
                    Accessible.role: Accessible.EditableText
                    Accessible.name: "email"
                    background: Rectangle {
                        radius: 6
                        color: Theme.surface
                        border.color: emailField.activeFocus ? Theme.accent : Theme.white(0.12)
                    }
                }

                ProminentButton {
                    id: submitButton
                    objectName: "submitButton"
                    Layout.fillWidth: true
                    label: view.busy ? "Sending…" : "Continue with email"
                    enabled: view.emailValid && !view.busy
                    opacity: enabled ? 1 : 0.5
                    Accessible.role: Accessible.Button
                    Accessible.name: label
                    Accessible.onPressAction: view.submitEmail()
                    onClicked: view.submitEmail()
                    contentItem: RowLayout {
                        spacing: 6
                        Item { Layout.fillWidth: true }
                        Spinner {
                            objectName: "sendingSpinner"
                            visible: view.busy
                            running: visible
                            color: "white"
                            Layout.preferredWidth: 12
                            Layout.preferredHeight: 12
                        }
                        Text {
                            text: submitButton.label
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                            color: "white"
                        }
                        Item { Layout.fillWidth: true }
                    }
                }
            }

            ColumnLayout {
                objectName: "sentState"
                visible: view.magicLinkSent
                Layout.fillWidth: true
                Layout.topMargin: 12
                Layout.bottomMargin: 12
                spacing: 6

                SymbolIcon {
                    Layout.alignment: Qt.AlignHCenter
                    symbol: "checkmark.circle.fill"
                    size: 22
                    color: Theme.green
                }
                Text {
                    Layout.alignment: Qt.AlignHCenter
                    text: "Check your email"
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: "white"
                }
                Text {
                    objectName: "sentMessage"
                    Layout.fillWidth: true
                    text: "We sent a sign-in link to %1".arg(view.sentAddress)
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: 11
                    color: Theme.grey
                }
                Button {
                    id: differentEmailButton
                    objectName: "differentEmailButton"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 4
                    flat: true
                    focusPolicy: Qt.StrongFocus
                    Accessible.role: Accessible.Button
                    Accessible.name: "Try a different email"
                    Accessible.onPressAction: view.tryDifferentEmail()
                    onClicked: view.tryDifferentEmail()
                    contentItem: Text {
                        text: "Try a different email"
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        font.underline: differentEmailButton.activeFocus
                        color: Theme.accent
                    }
                    background: Item {}
                }
            }
        }

        // The error line keeps its height when empty, so nothing jumps.
        Item {
            objectName: "errorLine"
            Layout.fillWidth: true
            Layout.topMargin: 14
            Layout.preferredHeight: view.errorText === "" ? 18 : Math.max(18, errorRow.implicitHeight)
            RowLayout {
                id: errorRow
                visible: view.errorText !== ""
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: 28
                anchors.rightMargin: 28
                spacing: 6
                Item { Layout.fillWidth: true }
                SymbolIcon {
                    Layout.alignment: Qt.AlignTop
                    symbol: "exclamationmark.triangle.fill"
                    size: 11
                    color: Theme.orange
                }
                Text {
                    objectName: "errorText"
                    Layout.maximumWidth: errorRow.width - 24
                    text: view.errorText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: 11
                    color: Theme.orange
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }
                Item { Layout.fillWidth: true }
            }
        }

        // The browser sign-in page, when the browser could not be opened.
        ColumnLayout {
            objectName: "linkToCopy"
            visible: view.errorText !== "" && view.auth !== null && view.auth.linkToCopy !== ""
            Layout.fillWidth: true
            Layout.leftMargin: 28
            Layout.rightMargin: 28
            Layout.topMargin: 6
            spacing: 4
            TextEdit {
                id: linkText
                objectName: "linkText"
                Layout.fillWidth: true
                text: view.auth !== null ? view.auth.linkToCopy : ""
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.WrapAnywhere
                font.pixelSize: 10
                color: Theme.grey
                Accessible.role: Accessible.EditableText
                Accessible.name: "sign-in link"
            }
            Button {
                objectName: "copyLinkButton"
                Layout.alignment: Qt.AlignHCenter
                flat: true
                Accessible.role: Accessible.Button
                Accessible.name: "Copy link"
                onClicked: { linkText.selectAll(); linkText.copy(); linkText.deselect() }
                contentItem: Text {
                    text: "Copy link"
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: Theme.accent
                }
                background: Item {}
            }
        }

        Item { Layout.fillHeight: true; Layout.preferredHeight: 24 }

        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 22
            spacing: 4
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: "By signing in, you agree to our"
                textFormat: Text.PlainText
                font.pixelSize: 9
                color: Theme.captionGrey
            }
            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 6
                FooterLink {
                    objectName: "termsLink"
                    label: "Terms"
                    url: view.termsUrl
                    onActivated: view.openUrlRequested(view.termsUrl)
                }
                Text {
                    visible: view.termsUrl.toString() !== "" && view.privacyUrl.toString() !== ""
                    text: "·"
                    textFormat: Text.PlainText
                    font.pixelSize: 9
                    color: Theme.captionGrey
                }
                FooterLink {
                    objectName: "privacyLink"
                    label: "Privacy"
                    url: view.privacyUrl
                    onActivated: view.openUrlRequested(view.privacyUrl)
                }
            }
        }
    }
}
