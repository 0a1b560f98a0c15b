import QtQuick
import QtTest
import Tarnwick
import TarnwickTest

Item {
    id: root
    width: 360
    height: 700

    ViewStore { id: viewStore }
    Component { id: emptyComponent; EmptyStateView { width: 360 } }
    Component { id: noResultsComponent; SearchNoResultsView { width: 360 } }
    Component { id: bannerComponent; UpdateBannerView { width: 360 } }
    Component {
        id: sidebarComponent
        SidebarView {
            width: 360
            height: 700
            store: viewStore.store
            sections: viewStore.sections
            searchResults: viewStore.searchResults
        }
    }

    // Opponents seated at one NLHE Ring table; returns their row IDs.
    function seatAt(tableID, names) {
        return names.map(n => viewStore.addPlayer({ name: n, vpip: 20, pfr: 10, hands: 50,
                                                    seatings: [{ tableID: tableID }] }).rowIds[0])
    }

    TestCase {
        name: "SearchAndEmptyStates"
        when: windowShown

        function init() { Recorder.reset(); viewStore.reset() }

        function test_emptyStates_data() {
            return [
                { tag: "offline", state: "offline", open: false, kind: "waiting", child: "waitingState" },
                { tag: "attaching looks like offline", state: "attaching", open: true, kind: "waiting", child: "waitingState" },
                { tag: "ready with tables", state: "ready", open: true, kind: "noPlayers", child: "noPlayersState" },
                { tag: "ready without tables", state: "ready", open: false, kind: "noTables", child: "noTablesState" },
                { tag: "no flag", state: "noFlag", open: true, kind: "noFlag", child: "noFlagState" },
                { tag: "tables while loading", state: "ready", open: true, loading: true, kind: "loading", child: "loadingState" },
                { tag: "no tables while loading", state: "ready", open: false, loading: true, kind: "noTables", child: "noTablesState" },
                { tag: "offline while loading", state: "offline", open: false, loading: true, kind: "waiting", child: "waitingState" },
            ]
        }
        function test_emptyStates(data) {
            const view = createTemporaryObject(emptyComponent, root, { monitorState: data.state, hasOpenTables: data.open,
                                                                       loading: data.loading === true })
            compare(view.kind, data.kind)
            verify(findChild(view, data.child) !== null)
            if (data.kind === "noPlayers") compare(findChild(view, "title").text, "No players yet")
            if (data.kind === "noTables") compare(findChild(view, "title").text, "Sit at a table to begin")
            if (data.kind === "loading") verify(findChild(view, "spinner").running)
        }

        function test_restartButton() {
            const view = createTemporaryObject(emptyComponent, root, { monitorState: "noFlag" })
            const spy = createTemporaryObject(spyComponent, root, { target: view, signalName: "restartRequested" })
            const button = findChild(view, "restartButton")
            compare(button.focusPolicy, Qt.NoFocus)
            mouseClick(button)
            compare(spy.count, 1)
            view.monitorState = "attaching"
            compare(view.kind, "waiting")
        }

        // The waiting spinner steps only while it can be seen.
        function test_spinnerStepsOnlyWhileShown() {
            const view = createTemporaryObject(emptyComponent, root, { monitorState: "offline" })
            const spinner = findChild(view, "spinner")
            verify(spinner.running)
            const first = spinner.step
            tryVerify(() => spinner.step !== first, 1000)
            view.visible = false
            verify(!spinner.running)
        }

        // A long wait comes to rest: the spinner stops and shows a still
        // symbol, and it turns again when the state changes.
        function test_waitingComesToRest() {
            const view = createTemporaryObject(emptyComponent, root, { monitorState: "offline" })
            const spinner = findChild(view, "spinner")
            compare(spinner.restAfter, 4000)
            spinner.restAfter = 50
            const stepTimer = findChild(spinner, "stepTimer")
            verify(stepTimer.running)
            tryVerify(() => spinner.resting, 2000)
            verify(!stepTimer.running)
            verify(findChild(spinner, "restSymbol").visible)
            view.monitorState = "attaching"
            verify(!spinner.resting)
            verify(stepTimer.running)
            verify(!findChild(spinner, "restSymbol").visible)
            tryVerify(() => spinner.resting, 2000)
            // Hidden and shown again, it turns again.
            view.visible = false
            view.visible = true
            verify(!spinner.resting)
            verify(stepTimer.running)
        }

        function test_noMatchesKeepsTheQueryExactly() {
            const view = createTemporaryObject(noResultsComponent, root, { query: "  Ann  b " })
            compare(findChild(view, "noMatchesText").text, "No matches for \u201C  Ann  b \u201D")
        }

        function test_updateBannerText() {
            const banner = createTemporaryObject(bannerComponent, root)
            compare(findChild(banner, "bannerText").text, "Update available")
            banner.version = "1.4.2"
            compare(findChild(banner, "bannerText").text, "Update available \u2014 v1.4.2")
        }

        function test_searchModeHintResultsAndNoMatches() {
            const found = viewStore.addPlayer({ name: "Ann", seatings: [{ tableID: "1", isActive: false }] })
            const bar = createTemporaryObject(sidebarComponent, root)
            waitForRendering(bar)
            verify(findChild(bar, "emptyState").visible)
            compare(findChild(bar, "searchButton").Accessible.name, "search")
            mouseClick(findChild(bar, "searchButton"))
            verify(bar.showSearch)
            compare(findChild(bar, "searchButton").Accessible.name, "close search")
            verify(findChild(bar, "searchBar").visible)
            verify(findChild(bar, "searchHint").visible)
            verify(!findChild(bar, "emptyState").visible)

            // A query of spaces is not empty.
            keyClick(" ")
            compare(viewStore.store.searchQuery, " ")
            verify(!findChild(bar, "searchHint").visible)
            // The list counts the model's rows when it next lays out.
            tryVerify(() => findChild(bar, "searchNoResults").visible)

            keyClick(Qt.Key_Backspace)
            keyClick("n")
            compare(viewStore.store.searchQuery, "n")
            tryVerify(() => !findChild(bar, "searchNoResults").visible)
            const row = findChild(bar, "searchRow_" + found.playerID)
            verify(row !== null)
            compare(row.name, "Ann")
            mouseClick(row, 100, 12)
            compare(bar.expandedRowID, found.playerID)
            mouseClick(row, 100, 12)
            compare(Recorder.eventNames(), ["Player.Expanded"])

            // Leaving search mode clears the query, the field and the open row.
            mouseClick(findChild(bar, "searchButton"))
            compare(viewStore.store.searchQuery, "")
            compare(findChild(bar, "searchField").text, "")
            compare(bar.expandedRowID, "")
            verify(findChild(bar, "emptyState").visible)
        }

        // Thousands of results: the list makes rows only for what it shows.
        function test_searchResultsAreVirtualised() {
            for (let i = 0; i < 300; ++i)
                viewStore.addPlayer({ name: "p" + i, seatings: [{ tableID: "old" + i, isActive: false }] })
            const bar = createTemporaryObject(sidebarComponent, root, { height: 400 })
            bar.showSearch = true
            viewStore.store.searchQuery = "p"
            waitForRendering(bar)
            compare(bar.searchResultCount, 300)
            const list = findChild(bar, "searchList")
            let made = 0
            for (let i = 0; i < 300; ++i)
                if (list.itemAtIndex(i)) ++made
            verify(made > 0 && made < 40, "rows made: " + made)
        }

        function test_sectionRowsExpandWithoutEvent() {
            const rowIds = seatAt("1", ["A", "B"])
            const bar = createTemporaryObject(sidebarComponent, root)
            waitForRendering(bar)
            mouseClick(findChild(bar, "row_" + rowIds[1]), 100, 12)
            compare(bar.expandedRowID, rowIds[1])
            compare(Recorder.eventNames(), [])
        }

        // A just-read opponent's editor opens even in a collapsed section,
        // and is scrolled into the middle of the list.
        function test_observedRowOpensInItsSection() {
            seatAt("1", ["A", "B", "C", "D", "E", "F"])
            seatAt("2", ["G", "H", "I", "J", "K", "L"])
            const target = seatAt("3", ["M", "N", "O", "P", "Q", "R"])[4]
            const bar = createTemporaryObject(sidebarComponent, root, { height: 400 })
            waitForRendering(bar)
            bar.setCollapsed("NLHE Ring|3", true)
            bar.openObservedRow(target, "NLHE Ring|3")
            verify(!bar.isCollapsed("NLHE Ring|3"))
            const row = findChild(bar, "row_" + target)
            verify(row.isExpanded)
            // Opened at once, at full height: no easing of the section or the row.
            compare(findChild(bar, "section_NLHE Ring|3").rowsOpenness, 1)
            compare(row.openness, 1)
            verify(bar.animatesChanges)
            // Scrolled, eased, until the editor stands in the middle.
            const list = findChild(bar, "sectionList")
            tryVerify(() => !list.moving && Math.abs(row.mapToItem(list, 0, row.height / 2).y - list.height / 2) < 2
                      || list.atYEnd, 2000, "row centre " + row.mapToItem(list, 0, row.height / 2).y)
        }

        function test_focusedTableComesIntoView() {
            seatAt("1", ["A", "B", "C", "D", "E", "F", "G"])
            seatAt("2", ["H", "I", "J", "K", "L", "M"])
            seatAt("3", ["N"])
            const bar = createTemporaryObject(sidebarComponent, root, { height: 300 })
            waitForRendering(bar)
            const list = findChild(bar, "sectionList")
            const second = list.itemAtIndex(1)
            const key = second.tableKey
            bar.setCollapsed(key, true)
            bar.focusTable(second.tableID)
            verify(!bar.isCollapsed(key))
            tryVerify(() => Math.abs(findChild(bar, "section_" + key).mapToItem(list, 0, 0).y) < 2, 2000)
            // A table without a section changes nothing.
            bar.focusTable("99")
        }
    }

    // The store's own section model, for the changes the sidebar eases.
    ViewStore { id: tables }
    Component {
        id: liveSidebarComponent
        SidebarView { width: 360; height: 700; store: tables.store; sections: tables.sections; searchResults: tables.searchResults }
    }

    TestCase {
        name: "SectionChanges"
        when: windowShown

        // Table 1: Ann and Cid playing, Bob gone; table 2: Dee.
        function openTables() {
            tables.reset()
            tables.addPlayer({ name: "Ann", seatings: [{ tableID: "1" }] })
            tables.addPlayer({ name: "Bob", seatings: [{ tableID: "1", isActive: false }] })
            tables.addPlayer({ name: "Cid", seatings: [{ tableID: "1" }] })
            tables.addPlayer({ name: "Dee", seatings: [{ tableID: "2" }] })
            const bar = createTemporaryObject(liveSidebarComponent, root)
            waitForRendering(bar)
            compare(bar.sectionCount, 2)
            return bar
        }
        function sectionsByPlace(bar) {
            const one = findChild(bar, "section_NLHE Ring|1")
            const two = findChild(bar, "section_NLHE Ring|2")
            return one.y < two.y ? { first: one, second: two, firstID: "1" } : { first: two, second: one, firstID: "2" }
        }
        // Samples `probe` over about half a second of frames; true when it
        // held in at least one of them.
        function seenDuringChange(probe) {
            for (let i = 0; i < 40; ++i) {
                wait(12)
                if (probe()) return true
            }
            return false
        }

        function test_closedTableFadesWhileTheNextSlidesUp() {
            const bar = openTables()
            const places = sectionsByPlace(bar)
            const leaving = places.first
            const staying = places.second
            const startY = staying.y
            verify(startY > 0)
            // The order the sidebar follows: the store changes, then the
            // sidebar hears that tables closed.
            tables.closeTables([places.firstID])
            bar.easeTableChanges()
            let fading = false, sliding = false
            verify(seenDuringChange(() => {
                if (leaving && leaving.opacity > 0 && leaving.opacity < 1) fading = true
                if (staying.y > 1 && staying.y < startY - 1) sliding = true
                return fading && sliding
            }), "fading " + fading + ", sliding " + sliding)
            tryCompare(staying, "y", 0, 2000)
            compare(bar.sectionCount, 1)
        }

        // A section that grows while the ones below it slide (rows laid out
        // late at start-up, an editor opened by a read) pushes them down
        // once they arrive: no header is left over its rows.
        function test_sectionGrowingWhileOthersSlideKeepsThemApart() {
            tables.reset()
            tables.addPlayer({ name: "Ann", seatings: [{ tableID: "1" }] })
            const bob = tables.addPlayer({ name: "Bob", seatings: [{ tableID: "2" }] }).rowIds[0]
            tables.addPlayer({ name: "Cid", seatings: [{ tableID: "3" }] })
            const bar = createTemporaryObject(liveSidebarComponent, root)
            waitForRendering(bar)
            const list = findChild(bar, "sectionList")
            compare(list.count, 3)
            const closing = list.itemAtIndex(0)
            const growing = list.itemAtIndex(1)
            const last = list.itemAtIndex(2)
            verify(growing.rows.indexOfRow(bob) >= 0)
            const startY = last.y
            tables.closeTables([closing.tableID])
            bar.easeTableChanges()
            tryVerify(() => last.y < startY - 1, 1000, "the sections below slide up")
            bar.expandRow(bob, false)
            tryVerify(() => !bar.reflowAnimated, 2000)
            waitForRendering(bar)
            verify(growing.height > 200, "the editor is open: " + growing.height)
            tryVerify(() => Math.abs(last.y - (growing.y + growing.height)) < 1, 2000,
                      "next section at " + last.y + ", the one above ends at " + (growing.y + growing.height))
        }

        // Changes the sidebar was not told to ease (an import's) show at once.
        function test_unannouncedChangeShowsAtOnce() {
            const bar = openTables()
            const places = sectionsByPlace(bar)
            tables.closeTables([places.firstID])
            waitForRendering(bar)
            compare(places.second.y, 0)
        }

        function test_clearedRowsFadeAndTheNextSectionSlidesUp() {
            const bar = openTables()
            bar.clearInactiveRequested.connect(tables.clearInactive)
            const section = findChild(bar, "section_NLHE Ring|1")
            if (section.y > 0) {
                // Table 1 on top, so the other section moves after the clear.
                tables.moveTableCard("NLHE Ring|1", "NLHE Ring|2")
                waitForRendering(bar)
            }
            compare(section.y, 0)
            const below = findChild(bar, "section_NLHE Ring|2")
            const bob = findChild(section, "rows").itemAtIndex(2)
            compare(bob.name, "Bob")
            compare(findChild(bob, "card").opacity, 0.4)
            const startY = below.y
            mouseClick(findChild(section, "clearButton"))
            compare(section.rowCount, 2)
            let fading = false, sliding = false
            verify(seenDuringChange(() => {
                if (bob && bob.opacity > 0 && bob.opacity < 0.4) fading = true
                if (below.y > section.y && below.y < startY - 1) sliding = true
                return fading && sliding
            }), "fading " + fading + ", sliding " + sliding)
            tryVerify(() => Math.abs(below.y - section.height) < 1, 2000)
            verify(!findChild(section, "clearButton").visible)
        }

        // A card dragged onto another takes its place, up or down; the
        // dragged header follows the pointer meanwhile.
        function test_dragCardsUpAndDown_data() {
            return [
                { tag: "down onto the next", from: 0, to: 1, order: [1, 0, 2] },
                { tag: "down onto the last", from: 0, to: 2, order: [1, 2, 0] },
                { tag: "down onto the last from the middle", from: 1, to: 2, order: [0, 2, 1] },
                { tag: "up onto the one above", from: 1, to: 0, order: [1, 0, 2] },
                { tag: "up onto the first", from: 2, to: 0, order: [2, 0, 1] },
            ]
        }
        function test_dragCardsUpAndDown(data) {
            tables.reset()
            for (const id of ["1", "2", "3"])
                tables.addPlayer({ name: "P" + id, phraseTags: ["aggro"], seatings: [{ tableID: id }] })
            const bar = createTemporaryObject(liveSidebarComponent, root)
            bar.cardMoveRequested.connect(tables.moveTableCard)
            waitForRendering(bar)
            const list = findChild(bar, "sectionList")
            const keys = [0, 1, 2].map(i => tables.sections.tableKeyAt(i))
            const from = findChild(bar, "section_" + keys[data.from])
            const to = findChild(bar, "section_" + keys[data.to])
            const header = findChild(from, "sectionHeader")
            const ghost = findChild(from, "dragGhost")
            verify(!ghost.visible)
            const dy = to.y - from.y + 10
            const step = dy > 0 ? 5 : -5
            mousePress(header, 30, 10)
            let d = step
            for (; Math.abs(d) <= Math.abs(dy); d += step)
                mouseMove(header, 30, 10 + d)
            tryVerify(() => to.isDropTargeted, 1000)
            // Under the pointer, drawn over the other cards.
            verify(ghost.visible)
            const ghostY = ghost.mapToItem(header, 0, 0).y
            verify(Math.abs(ghostY - (d - step)) < 12, "header at " + ghostY + ", pointer moved " + (d - step))
            verify(from.z > to.z)
            mouseRelease(header, 30, 10 + d - step)
            tryVerify(() => [0, 1, 2].every(i => tables.sections.tableKeyAt(i) === keys[data.order[i]]), 1000,
                      "order " + [0, 1, 2].map(i => tables.sections.tableKeyAt(i)))
            verify(!ghost.visible)
        }

        function test_droppedCardSlidesToItsPlace() {
            const bar = openTables()
            bar.cardMoveRequested.connect(tables.moveTableCard)
            const places = sectionsByPlace(bar)
            const moving = places.second
            const startY = moving.y
            // What a drop onto the top card runs.
            places.first.cardDropped(moving.tableKey, places.first.tableKey)
            verify(seenDuringChange(() => moving.y > 1 && moving.y < startY - 1))
            tryCompare(moving, "y", 0, 2000)
        }
    }
    Component { id: spyComponent; SignalSpy {} }
}
