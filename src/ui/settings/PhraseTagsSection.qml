import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarnwick

// The phrase tags: one row per tag (drag by its handle onto another row to
// move it there, rename, delete), the add row, and the notes. From the
// keyboard a row's handle takes focus: Alt+Up and Alt+Down move the tag,
// F2 renames it, Delete removes it. Removing a tag that players carry asks
// first, with their number; a removal can be undone while the panel is
// open. A refused tag stays in its field with the reason beside it.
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

    // Why the catalog refuses this text as a new tag (exceptIndex < 0) or as
    // the new name of the tag at exceptIndex; empty when nothing is typed.
    // From the limits the panel shows; the catalog's own reason, where it
    // gives one, can take this function's place.
    function refusalFor(text, exceptIndex) {
        const tag = text.trim().replace(/\s+/g, " ")
        if (tag.length === 0)
            return ""
        if (exceptIndex < 0 && section.full)
            return "tag limit reached (" + section.limit + ") \u2014 delete a tag first"
        if ([...tag].length > section.lengthLimit)
            return "too long \u2014 at most " + section.lengthLimit + " characters"
        for (let i = 0; i < section.tags.length; ++i)
            if (i !== exceptIndex && section.tags[i].toLowerCase() === tag.toLowerCase())
                return "\u201c" + section.tags[i] + "\u201d is already a tag"
        return "not a valid tag"
    }
    // The refusal of the last commit, shown under the add row until the
    // text changes.
    property string refusal: ""

    function commit() {
        const text = tagField.text
        if (text.trim().length === 0)
            return
        if (section.editor && section.editor.commitTag(text)) {
            tagField.text = ""
            section.refusal = ""
            // The catalog moved on: the last removal is not put back.
            section.undoTag = ""
        } else {
            section.refusal = section.refusalFor(text, -1)
        }
    }

    // Removal: the tag asked about, and the number of players carrying it
    // (-1 while counting).
    property string pendingRemoval: ""
    property int pendingRemovalCount: -1
    // The last removal, while it can be undone.
    property string undoTag: ""
    property int undoCount: 0
    // The row being renamed, and why its new name was refused.
    property int renamingIndex: -1
    property string renameRefusal: ""

    function askToRemove(index) {
        if (!section.store || index < 0 || index >= section.tags.length)
            return
        section.renamingIndex = -1
        section.pendingRemoval = section.tags[index]
        section.pendingRemovalCount = -1
        // Answered by phraseTagUseCounted, at once in a small store.
        section.store.countPhraseTagUse(section.pendingRemoval)
    }
    function confirmRemoval() {
        const tag = section.pendingRemoval
        const index = section.tags.indexOf(tag)
        section.pendingRemoval = ""
        if (index < 0 || !section.store)
            return
        const tags = section.tags
        section.focusTag = index + 1 < tags.length ? tags[index + 1] : index > 0 ? tags[index - 1] : ""
        section.undoCount = Math.max(0, section.pendingRemovalCount)
        section.store.removePhraseTag(index)
        section.undoTag = tag
    }
    function cancelRemoval() {
        const tag = section.pendingRemoval
        section.pendingRemoval = ""
        section.focusTag = tag
        // The rows are not made again: give the handle its focus back here.
        const row = tagRepeater.itemAt(section.tags.indexOf(tag))
        if (row) row.focusHandle()
    }
    function undoRemoval() {
        if (section.store && section.store.undoPhraseTagRemoval())
            section.focusTag = section.undoTag
        section.undoTag = ""
    }
    function startRename(index) {
        section.pendingRemoval = ""
        section.renameRefusal = ""
        section.renamingIndex = index
    }
    function commitRename(index, text) {
        if (!section.store)
            return
        if (text.trim().replace(/\s+/g, " ") === section.tags[index]) {
            section.renamingIndex = -1
            return
        }
        if (section.store.renamePhraseTag(index, text)) {
            section.renamingIndex = -1
            section.renameRefusal = ""
            section.undoTag = ""
            section.focusTag = section.tags[index]
        } else {
            section.renameRefusal = section.refusalFor(text, index)
        }
    }
    function cancelRename() {
        const index = section.renamingIndex
        section.renamingIndex = -1
        section.renameRefusal = ""
        const row = tagRepeater.itemAt(index)
        if (row) row.focusHandle()
    }
    Connections {
        target: section.store
        function onPhraseTagUseCounted(tag, count) {
            if (tag !== section.pendingRemoval)
                return
            section.pendingRemovalCount = count
            // A tag no player carries goes at once (and can still be undone).
            if (count === 0)
                section.confirmRemoval()
        }
    }

    spacing: 6
    SectionHeader { title: "Tags" }

    ColumnLayout {
        objectName: "tagRows"
        Layout.fillWidth: true
        spacing: 4
        Repeater {
            id: tagRepeater
            model: section.tags
            delegate: Rectangle {
                id: tagRow
                required property string modelData
                required property int index
                readonly property bool renaming: section.renamingIndex === index
                function focusHandle() { handle.forceActiveFocus() }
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
                        Accessible.description: "Alt+Up or Alt+Down moves the tag, F2 renames it, Delete removes it"
                        Keys.onPressed: event => {
                            const step = event.key === Qt.Key_Up ? -1 : event.key === Qt.Key_Down ? 1 : 0
                            if (step !== 0 && (event.modifiers & Qt.AltModifier) && section.editor) {
                                if (section.editor.movePhraseTagBy(tagRow.modelData, step))
                                    section.focusTag = tagRow.modelData
                                event.accepted = true
                            } else if ((event.key === Qt.Key_Delete || event.key === Qt.Key_Backspace) && section.store) {
                                section.askToRemove(tagRow.index)
                                event.accepted = true
                            } else if (event.key === Qt.Key_F2) {
                                section.startRename(tagRow.index)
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
                        objectName: "tagText"
                        visible: !tagRow.renaming
                        Layout.fillWidth: true
                        text: tagRow.modelData
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: 11
                        color: Theme.white(0.9)
                        TapHandler {
                            onDoubleTapped: section.startRename(tagRow.index)
                        }
                    }
                    // The tag's new name: Return keeps it, Escape leaves it.
                    TextField {
                        id: renameField
                        objectName: "renameField"
                        visible: tagRow.renaming
                        Layout.fillWidth: true
                        font.pixelSize: 11
                        color: "white"
                        padding: 0
                        background: Rectangle { color: "transparent"; border.width: 1; border.color: Theme.white(0.25); radius: 3 }
                        leftPadding: 3
                        selectByMouse: true
                        Accessible.name: "rename " + tagRow.modelData
                        Accessible.role: Accessible.EditableText
                        onVisibleChanged: if (visible) { text = tagRow.modelData; selectAll(); Qt.callLater(renameField.forceActiveFocus) }
                        onTextChanged: section.renameRefusal = ""
                        onAccepted: section.commitRename(tagRow.index, text)
                        // Escape leaves the rename, not the panel.
                        Keys.onShortcutOverride: event => event.accepted = (event.key === Qt.Key_Escape)
                        Keys.onEscapePressed: event => { section.cancelRename(); event.accepted = true }
                    }
                    AbstractButton {
                        id: renameTag
                        objectName: "renameButton"
                        visible: !tagRow.renaming
                        implicitWidth: 18
                        implicitHeight: 18
                        focusPolicy: Qt.NoFocus
                        text: "rename"
                        Accessible.name: text + " " + tagRow.modelData
                        Accessible.role: Accessible.Button
                        Accessible.onPressAction: renameTag.clicked()
                        contentItem: SymbolIcon {
                            symbol: "pencil"
                            size: 10
                            color: Theme.captionGrey
                        }
                        background: Item {}
                        onClicked: section.startRename(tagRow.index)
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
                        visible: !tagRow.renaming
                        contentItem: SymbolIcon {
                            symbol: "trash"
                            size: 9
                            color: Theme.withAlpha(Theme.red, 0.55)
                        }
                        background: Item {}
                        onClicked: section.askToRemove(tagRow.index)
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

    SettingsText {
        objectName: "renameRefusal"
        visible: section.renameRefusal.length > 0
        Layout.fillWidth: true
        text: section.renameRefusal
        wrapMode: Text.Wrap
        font.pixelSize: 10
        color: Theme.orange
        Accessible.role: Accessible.AlertMessage
    }

    // Asks before a tag that players carry goes from all of them.
    SettingsCard {
        objectName: "removeConfirm"
        visible: section.pendingRemoval.length > 0 && section.pendingRemovalCount > 0
        Layout.fillWidth: true
        horizontalPadding: 8
        verticalPadding: 6
        spacing: 6
        border.width: 1
        border.color: Theme.withAlpha(Theme.red, 0.4)
        onVisibleChanged: if (visible) confirmRemove.forceActiveFocus()
        SettingsText {
            objectName: "removeConfirmText"
            Layout.fillWidth: true
            text: "remove \u201c" + section.pendingRemoval + "\u201d from "
                  + section.pendingRemovalCount + (section.pendingRemovalCount === 1 ? " player?" : " players?")
            wrapMode: Text.Wrap
            font.pixelSize: 11
            color: Theme.white(0.9)
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 6
            PanelButton {
                objectName: "cancelRemoveButton"
                text: "cancel"
                onClicked: section.cancelRemoval()
            }
            PanelButton {
                id: confirmRemove
                objectName: "confirmRemoveButton"
                text: "remove"
                destructive: true
                onClicked: section.confirmRemoval()
            }
        }
        Keys.onEscapePressed: event => { section.cancelRemoval(); event.accepted = true }
    }

    // The last removal, undoable while the panel is open.
    SettingsCard {
        objectName: "undoBar"
        visible: section.undoTag.length > 0
        Layout.fillWidth: true
        horizontalPadding: 8
        verticalPadding: 5
        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            SettingsText {
                objectName: "undoText"
                Layout.fillWidth: true
                text: "removed \u201c" + section.undoTag + "\u201d"
                      + (section.undoCount > 0 ? " from " + section.undoCount + (section.undoCount === 1 ? " player" : " players") : "")
                wrapMode: Text.Wrap
                font.pixelSize: 10
                color: Theme.captionGrey
            }
            PanelButton {
                objectName: "undoButton"
                text: "undo"
                onClicked: section.undoRemoval()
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
                placeholderText: section.full ? "tag limit reached" : "add tag"
                placeholderTextColor: Theme.captionGrey
                font.pixelSize: 11
                color: "white"
                padding: 0
                background: null
                selectByMouse: true
                Accessible.name: "add tag"
                Accessible.role: Accessible.EditableText
                Accessible.description: section.refusal
                onAccepted: section.commit()
                onTextChanged: section.refusal = ""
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

    // Why the typed tag was refused, beside the field.
    SettingsText {
        objectName: "tagRefusal"
        visible: section.refusal.length > 0
        Layout.fillWidth: true
        text: section.refusal
        wrapMode: Text.Wrap
        font.pixelSize: 10
        color: Theme.orange
        Accessible.role: Accessible.AlertMessage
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
            color: Theme.captionGrey
        }
        SettingsText {
            Layout.fillWidth: true
            text: "the pencil (or F2) renames a tag \u00b7 renaming keeps it on every player"
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 9
            color: Theme.captionGrey
        }
    }
}
