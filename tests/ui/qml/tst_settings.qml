import QtQuick
import QtTest
import Tarnwick
import TarnwickTest

// The settings panel against a real store in a temporary folder.
Item {
    id: root
    width: 300
    height: 1500

    SettingsFixture { id: fixture }
    FixedChooser { id: chooser }

    Component {
        id: viewComponent
        SettingsView {
            width: 270
            height: 1480
            store: fixture.store
            windowBehavior: fixture.behavior
            saveChooser: chooser
            exportProgressDelay: 0
        }
    }
    Component {
        id: windowComponent
        Window { width: 200; height: 200; visible: true }
    }
    Component { id: spyComponent; SignalSpy {} }

    TestCase {
        id: testCase
        name: "Settings"
        when: windowShown

        readonly property var fourTypes: ["🐟", "🪨", "🦈", "🔥"]
        readonly property var threeTags: ["x", "y", "z"]

        function init() {
            Recorder.reset()
            chooser.answer = ""
            chooser.questions = 0
        }

        function openView(types, tags, flags, players) {
            fixture.open(types === undefined ? fourTypes : types, tags === undefined ? threeTags : tags,
                         flags === undefined ? ["red", "blue"] : flags, players === undefined ? 0 : players)
            const view = createTemporaryObject(viewComponent, root)
            waitForRendering(view)
            return view
        }
        function part(view, name) {
            const found = findChild(view, name)
            verify(found, name)
            return found
        }
        function typeTile(view, emoji) { return part(view, "typeTile_" + emoji) }
        function tagRow(view, index) { return part(view, "tagRow_" + index) }
        function text(view, name) { return part(view, name).text }
        function saved() { return fixture.savedCatalogs() }

        // --- Player Types ---------------------------------------------------

        function test_addTile_data() {
            return [
                { tag: "two emoji add the first alone", typed: "🐸🐙", field: "", types: ["🐟", "🪨", "🦈", "🔥", "🐸"] },
                { tag: "a letter is no type: the tile clears", typed: "ab", field: "", types: ["🐟", "🪨", "🦈", "🔥"] },
                { tag: "a control character is no type", typed: "\u0007", field: "", types: ["🐟", "🪨", "🦈", "🔥"] },
                { tag: "a right-to-left override is no type", typed: "\u202e🐸", field: "", types: ["🐟", "🪨", "🦈", "🔥"] },
                { tag: "a composed emoji is one character", typed: "👨‍👩‍👧🐟", field: "", types: ["🐟", "🪨", "🦈", "🔥", "👨‍👩‍👧"] },
                { tag: "spaces around are trimmed", typed: "  🐸 ", field: "", types: ["🐟", "🪨", "🦈", "🔥", "🐸"] },
                { tag: "a duplicate clears the tile", typed: "🦈", field: "", types: ["🐟", "🪨", "🦈", "🔥"] },
                { tag: "spaces only stay", typed: "   ", field: "   ", types: ["🐟", "🪨", "🦈", "🔥"] },
            ]
        }
        function test_addTile(data) {
            const view = openView()
            const field = part(view, "addTypeField")
            field.text = data.typed // as pasted
            compare(field.text, data.field)
            compare(fixture.store.playerTypeCatalog, data.types)
            compare(saved().playerTypes, data.types)
        }

        // A typed letter is no emoji: the tile clears and nothing is added.
        function test_typedLetterIsRefused() {
            const view = openView()
            const field = part(view, "addTypeField")
            field.forceActiveFocus()
            keyClick(Qt.Key_Q)
            compare(field.text, "")
            compare(fixture.store.playerTypeCatalog, fourTypes)
            compare(text(view, "typeCountLine"), "4 of 6")
        }

        // Full: typing shows the limit line; deleting a type turns it back
        // into the count.
        function test_limitLineAndItsReset() {
            const view = openView(["🐟", "🪨", "🦈", "🔥", "🐸", "🦊"])
            compare(text(view, "typeCountLine"), "6 of 6")
            part(view, "addTypeField").text = "🐙"
            compare(part(view, "addTypeField").text, "")
            compare(text(view, "typeCountLine"), "type limit reached (6)")
            compare(fixture.store.playerTypeCatalog.length, 6)

            const tile = typeTile(view, "🦈")
            mouseMove(tile, 15, 15)
            const remove = findChild(tile, "deleteButton")
            verify(remove.visible)
            compare(remove.Accessible.name, "delete")
            mouseClick(remove)
            compare(fixture.store.playerTypeCatalog, ["🐟", "🪨", "🔥", "🐸", "🦊"])
            compare(text(view, "typeCountLine"), "5 of 6")
            // Full again: the warning waits for the next refusal.
            part(view, "addTypeField").text = "🐙"
            compare(text(view, "typeCountLine"), "6 of 6")
        }

        function test_deleteShowsOnHoverOnly() {
            const view = openView()
            const fish = typeTile(view, "🐟")
            const shark = typeTile(view, "🦈")
            verify(!findChild(fish, "deleteButton").visible)
            mouseMove(fish, 15, 15)
            verify(findChild(fish, "deleteButton").visible)
            mouseMove(shark, 15, 15)
            verify(!findChild(fish, "deleteButton").visible)
            verify(findChild(shark, "deleteButton").visible)
        }

        // From the keyboard: a tile takes the focus and shows its delete
        // button; Alt+arrows move the type and the focus goes with it;
        // Delete removes it and the focus stays in the row of tiles.
        function test_typesFromTheKeyboard() {
            const view = openView()
            const fish = typeTile(view, "🐟")
            fish.forceActiveFocus()
            verify(findChild(fish, "deleteButton").visible)
            keyClick(Qt.Key_Right, Qt.AltModifier)
            wait(0) // the move follows the key
            compare(fixture.store.playerTypeCatalog, ["🪨", "🐟", "🦈", "🔥"])
            verify(typeTile(view, "🐟").activeFocus)
            keyClick(Qt.Key_Left, Qt.AltModifier)
            keyClick(Qt.Key_Left, Qt.AltModifier) // already first
            wait(0)
            compare(fixture.store.playerTypeCatalog, fourTypes)
            keyClick(Qt.Key_Right) // without Alt: nothing moves
            wait(0)
            compare(fixture.store.playerTypeCatalog, fourTypes)
            keyClick(Qt.Key_Delete)
            compare(fixture.store.playerTypeCatalog, ["🪨", "🦈", "🔥"])
            compare(saved().playerTypes, ["🪨", "🦈", "🔥"])
            verify(typeTile(view, "🪨").activeFocus)
        }

        function test_typeDrop_data() {
            return [
                { tag: "A on C", dragged: "🐟", target: "🦈", types: ["🪨", "🦈", "🐟", "🔥"] },
                { tag: "C on A", dragged: "🦈", target: "🐟", types: ["🦈", "🐟", "🪨", "🔥"] },
                { tag: "on its neighbour", dragged: "🪨", target: "🦈", types: ["🐟", "🦈", "🪨", "🔥"] },
                { tag: "on itself", dragged: "🦈", target: "🦈", types: ["🐟", "🪨", "🦈", "🔥"] },
            ]
        }
        function test_typeDrop(data) {
            const view = openView()
            const source = typeTile(view, data.dragged)
            const target = typeTile(view, data.target)
            const p = target.mapToItem(source, 15, 15)
            mouseDrag(source, 15, 15, p.x - 15, p.y - 15)
            wait(0) // the move follows the drop
            compare(fixture.store.playerTypeCatalog, data.types)
            compare(saved().playerTypes, data.types)
        }

        // --- Tags -----------------------------------------------------------

        function test_tagCommit_data() {
            return [
                { tag: "spaces collapse", typed: "  big   fish  ", field: "", tags: ["x", "y", "z", "big fish"] },
                { tag: "16 characters", typed: "abcdefghijklmnop", field: "", tags: ["x", "y", "z", "abcdefghijklmnop"] },
                { tag: "17 characters stay", typed: "abcdefghijklmnopq", field: "abcdefghijklmnopq", tags: ["x", "y", "z"] },
                { tag: "a duplicate in capitals stays", typed: "Y", field: "Y", tags: ["x", "y", "z"] },
                { tag: "spaces only stay", typed: "   ", field: "   ", tags: ["x", "y", "z"] },
                { tag: "a control character stays", typed: "a\u0007b", field: "a\u0007b", tags: ["x", "y", "z"] },
                { tag: "a right-to-left override stays", typed: "\u202eevil", field: "\u202eevil", tags: ["x", "y", "z"] },
            ]
        }
        function test_tagCommit(data) {
            const view = openView()
            const field = part(view, "addTagField")
            compare(field.Accessible.name, "add tag")
            field.forceActiveFocus()
            field.text = data.typed
            keyClick(Qt.Key_Return)
            compare(field.text, data.field)
            compare(fixture.store.phraseTagCatalog, data.tags)
        }

        function test_addButtonCommitsAndDuplicateStays() {
            const view = openView()
            const field = part(view, "addTagField")
            const add = part(view, "addTagButton")
            verify(!add.visible)
            field.text = " big   fish "
            verify(add.visible)
            mouseClick(add)
            compare(field.text, "")
            compare(fixture.store.phraseTagCatalog, ["x", "y", "z", "big fish"])
            field.text = "BIG FISH"
            mouseClick(add)
            compare(field.text, "BIG FISH")
            compare(fixture.store.phraseTagCatalog, ["x", "y", "z", "big fish"])
            compare(text(view, "tagCountLine"), "4 of 8 · max 16 chars")
        }

        function test_tagLimitDisablesTheAddRow() {
            const view = openView(undefined, ["a", "b", "c", "d", "e", "f", "g"])
            const field = part(view, "addTagField")
            verify(field.enabled)
            field.forceActiveFocus()
            field.text = "h"
            keyClick(Qt.Key_Return)
            compare(fixture.store.phraseTagCatalog.length, 8)
            verify(!field.enabled)
            field.text = "i" // pasted text cannot add a ninth
            verify(!part(view, "addTagButton").visible)
            fuzzyCompare(part(view, "addTagCard").color.a, 0.4, 0.01)
            compare(text(view, "tagCountLine"), "tag limit reached (8)")
            // Deleting one frees the row again.
            mouseClick(findChild(tagRow(view, 0), "deleteButton"))
            verify(field.enabled)
            compare(fixture.store.phraseTagCatalog, ["b", "c", "d", "e", "f", "g", "h"])
        }

        // A drop on the upper 16 points of a row lands before it, below
        // that after it.
        function test_tagDrop_data() {
            return [
                { tag: "x on lower y", dragged: 0, row: 1, y: 24, tags: ["y", "x", "z"] },
                { tag: "x on upper y", dragged: 0, row: 1, y: 6, tags: ["x", "y", "z"] },
                { tag: "z on upper x", dragged: 2, row: 0, y: 6, tags: ["z", "x", "y"] },
                { tag: "x on lower z", dragged: 0, row: 2, y: 24, tags: ["y", "z", "x"] },
                { tag: "z just above the line of y", dragged: 2, row: 1, y: 15, tags: ["x", "z", "y"] },
                { tag: "z just below the line of y", dragged: 2, row: 1, y: 18, tags: ["x", "y", "z"] },
            ]
        }
        function test_tagDrop(data) {
            const view = openView()
            verify(tagRow(view, 0).height > 24)
            const handle = findChild(tagRow(view, data.dragged), "dragHandle")
            const p = tagRow(view, data.row).mapToItem(handle, 40, data.y)
            mouseDrag(handle, 11, 11, p.x - 11, p.y - 11)
            wait(0) // the move follows the drop
            compare(fixture.store.phraseTagCatalog, data.tags)
            compare(saved().phraseTags, data.tags)
        }

        function test_tagsFromTheKeyboard() {
            const view = openView()
            const handle = findChild(tagRow(view, 0), "dragHandle")
            handle.forceActiveFocus()
            compare(handle.Accessible.name, "reorder x")
            keyClick(Qt.Key_Down, Qt.AltModifier)
            wait(0) // the move follows the key
            compare(fixture.store.phraseTagCatalog, ["y", "x", "z"])
            verify(findChild(tagRow(view, 1), "dragHandle").activeFocus)
            keyClick(Qt.Key_Down, Qt.AltModifier)
            keyClick(Qt.Key_Down, Qt.AltModifier) // already last
            wait(0)
            compare(fixture.store.phraseTagCatalog, ["y", "z", "x"])
            compare(saved().phraseTags, ["y", "z", "x"])
            keyClick(Qt.Key_Delete)
            compare(fixture.store.phraseTagCatalog, ["y", "z"])
            verify(findChild(tagRow(view, 1), "dragHandle").activeFocus)
            // Tab reaches the row's delete button, and Space presses it.
            keyClick(Qt.Key_Tab)
            verify(findChild(tagRow(view, 1), "deleteButton").activeFocus)
            keyClick(Qt.Key_Space)
            compare(fixture.store.phraseTagCatalog, ["y"])
        }

        // A move at the end of the list moves nothing and leaves no target
        // behind: the focus stays where the user goes next.
        function test_keyboardMoveAtTheEndLeavesTheFocusAlone() {
            const view = openView()
            findChild(tagRow(view, 0), "dragHandle").forceActiveFocus()
            keyClick(Qt.Key_Up, Qt.AltModifier)
            wait(0)
            compare(fixture.store.phraseTagCatalog, threeTags)
            const field = part(view, "addTagField")
            field.forceActiveFocus()
            field.text = "w"
            keyClick(Qt.Key_Return)
            compare(fixture.store.phraseTagCatalog, ["x", "y", "z", "w"])
            wait(0)
            verify(field.activeFocus)
        }

        // Two moves asked for before the first is made (keys faster than the
        // redraw) move the entry two places.
        function test_movesAskedTogetherAddUp() {
            const view = openView()
            const editor = part(view, "catalogEditor")
            verify(editor.movePhraseTagBy("x", 1))
            verify(editor.movePhraseTagBy("x", 1))
            verify(!editor.movePhraseTagBy("z", 1))
            verify(editor.movePlayerTypeBy("🔥", -1))
            verify(editor.movePlayerTypeBy("🔥", -1))
            wait(0)
            compare(fixture.store.phraseTagCatalog, ["y", "z", "x"])
            compare(fixture.store.playerTypeCatalog, ["🐟", "🔥", "🪨", "🦈"])
        }

        function test_deleteTag() {
            const view = openView()
            mouseClick(findChild(tagRow(view, 1), "deleteButton"))
            compare(fixture.store.phraseTagCatalog, ["x", "z"])
            compare(text(view, "tagCountLine"), "2 of 8 · max 16 chars")
        }

        // A tag no player carries goes at once; one that players carry asks
        // first with their number. Either can be undone.
        function test_removingATagInUseAsksAndCanBeUndone() {
            const view = openView(undefined, undefined, undefined, 3)
            fixture.tagPlayers(["y", "z"], 2)
            const confirm = part(view, "removeConfirm")
            verify(!confirm.visible)

            mouseClick(findChild(tagRow(view, 1), "deleteButton"))
            verify(confirm.visible)
            compare(text(view, "removeConfirmText"), "remove \u201cy\u201d from 2 players?")
            compare(fixture.store.phraseTagCatalog, threeTags)
            // Cancelled: nothing changes.
            mouseClick(part(view, "cancelRemoveButton"))
            verify(!confirm.visible)
            compare(fixture.store.phraseTagCatalog, threeTags)
            compare(fixture.playerTags(0), ["y", "z"])

            // Confirmed from the keyboard: Delete on the row, then Return.
            findChild(tagRow(view, 1), "dragHandle").forceActiveFocus()
            keyClick(Qt.Key_Delete)
            verify(confirm.visible)
            verify(part(view, "confirmRemoveButton").activeFocus)
            keyClick(Qt.Key_Return)
            verify(!confirm.visible)
            compare(fixture.store.phraseTagCatalog, ["x", "z"])
            compare(fixture.playerTags(0), ["z"])
            compare(fixture.playerTags(1), ["z"])
            const undo = part(view, "undoBar")
            verify(undo.visible)
            compare(text(view, "undoText"), "removed \u201cy\u201d from 2 players")

            mouseClick(part(view, "undoButton"))
            verify(!undo.visible)
            wait(50) // the rows of the old catalog go
            compare(fixture.store.phraseTagCatalog, threeTags)
            compare(saved().phraseTags, threeTags)
            compare(fixture.playerTags(0), ["y", "z"])
            compare(fixture.playerTags(1), ["y", "z"])

            // No player carries "x": it goes at once, undoable too.
            mouseClick(findChild(tagRow(view, 0), "deleteButton"))
            verify(!confirm.visible)
            compare(fixture.store.phraseTagCatalog, ["y", "z"])
            compare(text(view, "undoText"), "removed \u201cx\u201d")
        }

        // Renaming keeps the tag on every player; a refused name stays in
        // its field with the reason beside it, and Escape leaves it.
        function test_renameKeepsTheTagOnPlayers() {
            const view = openView(undefined, undefined, undefined, 2)
            fixture.tagPlayers(["x", "y"], 2)
            const renameButton = findChild(tagRow(view, 0), "renameButton")
            compare(renameButton.Accessible.name, "rename x")
            mouseClick(renameButton)
            const field = findChild(tagRow(view, 0), "renameField")
            verify(field.visible)
            tryVerify(() => field.activeFocus)
            compare(field.text, "x")
            field.text = "Z"
            keyClick(Qt.Key_Return)
            verify(field.visible)
            compare(text(view, "renameRefusal"), "\u201cz\u201d is already a tag")
            verify(part(view, "renameRefusal").visible)
            field.text = "  big   x "
            keyClick(Qt.Key_Return)
            compare(fixture.store.phraseTagCatalog, ["big x", "y", "z"])
            compare(fixture.playerTags(0), ["big x", "y"])
            compare(fixture.playerTags(1), ["big x", "y"])
            compare(saved().phraseTags, ["big x", "y", "z"])
            verify(!part(view, "renameRefusal").visible)

            // F2 from the row; Escape changes nothing, and leaves the panel open.
            wait(50) // the rows of the old catalog go
            const closed = createTemporaryObject(spyComponent, root, { target: view, signalName: "closeRequested" })
            const handle = findChild(tagRow(view, 1), "dragHandle")
            handle.forceActiveFocus()
            keyClick(Qt.Key_F2)
            const second = findChild(tagRow(view, 1), "renameField")
            tryVerify(() => second.activeFocus)
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_Escape)
            verify(!second.visible)
            compare(closed.count, 0)
            compare(fixture.store.phraseTagCatalog, ["big x", "y", "z"])
            verify(handle.activeFocus)
        }

        // A refused tag stays in the field, and a short reason says why.
        function test_refusalsSayWhy_data() {
            return [
                { tag: "too long", typed: "abcdefghijklmnopq", reason: "too long \u2014 at most 16 characters" },
                { tag: "a duplicate", typed: "Y", reason: "\u201cy\u201d is already a tag" },
            ]
        }
        function test_refusalsSayWhy(data) {
            const view = openView()
            const field = part(view, "addTagField")
            const refusal = part(view, "tagRefusal")
            field.forceActiveFocus()
            field.text = data.typed
            verify(!refusal.visible)
            keyClick(Qt.Key_Return)
            compare(field.text, data.typed)
            verify(refusal.visible)
            compare(refusal.text, data.reason)
            // Beside the field: right under its card.
            waitForRendering(view)
            const card = part(view, "addTagCard")
            const cardBottom = card.mapToItem(view, 0, card.height).y
            const refusalTop = refusal.mapToItem(view, 0, 0).y
            verify(refusalTop >= cardBottom && refusalTop - cardBottom < 12, refusalTop + " vs " + cardBottom)
            // Typing on clears it.
            keyClick(Qt.Key_Backspace)
            verify(!refusal.visible)
        }

        // A full catalog says so in the field itself.
        function test_fullCatalogSaysSoInTheField() {
            const view = openView(undefined, ["a", "b", "c", "d", "e", "f", "g", "h"])
            const field = part(view, "addTagField")
            verify(!field.enabled)
            compare(field.placeholderText, "tag limit reached")
            compare(part(view, "phraseTagsSection").refusalFor("i", -1), "tag limit reached (8) \u2014 delete a tag first")
        }

        // --- Flags ----------------------------------------------------------

        function flagSwitch(view, color) { return findChild(part(view, "flag_" + color), "switch") }

        function test_flagSwitches_data() {
            return [
                { tag: "the last colour stays on", enabled: ["red"], flips: ["red"], after: ["red"] },
                { tag: "green on, then red off", enabled: ["red"], flips: ["green", "red"], after: ["green"] },
                { tag: "two on, one off", enabled: ["blue", "red"], flips: ["blue"], after: ["red"] },
            ]
        }
        function test_flagSwitches(data) {
            const view = openView(undefined, undefined, data.enabled)
            for (const color of data.flips)
                mouseClick(flagSwitch(view, color))
            compare(fixture.store.enabledFlagColors.slice().sort(), data.after)
            compare(saved().enabledFlagColors, data.after)
            for (const color of ["red", "orange", "yellow", "green", "blue"]) {
                const on = data.after.indexOf(color) >= 0
                compare(flagSwitch(view, color).checked, on, color)
                // The name shows the state: white at 90 % on, grey at 55 % off.
                const title = findChild(flagSwitch(view, color), "switchTitle")
                const want = on ? Theme.white(0.9) : Theme.greyAt(0.55)
                verify(Math.abs(title.color.r - want.r) < 0.01 && Math.abs(title.color.g - want.g) < 0.01
                       && Math.abs(title.color.b - want.b) < 0.01 && Math.abs(title.color.a - want.a) < 0.01,
                       color + " " + title.color)
            }
        }

        // --- Data -----------------------------------------------------------

        function test_exportMessages() {
            const view = openView(undefined, undefined, undefined, 3)
            const message = part(view, "exportMessage")
            compare(message.text, "writes a JSON snapshot of all players, notes, phrase tags, and flags")

            const file = fixture.folder + "/tarnwick-backup.json"
            chooser.answer = file
            mouseClick(part(view, "exportButton"))
            compare(chooser.lastTitle, "Export Tarnwick Data")
            verify(/^tarnwick-\d{4}-\d{2}-\d{2}\.json$/.test(chooser.lastSuggestedName), chooser.lastSuggestedName)
            compare(chooser.lastFilter, "JSON (*.json)")
            tryCompare(message, "text", "exported 3 players → tarnwick-backup.json in " + fixture.folder)
            verify(fixture.fileExists(file))

            // Cancelling leaves the last message.
            chooser.answer = ""
            mouseClick(part(view, "exportButton"))
            compare(chooser.questions, 2)
            wait(0)
            compare(message.text, "exported 3 players → tarnwick-backup.json in " + fixture.folder)

            chooser.answer = fixture.folder + "/missing-folder/out.json"
            mouseClick(part(view, "exportButton"))
            tryVerify(() => message.text.startsWith("export failed: "))
            verify(message.text.length > "export failed: ".length)
        }

        function test_exportOfEmptyStore() {
            const view = openView()
            chooser.answer = fixture.folder + "/empty.json"
            mouseClick(part(view, "exportButton"))
            tryCompare(part(view, "exportMessage"), "text", "exported 0 players → empty.json in " + fixture.folder)
        }

        // An export that takes its time shows its progress, and the button
        // waits for it.
        function test_runningExportShowsProgress() {
            const view = openView(undefined, undefined, undefined, 2)
            const message = part(view, "exportMessage")
            const fifo = fixture.makeFifo("slow.json")
            verify(fifo.length > 0)
            chooser.answer = fifo
            mouseClick(part(view, "exportButton"))
            tryVerify(() => part(view, "exportProgress").visible)
            verify(!part(view, "exportButton").enabled)
            verify(message.text.startsWith("exporting"), message.text)
            mouseClick(part(view, "exportButton"))
            compare(chooser.questions, 1)
            const written = JSON.parse(fixture.readFifo(fifo)) // lets the export finish
            compare(written.players.length, 2)
            tryCompare(message, "text", "exported 2 players → slow.json in " + fixture.folder)
            verify(!part(view, "exportProgress").visible)
            verify(part(view, "exportButton").enabled)
        }

        // --- The frame ------------------------------------------------------

        function test_escapeClosesAndChangesNothing() {
            const view = openView()
            const before = saved()
            const closed = createTemporaryObject(spyComponent, root, { target: view, signalName: "closeRequested" })
            part(view, "addTagField").forceActiveFocus()
            keyClick(Qt.Key_Escape)
            compare(closed.count, 1)
            compare(saved(), before)
            verify(!Recorder.hasSetting("windowFloatOnTop"))
            verify(!Recorder.hasSetting("tarnwick.consent.crash"))
            mouseClick(part(view, "closeButton"))
            compare(closed.count, 2)
            compare(part(view, "closeButton").Accessible.name, "close")
        }

        // The switches write through the program's window behaviour to the
        // real window.
        function test_windowSwitchesReachTheWindow() {
            const view = openView()
            const w = createTemporaryObject(windowComponent, root)
            fixture.behavior.window = w
            const keepOnTop = findChild(part(view, "keepOnTopRow"), "switch")
            compare(keepOnTop.Accessible.name, "keep on top")
            verify(!keepOnTop.checked)
            mouseClick(keepOnTop)
            verify((w.flags & Qt.WindowStaysOnTopHint) !== 0)
            compare(Recorder.setting("windowFloatOnTop"), true)
            verify(keepOnTop.checked)
            mouseClick(keepOnTop)
            verify((w.flags & Qt.WindowStaysOnTopHint) === 0)
            compare(Recorder.setting("windowFloatOnTop"), false)

            const allSpaces = findChild(part(view, "allSpacesRow"), "switch")
            compare(allSpaces.Accessible.name, "show on all desktops")
            mouseClick(allSpaces)
            compare(fixture.behavior.allSpaces, true)
            compare(Recorder.setting("windowAllSpaces"), true)
            // Changed elsewhere, the switch follows.
            fixture.behavior.allSpaces = false
            verify(!allSpaces.checked)
        }

        function test_consentSwitchesWriteAtOnceAndShowOnReopening() {
            Recorder.clearSettings()
            let view = openView()
            const crash = findChild(part(view, "crashReportsRow"), "switch")
            const analytics = findChild(part(view, "analyticsRow"), "switch")
            compare([crash.Accessible.name, analytics.Accessible.name], ["crash reports", "usage analytics"])
            verify(!crash.checked && !analytics.checked)
            mouseClick(analytics)
            compare(Recorder.setting("tarnwick.consent.analytics"), true)
            verify(!Recorder.hasSetting("tarnwick.consent.crash"))
            mouseClick(crash)
            mouseClick(analytics)
            compare(Recorder.setting("tarnwick.consent.crash"), true)
            compare(Recorder.setting("tarnwick.consent.analytics"), false)
            view.destroy()
            wait(0)
            view = createTemporaryObject(viewComponent, root)
            verify(findChild(part(view, "crashReportsRow"), "switch").checked)
            verify(!findChild(part(view, "analyticsRow"), "switch").checked)
        }

        function test_account() {
            const view = openView()
            const spy = createTemporaryObject(spyComponent, root, { target: view, signalName: "signOutRequested" })
            verify(part(view, "notSignedIn").visible)
            verify(!part(view, "signOutButton").visible)
            view.signedIn = true
            verify(!part(view, "notSignedIn").visible)
            compare(text(view, "accountEmail"), "—")
            view.accountEmail = "ada@example.com"
            compare(text(view, "accountEmail"), "ada@example.com")
            mouseClick(part(view, "signOutButton"))
            compare(spy.count, 1)
            view.signedIn = false
            verify(part(view, "notSignedIn").visible)
        }

        function test_about() {
            const view = openView()
            const about = part(view, "aboutSection")
            compare(text(view, "versionText"), "v" + AboutInfo.version)
            about.version = ""
            compare(text(view, "versionText"), "v?")
            verify(part(view, "reportIssueLink").visible)
            compare(part(view, "reportIssueLink").Accessible.name, "report issue")
            about.reportIssueUrl = ""
            verify(!part(view, "reportIssueLink").visible)
        }

        // In the window's own size the panel scrolls; narrower than the
        // panel, its content follows the width.
        function test_scrollsAndFitsANarrowWindow() {
            const view = openView()
            view.height = 520
            view.width = 220
            const scroll = view.scrollArea
            verify(scroll.contentHeight > scroll.height)
            compare(part(view, "windowSection").width, 220 - 32)
            scroll.contentY = scroll.contentHeight - scroll.height
            waitForRendering(view)
            verify(part(view, "aboutSection").mapToItem(view, 0, 0).y < 520)
        }
    }
}
