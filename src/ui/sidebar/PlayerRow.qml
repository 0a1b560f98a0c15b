import QtQuick
import QtQuick.Layouts
import Tarnwick
import "RowRules.js" as Rules

// One opponent: a compact card, or the editor when expanded. A delegate of
// the store's row and search models: the record's values are the models'
// roles of the same names. Where the row stands (a ring table, an active
// seating) its list says.
Item {
    id: row
    required property string playerID
    required property string name
    required property string note
    required property string colorIndicator
    required property var villainTypes
    required property var phraseTags
    required property bool hasStats
    required property real vpip
    required property real pfr
    required property int hands
    // A new opponent read once: kept in memory until a second reading or
    // an edit confirms it, and gone at the next start until then.
    required property bool isWaiting
    readonly property string waitingText: "seen once \u2014 open again or add a note to keep"
    // Statistics are shown for ring tables only.
    property bool isRing: false
    // An inactive seating (or a record with none) is dimmed.
    property bool isActive: true
    property bool isExpanded: false
    property PlayerStore store: null
    // The last measured content width; -1 until the first measurement.
    property real measuredRowWidth: -1

    signal tapped()
    signal closeRequested()

    readonly property var types: villainTypes || []
    readonly property var tags: phraseTags || []
    readonly property string notePreview: Rules.notePreview(note)
    readonly property color dotColor: colorIndicator.length > 0 ? Theme.flagColor(colorIndicator)
                                    : notePreview.length > 0 ? Theme.noteDot : Theme.greyAt(0.3)
    readonly property string statsMode: Rules.statsMode(isRing, hasStats, measuredRowWidth)
    readonly property real statsColumnWidth: Rules.statsColumnWidth(statsMode)
    readonly property bool showsTypeEmoji: types.length > 0 && types[0].length > 0
    // A flag set by the user stays visible beside the type's emoji.
    readonly property bool showsFlagBesideType: showsTypeEmoji && colorIndicator.length > 0
    readonly property alias editor: editorLoader.item

    // Whether opening and closing the editor eases the row's height; the
    // editor of a just-read opponent opens at full height at once.
    property bool animatesExpansion: true
    // 0 shows the card's height, 1 the editor's; eased between on a change.
    property real openness: 0
    // The height the editor had, kept while the row shrinks back to its card.
    property real closingEditorHeight: 0
    readonly property real cardHeight: card.implicitHeight + 4
    readonly property real editorHeight: isExpanded ? editorLoader.implicitHeight : closingEditorHeight

    // The editor commits what was typed before it goes, whatever closed it.
    onIsExpandedChanged: {
        if (!isExpanded && editorLoader.item) {
            closingEditorHeight = editorLoader.implicitHeight
            editorLoader.item.editor.commitNow()
        }
        editorLoader.active = isExpanded
        opennessAnimation.stop()
        if (animatesExpansion) {
            opennessAnimation.to = isExpanded ? 1 : 0
            opennessAnimation.start()
        } else {
            openness = isExpanded ? 1 : 0
        }
    }
    Component.onCompleted: {
        editorLoader.active = isExpanded
        // A row made already open shows its editor at once.
        opennessAnimation.stop()
        openness = isExpanded ? 1 : 0
    }
    NumberAnimation {
        id: opennessAnimation
        target: row
        property: "openness"
        duration: 150
        easing.type: Easing.InOutQuad
    }

    implicitHeight: cardHeight + (editorHeight - cardHeight) * openness
    // Only while the height eases: the editor must not spill over the rows below.
    clip: openness > 0 && openness < 1

    // The compact card.
    Rectangle {
        id: card
        objectName: "card"
        visible: !row.isExpanded
        // Only the collapsed card is dimmed; an open editor never is.
        opacity: row.isActive ? 1.0 : 0.4
        x: 8
        y: 2
        width: row.width - 16
        implicitHeight: content.implicitHeight + 18
        height: implicitHeight
        radius: 4
        color: Theme.white(0.02)
        clip: true

        ColumnLayout {
            id: content
            objectName: "rowContent"
            x: 10
            y: 9
            width: card.width - 20
            spacing: row.tags.length > 0 ? 4 : 0
            onWidthChanged: if (width > 0) row.measuredRowWidth = width

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Item {
                    objectName: "indicator"
                    Layout.preferredWidth: row.showsFlagBesideType ? 28 : 18
                    Layout.preferredHeight: 18
                    Text {
                        objectName: "typeEmoji"
                        x: (18 - width) / 2
                        anchors.verticalCenter: parent.verticalCenter
                        visible: row.showsTypeEmoji
                        text: row.showsTypeEmoji ? row.types[0] : ""
                        textFormat: Text.PlainText
                        font.family: Theme.emojiFamily
                        font.pixelSize: 13
                    }
                    // The flag's colour beside the emoji.
                    Rectangle {
                        objectName: "flagBesideType"
                        x: 20
                        anchors.verticalCenter: parent.verticalCenter
                        visible: row.showsFlagBesideType
                        width: 8
                        height: 8
                        radius: 4
                        color: row.showsFlagBesideType ? Theme.flagColor(row.colorIndicator) : "transparent"
                    }
                    Rectangle {
                        id: dot
                        objectName: "dot"
                        x: 5
                        anchors.verticalCenter: parent.verticalCenter
                        visible: !row.showsTypeEmoji
                        width: 8
                        height: 8
                        radius: 4
                        color: row.dotColor
                        property string tooltip: row.notePreview
                        readonly property var noteToolTip: noteTip.item
                        // The note's preview, in a popup above the row, so that
                        // no box around the dot clips it.
                        MouseArea {
                            id: dotHover
                            anchors.fill: parent
                            anchors.margins: -5
                            hoverEnabled: dot.tooltip.length > 0
                            acceptedButtons: Qt.NoButton
                        }
                        // Made only while hovered: a row is a list delegate.
                        Loader {
                            id: noteTip
                            active: dotHover.containsMouse && dot.tooltip.length > 0
                            sourceComponent: ToolTipText {
                                visible: true
                                text: dot.tooltip
                            }
                        }
                    }
                }
                Text {
                    objectName: "nameText"
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    // The waiting marker follows the name.
                    Layout.maximumWidth: implicitWidth
                    text: row.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: "white"
                }
                // Not saved yet: a hollow clock, explained on hover.
                SymbolIcon {
                    id: waitingMarker
                    objectName: "waitingMarker"
                    visible: row.isWaiting
                    symbol: "clock"
                    size: 11
                    color: Theme.captionGrey
                    property string tooltip: row.waitingText
                    readonly property var toolTipItem: waitingTip.item
                    Accessible.role: Accessible.StaticText
                    Accessible.name: tooltip
                    MouseArea {
                        id: waitingHover
                        anchors.fill: parent
                        anchors.margins: -4
                        hoverEnabled: row.isWaiting
                        acceptedButtons: Qt.NoButton
                    }
                    Loader {
                        id: waitingTip
                        active: waitingHover.containsMouse
                        sourceComponent: ToolTipText {
                            visible: true
                            text: waitingMarker.tooltip
                        }
                    }
                }
                Item { Layout.minimumWidth: 4; Layout.fillWidth: true }
                Item {
                    objectName: "statsColumn"
                    visible: row.statsColumnWidth > 0 && row.hasStats
                    Layout.preferredWidth: Math.max(row.statsColumnWidth, pill.implicitWidth)
                    Layout.minimumWidth: pill.implicitWidth
                    Layout.preferredHeight: pill.implicitHeight
                    StatsPill {
                        id: pill
                        objectName: "statsPill"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        mode: row.statsMode
                        vpip: row.vpip
                        pfr: row.pfr
                    }
                }
            }
            Row {
                objectName: "tagLine"
                visible: row.tags.length > 0
                Layout.fillWidth: true
                Layout.leftMargin: (row.showsFlagBesideType ? 28 : 18) + 8
                spacing: 6
                clip: true
                Repeater {
                    model: row.tags
                    Rectangle {
                        required property string modelData
                        radius: 4
                        color: Theme.white(0.08)
                        width: Math.min(tagText.implicitWidth + 14, Math.max(0, content.width - 26))
                        height: tagText.implicitHeight + 6
                        Text {
                            id: tagText
                            objectName: "tagText"
                            x: 7
                            y: 3
                            width: parent.width - 14
                            text: modelData
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pixelSize: 10
                            font.weight: Font.Medium
                            color: Theme.white(0.75)
                        }
                    }
                }
            }
        }

        TapHandler { onTapped: row.tapped() }

        // For assistive technologies: the row is a button named by the
        // player, describing the read it shows.
        Accessible.role: Accessible.Button
        Accessible.name: row.name
        Accessible.description: [row.types.join(" "), row.colorIndicator.length > 0 ? row.colorIndicator + " flag" : "",
                                 row.isWaiting ? row.waitingText : "",
                                 row.tags.join(", "), row.notePreview].filter(t => t.length > 0).join("; ")
        Accessible.onPressAction: row.tapped()
    }

    Loader {
        id: editorLoader
        active: false
        width: row.width
        sourceComponent: PlayerDetailView {
            width: row.width
            playerID: row.playerID
            name: row.name
            isRing: row.isRing
            hasStats: row.hasStats
            vpip: row.vpip
            pfr: row.pfr
            hands: row.hands
            store: row.store
            onCloseRequested: row.closeRequested()
            opacity: 0
            Component.onCompleted: { opacity = 1; y = 0 }
            y: -8
            Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.InOutQuad } }
            Behavior on y { NumberAnimation { duration: 150; easing.type: Easing.InOutQuad } }
        }
    }
}
