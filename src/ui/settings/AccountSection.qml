import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarnwick

// The signed-in account and its sign-out button; "not signed in" without a
// session. Signing in happens on the sign-in screen, not here.
ColumnLayout {
    id: section
    property bool signedIn: false
    property string email
    signal signOutRequested()

    spacing: 6
    SectionHeader { title: "Account" }
    SettingsCard {
        Layout.fillWidth: true
        horizontalPadding: 10
        verticalPadding: 10
        spacing: 8
        SettingsText {
            objectName: "notSignedIn"
            visible: !section.signedIn
            text: "not signed in"
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: Theme.captionGrey
        }
        RowLayout {
            visible: section.signedIn
            Layout.fillWidth: true
            spacing: 8
            SymbolIcon {
                symbol: "person.crop.circle"
                size: 12
                color: Theme.white(0.7)
            }
            SettingsText {
                objectName: "accountEmail"
                Layout.fillWidth: true
                text: section.email.length > 0 ? section.email : "—"
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                maximumLineCount: 1
                font.pixelSize: 11
                color: Theme.white(0.9)
            }
            AbstractButton {
                id: signOut
                objectName: "signOutButton"
                focusPolicy: Qt.NoFocus
                padding: 0
                leftPadding: 10
                rightPadding: 10
                topPadding: 4
                bottomPadding: 4
                text: "sign out"
                Accessible.name: text
                Accessible.role: Accessible.Button
                Accessible.onPressAction: signOut.clicked()
                contentItem: Text {
                    text: signOut.text
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    color: Theme.withAlpha(Theme.red, 0.7)
                }
                background: Rectangle { radius: 4; color: Theme.withAlpha(Theme.red, 0.1) }
                onClicked: section.signOutRequested()
            }
        }
    }
}
