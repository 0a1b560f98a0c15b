import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarnwick

// The export button and the line under it: the hint, the progress of a
// long export, then the result of the last one.
ColumnLayout {
    id: section
    property ExportController exporter

    spacing: 6
    SectionHeader { title: "Data" }
    AbstractButton {
        id: exportButton
        objectName: "exportButton"
        Layout.fillWidth: true
        focusPolicy: Qt.NoFocus
        enabled: section.exporter !== null && !section.exporter.exporting
        leftPadding: 10
        rightPadding: 10
        topPadding: 8
        bottomPadding: 8
        text: "export data"
        Accessible.name: text
        Accessible.role: Accessible.Button
        Accessible.onPressAction: if (exportButton.enabled) exportButton.clicked()
        contentItem: RowLayout {
            spacing: 8
            opacity: exportButton.enabled ? 1 : 0.5
            SymbolIcon { symbol: "square.and.arrow.up"; size: 11; color: Theme.white(0.85) }
            Text {
                Layout.fillWidth: true
                text: exportButton.text
                textFormat: Text.PlainText
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: Theme.white(0.85)
            }
        }
        background: Rectangle { radius: 6; color: Theme.background }
        onClicked: section.exporter.exportData()
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        visible: section.exporter !== null && section.exporter.showsProgress
        ProgressBar {
            id: progress
            objectName: "exportProgress"
            Layout.fillWidth: true
            Layout.topMargin: 2
            from: 0
            to: section.exporter && section.exporter.progressTotal > 0 ? section.exporter.progressTotal : 1
            value: section.exporter ? section.exporter.progressDone : 0
            indeterminate: !section.exporter || section.exporter.progressTotal === 0
            Accessible.name: "export progress"
            background: Rectangle { implicitHeight: 3; radius: 1.5; color: Theme.white(0.08) }
            contentItem: Item {
                implicitHeight: 3
                Rectangle {
                    width: progress.indeterminate ? parent.width : progress.visualPosition * parent.width
                    height: parent.height
                    radius: 1.5
                    color: Theme.withAlpha(Theme.accent, progress.indeterminate ? 0.4 : 0.85)
                }
            }
        }
    }
    Text {
        objectName: "exportMessage"
        Layout.fillWidth: true
        topPadding: 2
        text: {
            if (!section.exporter)
                return ""
            if (section.exporter.showsProgress)
                return section.exporter.progressTotal > 0
                        ? "exporting " + section.exporter.progressDone + " of " + section.exporter.progressTotal + " players…"
                        : "exporting…"
            return section.exporter.message.length > 0 ? section.exporter.message
                                                      : "writes a JSON snapshot of all players, notes, phrase tags, and flags"
        }
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 9
        color: Theme.captionGrey
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
