import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarnwick

// The settings panel: a fixed header with the close button, and the
// sections below it, scrolling. Every control writes through when it
// changes; closing saves nothing. Made anew each time the panel opens, so
// the sections' own state starts fresh.
Rectangle {
    id: view
    property PlayerStore store
    property WindowBehaviorController windowBehavior
    property SaveLocationChooser saveChooser
    property bool signedIn: false
    property string accountEmail
    // The poker client's command line as set (empty: the default).
    property string clientCommandLine
    property string defaultClientCommandLine
    property bool clientCommandFromEnvironment: false
    // Milliseconds before a running export shows its progress.
    property alias exportProgressDelay: exporter.progressDelay
    readonly property alias scrollArea: flick

    // The close button or Escape.
    signal closeRequested()
    signal signOutRequested()
    signal clientCommandEdited(string commandLine)

    // Scrolls to the client command and puts the cursor in it.
    function showClientSection() {
        flick.contentY = Math.max(0, Math.min(clientSection.y + sections.y - 8, flick.contentHeight - flick.height))
        clientSection.focusField()
    }

    color: Theme.surface
    implicitWidth: 270
    implicitHeight: 520
    clip: true

    CatalogEditor { id: catalogEditor; objectName: "catalogEditor"; store: view.store }
    ExportController { id: exporter; objectName: "exporter"; store: view.store; chooser: view.saveChooser }

    Shortcut {
        sequences: [StandardKey.Cancel]
        enabled: view.visible
        onActivated: view.closeRequested()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 14
            Layout.bottomMargin: 10
            Text {
                Layout.fillWidth: true
                text: "settings"
                textFormat: Text.PlainText
                font.pixelSize: 15
                font.bold: true
                font.italic: true
                color: "white"
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            AbstractButton {
                id: closeButton
                objectName: "closeButton"
                implicitWidth: 22
                implicitHeight: 22
                focusPolicy: Qt.NoFocus
                text: "close"
                Accessible.name: text
                Accessible.role: Accessible.Button
                Accessible.onPressAction: closeButton.clicked()
                contentItem: SymbolIcon {
                    symbol: "xmark"
                    size: 11
                    font.weight: Font.DemiBold
                    color: Theme.greyAt(0.8)
                }
                background: Item {}
                onClicked: view.closeRequested()
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.white(0.06)
        }

        Flickable {
            id: flick
            objectName: "settingsScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: sections.implicitHeight + 32
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
                objectName: "settingsScrollBar"
                policy: flick.contentHeight > flick.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
                width: 6
            }

            ColumnLayout {
                id: sections
                x: 16
                y: 16
                width: flick.width - 32
                spacing: 22

                WindowSection {
                    objectName: "windowSection"
                    Layout.fillWidth: true
                    behavior: view.windowBehavior
                }
                PlayerTypesSection {
                    objectName: "playerTypesSection"
                    Layout.fillWidth: true
                    store: view.store
                    editor: catalogEditor
                }
                PhraseTagsSection {
                    objectName: "phraseTagsSection"
                    Layout.fillWidth: true
                    store: view.store
                    editor: catalogEditor
                }
                FlagsSection {
                    objectName: "flagsSection"
                    Layout.fillWidth: true
                    store: view.store
                }
                DataSection {
                    objectName: "dataSection"
                    Layout.fillWidth: true
                    exporter: exporter
                }
                ClientSection {
                    id: clientSection
                    objectName: "clientSection"
                    Layout.fillWidth: true
                    commandLine: view.clientCommandLine
                    defaultCommandLine: view.defaultClientCommandLine
                    fromEnvironment: view.clientCommandFromEnvironment
                    onEdited: line => view.clientCommandEdited(line)
                }
                AccountSection {
                    objectName: "accountSection"
                    Layout.fillWidth: true
                    signedIn: view.signedIn
                    email: view.accountEmail
                    onSignOutRequested: view.signOutRequested()
                }
                PrivacySection {
                    objectName: "privacySection"
                    Layout.fillWidth: true
                }
                AboutSection {
                    objectName: "aboutSection"
                    Layout.fillWidth: true
                }
            }
        }
    }
}
