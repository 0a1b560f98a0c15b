import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarnwick

// The phrase tags: one row per tag (drag by its handle onto another row to
// move it there, delete), the add row, and the notes. From the keyboard a
// row's handle takes focus: Alt+Up and Alt+Down move the tag, Delete
// removes it.
ColumnLayout {
    id: section
    property PlayerStore store
    property CatalogEditor editor
    readonly property var tags: store ? store.phraseTagCatalog : []
    readonly property int limit: editor ? editor.maxPhraseTags : 8
    readonly property int lengthLimit: editor ? editor.maxPhraseTagLength : 16
    readonly property bool full: tags.length >= limit
    property int dropHoverIndex: -1
    property alias newTag: tagField.text
    // The tag whose handle takes the focus when the rows are made again
    // after a keyboard move or delete.
    property string focusTag
    // A target the new rows did not take is dropped, so that no later
    // redraw moves the focus.
    onTagsChanged: Qt.callLater(() => section.focusTag = "")

    function commit() {
        if (section.editor && section.editor.commitTag(tagField.text))
            tagField.text = ""
    }

    spacing: 6
    SectionHeader { title: "Tags" }

    ColumnLayout {
        objectName: "tagRows"
        Layout.fillWidth: true
        spacing: 4
        Repeater {
            model: section.tags
            delegate: Rectangle {
                id: tagRow
                required property string modelData
                required property int index
                objectName: "tagRow_" + index
                Layout.fillWidth: true
                implicitHeight: rowLayout.implicitHeight + 10
                z: handleMouse.drag.active ? 2 : 0
                radius: 6
                color: section.dropHoverIndex === index ? Theme.white(0.08) : Theme.background
                border.width: handle.activeFocus ? 1 : 0
                border.color: Theme.white(0.5)

                Component.onCompleted: {
                    if (section.focusTag === modelData) {
                        section.focusTag = ""
                        handle.forceActiveFocus()
                    }
                }

                RowLayout {
                    id: rowLayout
                    anchors.fill: parent
                    anchors.leftMargin: 8
                    anchors.rightMargin: 8
                    anchors.topMargin: 5
                    anchors.bottomMargin: 5
                    spacing: 6
                    Item {
                        id: handle
                        objectName: "dragHandle"
                        implicitWidth: 22
                        implicitHeight: 22
                        activeFocusOnTab: true
                        Accessible.role: Accessible.Grip
                        Accessible.name: "reorder " + tagRow.modelData
                        Accessible.description: "Alt+Up or Alt+Down moves the tag, Delete removes it"
                        Keys.onPressed: event => {
                            const step = event.key === Qt.Key_Up ? -1 : event.key === Qt.Key_Down ? 1 : 0
                            if (step !== 0 && (event.modifiers & Qt.AltModifier) && section.editor) {
                                if (section.editor.movePhraseTagBy(tagRow.modelData, step))
                                    section.focusTag = tagRow.modelData
                                event.accepted = true
                            } else if ((event.key === Qt.Key_Delete || event.key === Qt.Key_Backspace) && section.store) {
                                const tags = section.tags
                                section.focusTag = tagRow.index + 1 < tags.length ? tags[tagRow.index + 1]
                                                 : tagRow.index > 0 ? tags[tagRow.index - 1] : ""
                                section.store.removePhraseTag(tagRow.index)
                                event.accepted = true
                            }
                        }
                        SymbolIcon {
                            anchors.centerIn: parent
                            symbol: "line.3.horizontal"
                            size: 11
                            color: Theme.greyAt(0.55)
                        }
                        MouseArea {
                            id: handleMouse
                            anchors.fill: parent
                            cursorShape: Qt.OpenHandCursor
                            drag.target: preview
                            drag.threshold: 4
                            drag.smoothed: false
                            preventStealing: true
                            onPressed: mouse => preview.Drag.hotSpot = Qt.point(mouse.x, mouse.y)
                            onReleased: {
                                if (preview.Drag.active)
                                    preview.Drag.drop()
                                preview.x = 0
                                preview.y = 0
                            }
                        }
                        // What follows the pointer while the tag is dragged.
                        Rectangle {
                            id: preview
                            property string payload: tagRow.modelData
                            visible: Drag.active
                            width: previewText.implicitWidth + 16
                            height: previewText.implicitHeight + 8
                            radius: 4
                            color: Theme.surface
                            Drag.active: handleMouse.drag.active
                            Drag.keys: ["text/plain"]
                            Drag.mimeData: ({ "text/plain": tagRow.modelData })
                            Drag.supportedActions: Qt.MoveAction
                            Text {
                                id: previewText
                                anchors.centerIn: parent
                                text: tagRow.modelData
                                textFormat: Text.PlainText
                                font.pixelSize: 11
                                color: "white"
                            }
                        }
                    }
                    SettingsText {
                        Layout.fillWidth: true
                        text: tagRow.modelData
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: 11
                        color: Theme.white(0.9)
                    }
                    AbstractButton {
                        id: deleteTag
                        objectName: "deleteButton"
                        implicitWidth: 18
                        implicitHeight: 18
                        text: "delete"
                        Accessible.name: text
                        Accessible.role: Accessible.Button
                        Accessible.onPressAction: deleteTag.clicked()
                        contentItem: SymbolIcon {
                            symbol: "trash"
                            size: 9
                            color: Theme.withAlpha(Theme.red, 0.55)
                        }
                        background: Item {}
                        onClicked: if (section.store) section.store.removePhraseTag(tagRow.index)
                    }
                }
                DropArea {
                    anchors.fill: parent
                    keys: ["text/plain"]
                    onEntered: section.dropHoverIndex = tagRow.index
                    onExited: if (section.dropHoverIndex === tagRow.index) section.dropHoverIndex = -1
                    onDropped: drop => {
                        if (section.dropHoverIndex === tagRow.index) section.dropHoverIndex = -1
                        const payload = drop.hasText ? drop.text : (drop.source && drop.source.payload !== undefined ? drop.source.payload : "")
                        drop.accepted = section.editor !== null
                                && section.editor.dropOnPhraseTag(payload.length > 0 ? [payload] : [], tagRow.index, drop.y)
                    }
                }
            }
        }
    }

    // The add row.
    SettingsCard {
        objectName: "addTagCard"
        Layout.fillWidth: true
        Layout.topMargin: 4
        horizontalPadding: 8
        verticalPadding: 6
        color: Theme.withAlpha(Theme.background, section.full ? 0.4 : 1)
        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            SymbolIcon {
                Layout.preferredWidth: 14
                symbol: "plus"
                size: 10
                color: Theme.greyAt(section.full ? 0.3 : 0.6)
            }
            TextField {
                id: tagField
                objectName: "addTagField"
                Layout.fillWidth: true
                enabled: !section.full
                placeholderText: "add tag"
                placeholderTextColor: Theme.greyAt(0.5)
                font.pixelSize: 11
                color: "white"
                padding: 0
                background: null
                selectByMouse: true
                Accessible.name: placeholderText
                Accessible.role: Accessible.EditableText
                onAccepted: section.commit()
            }
            AbstractButton {
                id: addButton
                objectName: "addTagButton"
                visible: tagField.text.length > 0 && !section.full
                focusPolicy: Qt.NoFocus
                leftPadding: 8
                rightPadding: 8
                topPadding: 3
                bottomPadding: 3
                text: "add"
                Accessible.name: text
                Accessible.role: Accessible.Button
                Accessible.onPressAction: addButton.clicked()
                contentItem: Text {
                    text: addButton.text
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                    color: Theme.white(0.75)
                }
                background: Rectangle { radius: 4; color: Theme.white(0.12) }
                onClicked: section.commit()
            }
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        Layout.topMargin: 4
        spacing: 2
        SettingsText {
            objectName: "tagCountLine"
            Layout.fillWidth: true
            text: section.full ? "tag limit reached (" + section.limit + ")"
                               : section.tags.length + " of " + section.limit + " · max " + section.lengthLimit + " chars"
            textFormat: Text.PlainText
            font.pixelSize: 9
            color: Theme.greyAt(0.5)
        }
        SettingsText {
            Layout.fillWidth: true
            text: "saved tags can't be edited — delete and recreate to change one"
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 9
            color: Theme.greyAt(0.5)
        }
    }
}
