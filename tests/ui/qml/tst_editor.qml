import QtQuick
import QtTest
import Tarnwick
import TarnwickTest
import "../../../src/ui/sidebar/RowRules.js" as Rules

Item {
    id: root
    width: 360
    height: 700

    ViewStore { id: viewStore }
    Component { id: editorComponent; PlayerDetailView { store: viewStore.store; width: 360 } }
    // A table's rows, as the sidebar lists them.
    Component {
        id: rowsComponent
        ListView {
            property string expandedRowID
            width: 360
            height: 600
            delegate: PlayerRow {
                required property string rowId
                required isActive
                width: ListView.view.width
                isRing: true
                store: viewStore.store
                isExpanded: ListView.view.expandedRowID === rowId
            }
        }
    }
    Component {
        id: flowComponent
        TagFlow {
            spacing: 4
            Repeater {
                model: 5
                Rectangle { implicitWidth: 50; implicitHeight: 20 }
            }
        }
    }

    TestCase {
        name: "PlayerDetailView"
        when: windowShown

        function init() { Recorder.reset(); viewStore.reset() }

        // The editor of a new record, as its row at a ring table (or, with
        // isRing false, elsewhere) opens it.
        function open(values, isRing) {
            const id = viewStore.addPlayer(values).playerID
            const record = viewStore.record(id)
            const view = createTemporaryObject(editorComponent, root, {
                playerID: id, name: record.name, isRing: isRing !== false, hasStats: record.hasStats,
                vpip: record.vpip, pfr: record.pfr, hands: record.hands })
            waitForRendering(view)
            return view
        }

        function test_statTilesAndHandsFormat_data() {
            return [
                { tag: "999", hands: 999, text: "999" },
                { tag: "1000", hands: 1000, text: "1.0k" },
                { tag: "1234", hands: 1234, text: "1.2k" },
                { tag: "15360", hands: 15360, text: "15.4k" },
            ]
        }
        function test_statTilesAndHandsFormat(data) {
            const view = open({ name: "A", vpip: 23.9, pfr: 9.99, hands: data.hands })
            verify(findChild(view, "statTiles").visible)
            compare(findChild(findChild(view, "vpipTile"), "value").text, "23%")
            compare(findChild(findChild(view, "pfrTile"), "value").text, "9%")
            compare(findChild(findChild(view, "handsTile"), "value").text, data.text)
        }

        function test_noTilesAtATournament() {
            const view = open({ name: "A", vpip: 20, pfr: 10, hands: 10 }, false)
            verify(!findChild(view, "statTiles").visible)
        }

        function test_tagFlowWraps() {
            // Three 50-point chips with 4 points between fit in 158; the
            // fourth starts a new line.
            const flow = createTemporaryObject(flowComponent, root, { width: 158 })
            waitForRendering(flow)
            compare(flow.implicitHeight, 20 + 4 + 20)
            const layout = Rules.flowLayout([{width: 50, height: 20}, {width: 50, height: 20}, {width: 50, height: 20},
                                             {width: 50, height: 20}, {width: 50, height: 20}], 158, 4)
            compare(layout.positions[2], { x: 108, y: 0 })
            compare(layout.positions[3], { x: 0, y: 24 })
            // A chip wider than the line still gets a line of its own.
            const wide = Rules.flowLayout([{width: 200, height: 10}, {width: 30, height: 12}], 100, 4)
            compare(wide.positions[1], { x: 0, y: 14 })
            compare(wide.height, 26)
        }

        // Legacy type tags turn into emoji types first; other legacy tags stay.
        function test_toggleTypeOnLegacyTags() {
            const view = open({ name: "A", legacyTags: ["fish", "aggro", "passive"] })
            compare(view.editor.villainTypes, ["🐟"])
            mouseClick(findChild(view, "typeChip_🦈"))
            const record = viewStore.record(view.editor.playerID)
            compare(record.storedVillainTypes, ["🐟", "🦈"])
            compare(record.legacyTags, ["aggro", "passive"])
            compare(Recorder.events()[0].name, "VillainType.Toggled")
            compare(Recorder.events()[0].parameters, { action: "added" })
            mouseClick(findChild(view, "typeChip_🐟"))
            compare(viewStore.record(view.editor.playerID).storedVillainTypes, ["🦈"])
            compare(Recorder.events()[1].parameters, { action: "removed" })
        }

        // A tag absent from the catalog has no chip and survives every save.
        function test_tagOutsideTheCatalogStays() {
            const view = open({ name: "A", phraseTags: ["custom"] })
            compare(findChild(view, "tagChip_custom"), null)
            mouseClick(findChild(view, "tagChip_aggro"))
            compare(viewStore.record(view.editor.playerID).phraseTags, ["custom", "aggro"])
            compare(Recorder.events()[0].name, "Tag.Toggled")
            compare(Recorder.events()[0].parameters, { action: "added" })
        }

        function test_flagPickerOffersEnabledColoursInOrder() {
            const view = open({ name: "A" })
            const picker = findChild(view, "flagPicker")
            let names = []
            for (let i = 0; i < picker.children.length; ++i)
                if (picker.children[i].objectName.startsWith("flag_")) names.push(picker.children[i].objectName)
            compare(names, ["flag_red", "flag_green", "flag_blue"])

            mouseClick(findChild(view, "flag_blue"))
            compare(viewStore.record(view.editor.playerID).flag, "blue")
            mouseClick(findChild(view, "flag_blue"))
            compare(viewStore.record(view.editor.playerID).flag, "")
            compare(Recorder.events().map(e => e.parameters.color), ["blue", "cleared"])
        }

        // The note's wait is the editor's noteDelay: long while typing (so
        // the keystrokes always fall inside it), then short to let it end.
        function test_threeQuickKeystrokesSaveOnce() {
            const view = open({ name: "A" })
            view.editor.noteDelay = 3600000
            const note = findChild(view, "noteEdit")
            note.forceActiveFocus()
            keyClick("a"); keyClick("b"); keyClick("c")
            compare(viewStore.storeCount, 0)
            verify(view.editor.notePending)
            view.editor.noteDelay = 10
            tryCompare(viewStore, "storeCount", 1, 2000)
            verify(!view.editor.notePending)
            wait(50)
            compare(viewStore.storeCount, 1)
            compare(viewStore.record(view.editor.playerID).note, "abc")
            compare(Recorder.eventNames(), ["Note.Edited"])
        }

        function test_closingInsideTheWaitSavesAtOnce() {
            const view = open({ name: "A" })
            view.editor.noteDelay = 3600000
            const spy = createTemporaryObject(spyComponent, root, { target: view, signalName: "closeRequested" })
            findChild(view, "noteEdit").forceActiveFocus()
            keyClick("x")
            mouseClick(findChild(view, "editorHeader"), 16, 16)
            compare(viewStore.storeCount, 1)
            compare(spy.count, 1)
            compare(viewStore.record(view.editor.playerID).note, "x")
            verify(!view.editor.notePending)
        }

        function test_clearingTheNoteSavesWithoutEvent() {
            const view = open({ name: "A", note: "old read" })
            findChild(view, "noteEdit").text = ""
            tryCompare(viewStore, "storeCount", 1, 2000)
            compare(viewStore.record(view.editor.playerID).note, "")
            compare(Recorder.eventNames(), [])
        }

        // An import arriving while the editor is open is never rolled back.
        function test_typingSurvivesAnImportIntoTheSamePlayer() {
            const view = open({ name: "A", vpip: 10, pfr: 5, hands: 100, seatings: [{ tableID: "100" }] })
            view.editor.noteDelay = 10
            const id = view.editor.playerID
            findChild(view, "noteEdit").forceActiveFocus()
            keyClick("n")
            viewStore.importStats(id, 40, 30, 500, "T2")
            tryCompare(viewStore, "storeCount", 1, 2000)
            let record = viewStore.record(id)
            compare(record.note, "n")
            compare(record.vpip, 40)
            compare(record.seatingCount, 2)
            mouseClick(findChild(view, "flag_red"))
            record = viewStore.record(id)
            compare(record.flag, "red")
            compare(record.hands, 500)
            compare(record.note, "n")
        }

        // Another observation opens another row: the editor disappears and
        // commits what was typed at once.
        function test_editorDisappearingCommitsAtOnce() {
            const added = viewStore.addPlayer({ name: "A", seatings: [{ tableID: "100" }] })
            const list = createTemporaryObject(rowsComponent, root, {
                model: viewStore.rowsOf(added.tableKeys[0]), expandedRowID: added.rowIds[0] })
            waitForRendering(list)
            const row = list.itemAtIndex(0)
            verify(row.isExpanded)
            row.editor.editor.noteDelay = 3600000
            findChild(row.editor, "noteEdit").forceActiveFocus()
            keyClick("q")
            compare(viewStore.storeCount, 0)
            list.expandedRowID = ""
            compare(viewStore.storeCount, 1)
            compare(viewStore.record(added.playerID).note, "q")
        }

        // Tab leaves the note and Shift+Tab comes back, storing no tab;
        // Escape leaves the note, and a second Escape closes the editor.
        function test_noteKeys() {
            const view = open({ name: "A", note: "slow", phraseTags: ["aggro"] })
            const spy = createTemporaryObject(spyComponent, root, { target: view, signalName: "closeRequested" })
            view.editor.noteDelay = 10
            const note = findChild(view, "noteEdit")
            note.forceActiveFocus()
            note.cursorPosition = note.length
            keyClick("s")
            keyClick(Qt.Key_Tab)
            verify(!note.activeFocus)
            const next = view.Window.activeFocusItem
            verify(next !== null && next !== note)
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
            verify(note.activeFocus)
            compare(note.text, "slows")
            tryCompare(view.editor, "notePending", false)
            compare(viewStore.record(view.editor.playerID).note, "slows")

            keyClick(Qt.Key_Escape)
            verify(!note.activeFocus)
            compare(spy.count, 0)
            keyClick("x")
            compare(note.text, "slows")
            keyClick(Qt.Key_Escape)
            compare(spy.count, 1)
        }

        // The note box fits the stored note between its least and greatest
        // height, however the editor was made.
        function test_noteBoxFitsTheNote_data() {
            return [
                { tag: "empty", note: "", lines: 0 },
                { tag: "three lines", note: "one\ntwo\nthree", lines: 3 },
                { tag: "four lines", note: "one\ntwo\nthree\nfour", lines: 4 },
                { tag: "twenty lines", note: "x\n".repeat(19) + "x", lines: 20 },
            ]
        }
        function test_noteBoxFitsTheNote(data) {
            const view = open({ name: "A", note: data.note })
            const note = findChild(view, "noteEdit")
            const box = findChild(view, "noteBox")
            compare(note.lineCount, Math.max(1, data.lines))
            const needed = note.contentHeight + note.topPadding + note.bottomPadding
            tryVerify(() => box.height >= Math.min(needed, box.maximumHeight) - 0.5, 1000,
                      "box " + box.height + " for " + needed)
            verify(box.height >= box.minimumHeight)
            verify(box.height <= box.maximumHeight)
        }
    }
    Component { id: spyComponent; SignalSpy {} }
}
