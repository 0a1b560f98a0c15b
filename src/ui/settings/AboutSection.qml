import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarnwick

// The program's name and version, and a way to write to support.
ColumnLayout {
    id: section
    property string version: AboutInfo.version
    property url reportIssueUrl: AboutInfo.reportIssueUrl

    spacing: 6
    SectionHeader { title: "About" }
    SettingsCard {
        Layout.fillWidth: true
        horizontalPadding: 10
        verticalPadding: 10
        spacing: 8
        RowLayout {
            spacing: 6
            SettingsText {
                text: "tarnwick"
                textFormat: Text.PlainText
                font.pixelSize: 12
                font.bold: true
                font.italic: true
                color: "white"
            }
            SettingsText {
                objectName: "versionText"
                text: "v" + (section.version.length > 0 ? section.version : "?")
                textFormat: Text.PlainText
                font.family: Theme.monospaceFamily
                font.pixelSize: 11
                color: Theme.captionGrey
            }
        }
        AbstractButton {
            id: reportIssue
            objectName: "reportIssueLink"
            visible: section.reportIssueUrl.toString().length > 0
            focusPolicy: Qt.NoFocus
            padding: 0
            text: "report issue"
            hoverEnabled: true
            Accessible.name: text
            Accessible.role: Accessible.Link
            Accessible.onPressAction: reportIssue.clicked()
            contentItem: RowLayout {
                spacing: 6
                SymbolIcon { symbol: "envelope"; size: 10; color: Theme.link }
                Text {
                    text: reportIssue.text
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    font.underline: reportIssue.hovered
                    color: Theme.link
                }
            }
            background: Item {}
            HoverHandler { cursorShape: Qt.PointingHandCursor }
            onClicked: Qt.openUrlExternally(section.reportIssueUrl)
        }
    }
}
