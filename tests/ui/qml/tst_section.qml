import QtQuick
import QtTest
import Tarnwick
import TarnwickTest

Item {
    id: root
    width: 360
    height: 700

    ViewStore { id: viewStore }
    // The store's sections, as the sidebar lists them.
    Component {
        id: sectionsComponent
        ListView {
            property string expandedRowID
            width: 360
            height: 700
            interactive: false
            model: viewStore.sections
            delegate: TableSection {
                width: ListView.view.width
                objectName: "section_" + tableKey
                store: viewStore.store
                expandedRowID: ListView.view.expandedRowID
            }
            function section(key) {
                forceLayout()
                for (let i = 0; i < count; ++i) {
                    const item = itemAtIndex(i)
                    if (item && item.tableKey === key) return item
                }
                return null
            }
        }
    }

    function seat(tableID, active, variant, mode) {
        return { variant: variant || "NLHE", mode: mode || "Ring", tableID: tableID, isActive: active !== false }
    }
    TestCase {
        name: "TableSection"
        when: windowShown

        function showSections() {
            const list = createTemporaryObject(sectionsComponent, root)
            waitForRendering(list)
            return list
        }

        function init() { viewStore.reset() }

        // The title is the model's; it is drawn as plain text.
        function test_titleAndAccent() {
            viewStore.addPlayer({ name: "A", seatings: [seat("1")] })
            viewStore.addPlayer({ name: "B", seatings: [seat("2", true, "PLO", "Tournament")] })
            viewStore.addPlayer({ name: "C", seatings: [seat("3", true, "PLO", "Ring")] })
            const list = showSections()
            const ring = list.section("NLHE Ring|1")
            compare(findChild(ring, "sectionTitle").text, "NLHE \u00B7 ring")
            compare(findChild(ring, "sectionTitle").textFormat, Text.PlainText)
            compare(findChild(ring, "sectionTitle").elide, Text.ElideRight)
            verify(Qt.colorEqual(ring.accent, Theme.accentNLHE))
            verify(Qt.colorEqual(list.section("PLO Tournament|2").accent, Theme.accentTournament))
            verify(Qt.colorEqual(list.section("PLO Ring|3").accent, Theme.accentPLO))
        }

        function test_countAndClearButton() {
            viewStore.addPlayer({ name: "A", seatings: [seat("1")] })
            viewStore.addPlayer({ name: "B", seatings: [seat("1")] })
            viewStore.addPlayer({ name: "C", seatings: [seat("1", false)] })
            const list = showSections()
            const section = list.section("NLHE Ring|1")
            const clear = findChild(section, "clearButton")
            compare(findChild(section, "playerCount").text, "3")
            verify(clear.visible)
            compare(clear.contentItem.text, "clear 1")
            compare(clear.Accessible.name, "clear 1")
            const spy = createTemporaryObject(spyComponent, root, { target: section, signalName: "clearInactiveRequested" })
            const collapse = createTemporaryObject(spyComponent, root, { target: section, signalName: "collapseToggled" })
            mouseClick(clear)
            compare(spy.count, 1)
            compare(collapse.count, 0)
            viewStore.clearInactive("NLHE", "Ring")
            compare(findChild(section, "playerCount").text, "2")
            verify(!clear.visible)
        }

        function test_headerTapCollapses() {
            viewStore.addPlayer({ name: "A", seatings: [seat("1")] })
            const list = showSections()
            const section = list.section("NLHE Ring|1")
            const spy = createTemporaryObject(spyComponent, root, { target: section, signalName: "collapseToggled" })
            mouseClick(findChild(section, "sectionHeader"), 40, 10)
            compare(spy.count, 1)
            compare(findChild(section, "chevron").symbol, "chevron.down")
            compare(findChild(section, "chevron").Accessible.name, "collapse")
            const openHeight = section.height
            section.isCollapsed = true
            compare(findChild(section, "chevron").symbol, "chevron.right")
            compare(findChild(section, "chevron").Accessible.name, "expand")
            // The rows are closed over gradually, not cut away at once.
            verify(findChild(section, "rows").visible)
            compare(section.height, openHeight)
            tryVerify(() => !findChild(section, "rows").visible, 2000)
            compare(section.rowsOpenness, 0)
            tryCompare(section, "height", findChild(section, "sectionHeader").height + 4)
        }

        function test_rowsAreExpandedByRowID() {
            const a = viewStore.addPlayer({ name: "A", seatings: [seat("1")] })
            const b = viewStore.addPlayer({ name: "B", seatings: [seat("1")] })
            const list = showSections()
            list.expandedRowID = b.rowIds[0]
            const section = list.section("NLHE Ring|1")
            const spy = createTemporaryObject(spyComponent, root, { target: section, signalName: "rowTapped" })
            verify(!findChild(section, "row_" + a.rowIds[0]).isExpanded)
            verify(findChild(section, "row_" + b.rowIds[0]).isExpanded)
            waitForRendering(section)
            mouseClick(findChild(section, "row_" + a.rowIds[0]), 100, 12)
            compare(spy.signalArguments[0][0], a.rowIds[0])
        }

        // Dragging one header onto the other card moves it before that card.
        function test_dragAndDropReorders() {
            viewStore.addPlayer({ name: "A", seatings: [seat("1")] })
            viewStore.addPlayer({ name: "B", seatings: [seat("2", true, "PLO")] })
            const list = showSections()
            const first = list.itemAtIndex(0)
            const second = list.itemAtIndex(1)
            const spy = createTemporaryObject(spyComponent, root, { target: second, signalName: "cardDropped" })
            const header = findChild(first, "sectionHeader")
            mousePress(header, 30, 10)
            for (let dy = 5; dy <= second.y - first.y + 10; dy += 5)
                mouseMove(header, 30, 10 + dy)
            // Drag events arrive through the event loop.
            tryVerify(() => second.isDropTargeted, 1000)
            mouseRelease(header, 30, second.y - first.y + 20)
            tryCompare(spy, "count", 1)
            compare(spy.signalArguments[0][0], first.tableKey)
            compare(spy.signalArguments[0][1], second.tableKey)
            verify(!second.isDropTargeted)
        }

        function test_dropsWithoutItemsAreRefusedAndOnlyTheFirstCounts() {
            viewStore.addPlayer({ name: "B", seatings: [seat("2", true, "PLO")] })
            const section = showSections().section("PLO Ring|2")
            const spy = createTemporaryObject(spyComponent, root, { target: section, signalName: "cardDropped" })
            verify(!section.acceptDrop([]))
            compare(spy.count, 0)
            verify(section.acceptDrop(["NLHE Ring|1", "NLHE Ring|9"]))
            compare(spy.signalArguments[0][0], "NLHE Ring|1")
            compare(spy.signalArguments[0][1], "PLO Ring|2")
        }
    }
    Component { id: spyComponent; SignalSpy {} }
}
