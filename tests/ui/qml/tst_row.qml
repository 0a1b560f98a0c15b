import QtQuick
import QtTest
import Tarnwick
import TarnwickTest

Item {
    id: root
    width: 420
    height: 700

    ViewStore { id: viewStore }
    // A table's rows and the search results, as the sidebar lists them.
    Component {
        id: tableRowsComponent
        ListView {
            required property string mode
            height: 600
            delegate: PlayerRow {
                required property string rowId
                required isActive
                objectName: "row_" + rowId
                width: ListView.view.width
                isRing: ListView.view.mode === "Ring"
                store: viewStore.store
            }
        }
    }
    Component {
        id: searchRowsComponent
        ListView {
            height: 600
            model: viewStore.searchResults
            delegate: PlayerRow {
                required property bool isRingPlayer
                required property bool anyActive
                objectName: "searchRow_" + playerID
                width: ListView.view.width
                isRing: isRingPlayer
                isActive: anyActive
                store: viewStore.store
            }
        }
    }

    function ring(active) { return { mode: "Ring", tableID: "100", isActive: active } }
    function tournament() { return { mode: "Tournament", tableID: "200", isActive: true } }

    TestCase {
        name: "PlayerRow"
        when: windowShown

        function init() { viewStore.reset() }

        // The player's row at the table of `seating`, or (without one) the
        // player's search result.
        function makeRow(values, seating, width) {
            if (seating) values.seatings = [seating]
            const added = viewStore.addPlayer(values)
            // A table is listed while someone there plays.
            if (seating && seating.isActive === false)
                viewStore.addPlayer({ name: "Zed" + seating.tableID, seatings: [{ mode: seating.mode, tableID: seating.tableID }] })
            let list
            if (seating) {
                list = createTemporaryObject(tableRowsComponent, root, {
                    mode: seating.mode, width: width, model: viewStore.rowsOf(added.tableKeys[0]) })
            } else {
                viewStore.store.searchQuery = values.name
                list = createTemporaryObject(searchRowsComponent, root, { width: width })
            }
            list.forceLayout()
            for (let i = 0; i < list.count; ++i) {
                const item = list.itemAtIndex(i)
                if (item && item.playerID === added.playerID) return item
            }
            return null
        }

        // The row's content is 36 points narrower than the row (8 + 10 on
        // each side).
        function test_statisticsFollowTheWidth_data() {
            return [
                { tag: "179", content: 179, mode: "hidden" },
                { tag: "180", content: 180, mode: "compact" },
                { tag: "200", content: 200, mode: "compact" },
                { tag: "219", content: 219, mode: "compact" },
                { tag: "220", content: 220, mode: "full" },
                { tag: "324", content: 324, mode: "full" },
            ]
        }
        function test_statisticsFollowTheWidth(data) {
            const row = makeRow({ name: "Ann", vpip: 23.9, pfr: 17.2, hands: 40 }, ring(true), data.content + 36)
            waitForRendering(row)
            compare(row.measuredRowWidth, data.content)
            compare(row.statsMode, data.mode)
            const column = findChild(row, "statsColumn")
            compare(column.visible, data.mode !== "hidden")
            compare(findChild(row, "pfrText").visible, data.mode === "full")
            compare(findChild(row, "vpipText").text, "23")
        }

        function test_unmeasuredRowShowsFullStatistics() {
            const row = makeRow({ name: "Ann", vpip: 30, pfr: 20, hands: 40 }, ring(true), 0)
            compare(row.measuredRowWidth, -1)
            compare(row.statsMode, "full")
        }

        function test_noStatisticsOutsideRingTables() {
            const atTournament = makeRow({ name: "T", vpip: 30, pfr: 20, hands: 40 }, tournament(), 400)
            compare(atTournament.statsMode, "hidden")
            const noStats = makeRow({ name: "N" }, ring(true), 400)
            compare(noStats.statsMode, "hidden")
            // A search result whose latest seating is a tournament, despite
            // an older ring seating.
            const search = makeRow({ name: "S", vpip: 30, pfr: 20, hands: 40,
                                     seatings: [ring(false), tournament()] }, null, 400)
            compare(search.statsMode, "hidden")
            const searchRing = makeRow({ name: "R", vpip: 30, pfr: 20, hands: 40,
                                         seatings: [tournament(), ring(false)] }, null, 400)
            compare(searchRing.statsMode, "full")
        }

        function test_indicatorShowsTheFirstTypeOrTheDot() {
            const typed = makeRow({ name: "A", villainTypes: ["🦈", "🐟"] }, ring(true), 360)
            verify(findChild(typed, "typeEmoji").visible)
            compare(findChild(typed, "typeEmoji").text, "🦈")
            verify(!findChild(typed, "dot").visible)
            verify(!findChild(typed, "flagBesideType").visible)

            const flagged = makeRow({ name: "B", flag: "red" }, { mode: "Ring", tableID: "102" }, 360)
            verify(findChild(flagged, "dot").visible)
            verify(Qt.colorEqual(findChild(flagged, "dot").color, Theme.flagColor("red")))

            const noted = makeRow({ name: "C", note: "\n  first read \nsecond" }, { mode: "Ring", tableID: "103" }, 360)
            verify(Qt.colorEqual(findChild(noted, "dot").color, Qt.rgba(229 / 255, 231 / 255, 235 / 255, 1)))
            // The first line of the trimmed note, as it stands.
            compare(findChild(noted, "dot").tooltip, "first read ")

            // Hovering the dot shows the whole preview, above the row and
            // larger than the dot's box.
            const dot = findChild(noted, "dot")
            waitForRendering(noted)
            mouseMove(dot, 4, 4)
            tryVerify(() => dot.noteToolTip && dot.noteToolTip.opened, 2000)
            compare(dot.noteToolTip.text, "first read ")
            verify(dot.noteToolTip.contentItem.width > 18)
            verify(dot.noteToolTip.contentItem.height > 0)
            mouseMove(root, 1, 1)
            tryVerify(() => !dot.noteToolTip, 2000)

            const plain = makeRow({ name: "D" }, { mode: "Ring", tableID: "104" }, 360)
            verify(Qt.colorEqual(findChild(plain, "dot").color, Theme.greyAt(0.3)))
            compare(findChild(plain, "dot").tooltip, "")
        }

        // The flag the user set stays visible when the player also has a
        // type: beside the emoji, at a table and in search results, and the
        // name moves over to make room.
        function test_flagStaysBesideTheType_data() {
            return [ { tag: "table", atTable: true }, { tag: "search", atTable: false } ]
        }
        function test_flagStaysBesideTheType(data) {
            const values = { name: "Flagged", flag: "red", villainTypes: ["🦈"], phraseTags: ["nit"] }
            const row = makeRow(values, data.atTable ? ring(true) : null, 360)
            waitForRendering(row)
            const emoji = findChild(row, "typeEmoji")
            const flag = findChild(row, "flagBesideType")
            verify(emoji.visible)
            verify(flag.visible)
            verify(Qt.colorEqual(flag.color, Theme.flagColor("red")))
            // Beside the emoji, not under it, and before the name.
            const emojiBox = emoji.mapToItem(row, 0, 0, emoji.width, emoji.height)
            const flagBox = flag.mapToItem(row, 0, 0, flag.width, flag.height)
            const nameBox = findChild(row, "nameText").mapToItem(row, 0, 0, 1, 1)
            verify(flagBox.x >= emojiBox.x + emojiBox.width - 1, "flag at " + flagBox.x + ", emoji ends at " + (emojiBox.x + emojiBox.width))
            verify(nameBox.x >= flagBox.x + flagBox.width)
            verify(row.editor === null)
            // Named for assistive technologies too.
            verify(findChild(row, "rowContent").parent.Accessible.description.indexOf("red flag") >= 0)
        }

        // A record read once waits in memory, unsaved: the row says so, with
        // a tooltip, until a second reading confirms it.
        function test_waitingRecordIsMarked() {
            const added = viewStore.addWaitingPlayer("Newcomer", "300")
            verify(added.playerID !== undefined)
            const list = createTemporaryObject(tableRowsComponent, root, {
                mode: "Ring", width: 360, model: viewStore.rowsOf(added.tableKeys[0]) })
            list.forceLayout()
            const row = list.itemAtIndex(0)
            compare(row.playerID, added.playerID)
            waitForRendering(row)
            const marker = findChild(row, "waitingMarker")
            verify(marker.visible)
            compare(marker.tooltip, "seen once \u2014 open again or add a note to keep")
            mouseMove(marker, marker.width / 2, marker.height / 2)
            tryVerify(() => marker.toolTipItem && marker.toolTipItem.opened, 2000)
            compare(marker.toolTipItem.text, marker.tooltip)
            mouseMove(root, 1, 1)

            // The search result of the same record says the same.
            viewStore.store.searchQuery = "Newcomer"
            const results = createTemporaryObject(searchRowsComponent, root, { width: 360 })
            results.forceLayout()
            tryVerify(() => results.itemAtIndex(0) !== null)
            verify(findChild(results.itemAtIndex(0), "waitingMarker").visible)

            // A second reading saves it: the marker goes.
            viewStore.readAgain("Newcomer", "300")
            tryVerify(() => !marker.visible)
            tryVerify(() => results.itemAtIndex(0) && !findChild(results.itemAtIndex(0), "waitingMarker").visible)
            // A confirmed record never shows it.
            viewStore.store.searchQuery = ""
            verify(!findChild(makeRow({ name: "Kept" }, ring(true), 360), "waitingMarker").visible)
        }

        // The collapsed card of an inactive seating is dimmed; its open
        // editor is not.
        function test_inactiveSeatingDimsTheCardOnly() {
            const inactive = makeRow({ name: "A", note: "calls light" }, ring(false), 360)
            compare(findChild(inactive, "card").opacity, 0.4)
            compare(findChild(makeRow({ name: "B" }, { mode: "Ring", tableID: "101", isActive: true }, 360), "card").opacity, 1.0)
            inactive.isExpanded = true
            tryVerify(() => inactive.editor !== null && inactive.openness === 1 && inactive.editor.opacity === 1, 2000)
            let item = findChild(inactive.editor, "noteEdit")
            for (; item; item = item.parent)
                compare(item.opacity, 1.0, "dimmed: " + item)
        }

        function test_tagsLineOnlyWithTags() {
            const tagged = makeRow({ name: "A", phraseTags: ["aggro", "bluffs"] }, ring(true), 360)
            verify(findChild(tagged, "tagLine").visible)
            const legacy = makeRow({ name: "B", legacyTags: ["callsDown"] }, ring(true), 360)
            verify(findChild(legacy, "tagLine").visible)
            compare(legacy.tags, ["calls-down"])
            verify(!findChild(makeRow({ name: "C" }, ring(true), 360), "tagLine").visible)
        }

        // Names come from other players: never markup.
        function test_namesAreShownAsPlainText() {
            const markup = "<b>x</b><img src=\"file:///etc/passwd\">"
            const row = makeRow({ name: markup, phraseTags: ["<i>t</i>"] }, ring(true), 360)
            const name = findChild(row, "nameText")
            compare(name.text, markup)
            compare(name.textFormat, Text.PlainText)
            // Drawn literally, the text is as wide as its source characters.
            verify(name.implicitWidth > 150)
        }

        // A name too long for the row ends in an ellipsis, in the row and
        // in its editor; so does a tag.
        function test_longNamesAndTagsEndInAnEllipsis() {
            const longName = "AnExtremelyLongScreenNameThatNeverFits_0123456789"
            const row = makeRow({ name: longName, phraseTags: ["a-tag-far-too-long-for-the-row-" + longName] }, ring(true), 220)
            waitForRendering(row)
            const name = findChild(row, "nameText")
            compare(name.elide, Text.ElideRight)
            verify(name.truncated)
            verify(name.width < name.implicitWidth)
            const tag = findChild(row, "tagText")
            compare(tag.elide, Text.ElideRight)
            verify(tag.truncated)
            row.isExpanded = true
            const editorName = findChild(row.editor, "editorName")
            waitForRendering(row)
            compare(editorName.elide, Text.ElideRight)
            verify(editorName.truncated)
        }

        function test_tapAsksToExpand() {
            const row = makeRow({ name: "A" }, ring(true), 360)
            const spy = createTemporaryObject(spyComponent, root, { target: row, signalName: "tapped" })
            mouseClick(row, 100, 10)
            compare(spy.count, 1)
        }
    }
    Component { id: spyComponent; SignalSpy {} }
}
