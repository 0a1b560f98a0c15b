import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Tarnwick

// The whole content of the main window: header, update banner, search
// field, and the list of table sections or search results. Both lists are
// views over the store's models and make delegates only for what can be
// seen, however many players are stored.
Rectangle {
    id: sidebar
    property PlayerStore store: null
    property TableSectionModel sections: null
    readonly property int sectionCount: sectionList.count
    property SearchResultModel searchResults: null
    readonly property int searchResultCount: searchList.count
    readonly property string searchQuery: store ? store.searchQuery : ""
    property string monitorState: "offline"
    // Why the client command could not start (empty: it did).
    property string launchError: ""
    property bool hasOpenTables: false
    property bool updateAvailable: false
    property string pendingVersion

    // View state.
    property string expandedRowID
    property var collapsedTables: ({})
    property bool showSearch: false
    property bool showSettings: false
    // Off only while the editor of a just-read opponent opens: that happens
    // at once, with no easing.
    property bool animatesChanges: true

    signal restartClientRequested()
    signal clientSettingsRequested()
    signal updateRequested()
    signal menuRequested()
    signal clearInactiveRequested(string gameVariant, string gameMode)
    signal cardMoveRequested(string draggedKey, string targetKey)

    color: Theme.background

    function setSearchQuery(text) {
        if (store) store.searchQuery = text
    }
    // Sections and rows that arrive, leave or move because of a clear, a
    // drop, or tables closing or going live fade and slide; only briefly,
    // so that an import or any other change of height shows at once.
    property bool reflowAnimated: false
    property int reflowDuration: 200
    function animateReflow(duration) {
        if (!reflowAnimated)
            reflowDuration = duration
        reflowAnimated = true
        reflowTimer.restart()
    }
    // Closed tables or the live set just reached the store (called after
    // the change: the list applies it when it next lays out).
    function easeTableChanges() { animateReflow(300) }
    Timer {
        id: reflowTimer
        interval: 500
        onTriggered: sidebar.reflowAnimated = false
    }
    // A card dropped on a card takes that card's place: dragged up, it goes
    // before it; dragged down, after it (before the card that follows, or
    // last, which the store does for a key it does not list).
    function moveCard(draggedKey, targetKey) {
        const from = sections ? sections.indexOfSection(draggedKey) : -1
        const to = sections ? sections.indexOfSection(targetKey) : -1
        if (from >= 0 && to > from)
            cardMoveRequested(draggedKey, sections.tableKeyAt(to + 1))
        else
            cardMoveRequested(draggedKey, targetKey)
    }
    function isCollapsed(key) { return collapsedTables[key] === true }
    function setCollapsed(key, collapsed) {
        const copy = Object.assign({}, collapsedTables)
        if (collapsed) copy[key] = true
        else delete copy[key]
        collapsedTables = copy
    }
    // A tap never collapses a row; it opens it, closing any other.
    function expandRow(rowId, fromSearch) {
        if (expandedRowID === rowId) return
        expandedRowID = rowId
        if (fromSearch) Analytics.signal("Player.Expanded")
    }
    function closeRow() { expandedRowID = "" }

    // The editor of a just-read opponent opens in its table's section,
    // centred in the list.
    function openObservedRow(rowId, tableKey) {
        animatesChanges = false
        setCollapsed(tableKey, false)
        expandedRowID = rowId
        animatesChanges = true
        if (!showSearch && sections)
            bringSectionRowIntoView(sections.indexOfSection(tableKey), rowId)
    }
    // The focused table's section comes into view, expanded, at the top.
    function focusTable(tableID) {
        if (!showSearch && sections)
            bringSectionRowIntoView(sections.indexOfTable(tableID), "", true)
    }

    // Scrolls, eased, so that the section at sectionIndex starts at the top
    // of the list, or its row with rowId stands in the middle. Both are
    // found by their index in the models: the list makes the section's
    // delegate if it has none yet, and the row's place is where it will be
    // once any opening under way has finished.
    function bringSectionRowIntoView(sectionIndex, rowId, expandSection) {
        if (sectionIndex < 0) return
        following = { sectionIndex: sectionIndex, rowId: rowId, resultIndex: -1 }
        const list = sectionList
        list.forceLayout()
        const from = list.contentY
        // A section without a delegate yet gets one where it stands.
        let section = list.itemAtIndex(sectionIndex)
        if (!section) {
            list.positionViewAtIndex(sectionIndex, ListView.Beginning)
            section = list.itemAtIndex(sectionIndex)
        }
        let target = section ? section.y : list.contentY
        let growth = 0
        if (section) {
            if (expandSection) setCollapsed(section.tableKey, false)
            section.layoutRows()
            // A section still opening grows the list by what it has yet to show.
            growth = Math.max(0, section.settledHeight() - section.height)
            const rowIndex = rowId ? section.rows.indexOfRow(rowId) : -1
            if (rowIndex >= 0) {
                const row = section.settledRowGeometry(rowIndex)
                target = section.y + row.y + row.height / 2 - list.height / 2
            }
        }
        list.contentY = from
        scrollList(list, target, growth)
    }
    // The same for a search result, found by its row in the search model.
    function bringSearchResultIntoView(resultIndex) {
        following = { sectionIndex: -1, rowId: "", resultIndex: resultIndex }
        const list = searchList
        list.forceLayout()
        const from = list.contentY
        let item = list.itemAtIndex(resultIndex)
        if (!item) {
            list.positionViewAtIndex(resultIndex, ListView.Center)
            item = list.itemAtIndex(resultIndex)
        }
        let target = list.contentY
        let growth = 0
        if (item) {
            const height = item.isExpanded ? item.editorHeight : item.cardHeight
            target = item.y + height / 2 - list.height / 2
            growth = Math.max(0, height - item.height)
        }
        list.contentY = from
        scrollList(list, target, growth)
    }
    function scrollList(list, target, growth) {
        const top = list.originY
        const bottom = list.originY + list.contentHeight + growth - list.height
        scrollAnimation.target = list
        scrollAnimation.to = Math.max(top, Math.min(target, bottom))
        scrollAnimation.restart()
    }
    NumberAnimation { id: scrollAnimation; property: "contentY"; duration: 200; easing.type: Easing.InOutQuad }
    // What the running scroll brings into view. A row's editor knows its
    // final height only once laid out, a frame after it opens: when a row
    // that is being brought into view changes height, the scroll is aimed
    // again.
    property var following: null
    function rowResized() {
        if (!scrollAnimation.running || !following) return
        if (following.resultIndex >= 0) bringSearchResultIntoView(following.resultIndex)
        else bringSectionRowIntoView(following.sectionIndex, following.rowId)
    }

    onShowSearchChanged: {
        if (!showSearch) {
            // The keyboard leaves the field as it goes: typing after the
            // search closed reaches no query.
            if (searchBar.field.activeFocus)
                sidebar.forceActiveFocus()
            setSearchQuery("")
            expandedRowID = ""
        }
    }
    // The platform's Find key opens the search, or goes back to its field.
    function openSearch() {
        showSearch = true
        searchBar.field.forceActiveFocus(Qt.ShortcutFocusReason)
    }
    Shortcut {
        objectName: "findShortcut"
        sequence: StandardKey.Find
        onActivated: sidebar.openSearch()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        HeaderView {
            objectName: "header"
            Layout.fillWidth: true
            showSearch: sidebar.showSearch
            onSearchToggled: sidebar.showSearch = !sidebar.showSearch
            onSettingsRequested: sidebar.showSettings = true
            onMenuRequested: sidebar.menuRequested()
        }
        // The banner and the search field fade in while sliding down from
        // the top edge, and back out the same way.
        Item {
            id: bannerSlot
            property real shown: sidebar.updateAvailable ? 1 : 0
            Behavior on shown { NumberAnimation { duration: 250; easing.type: Easing.InOutQuad } }
            Layout.fillWidth: true
            Layout.preferredHeight: banner.implicitHeight * shown
            visible: sidebar.updateAvailable || shown > 0
            clip: shown < 1
            UpdateBannerView {
                id: banner
                objectName: "updateBanner"
                width: parent.width
                y: -(1 - bannerSlot.shown) * implicitHeight
                opacity: bannerSlot.shown
                visible: sidebar.updateAvailable || bannerSlot.shown > 0
                version: sidebar.pendingVersion
                onClicked: sidebar.updateRequested()
            }
        }
        Item {
            id: searchSlot
            property real shown: sidebar.showSearch ? 1 : 0
            Behavior on shown { NumberAnimation { duration: 150; easing.type: Easing.InOutQuad } }
            Layout.fillWidth: true
            Layout.preferredHeight: (searchBar.implicitHeight + 6) * shown
            visible: sidebar.showSearch || shown > 0
            clip: shown < 1
            SearchBarView {
                id: searchBar
                objectName: "searchBar"
                x: 14
                width: parent.width - 28
                y: 4 - (1 - searchSlot.shown) * (implicitHeight + 6)
                opacity: searchSlot.shown
                visible: sidebar.showSearch || searchSlot.shown > 0
                text: sidebar.searchQuery
                // Only the open search takes keys.
                enabled: sidebar.showSearch
                onEdited: (text) => sidebar.setSearchQuery(text)
                onCloseRequested: sidebar.showSearch = false
                onVisibleChanged: if (visible) field.forceActiveFocus()
            }
        }

        // The lists and what stands in for them when they are empty.
        Item {
            id: listArea
            objectName: "list"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            // Search mode.
            SearchHintView {
                id: hint
                objectName: "searchHint"
                visible: sidebar.showSearch && sidebar.searchQuery.length === 0
                y: 40
                anchors.horizontalCenter: parent.horizontalCenter
            }
            SearchNoResultsView {
                id: noResults
                objectName: "searchNoResults"
                visible: sidebar.showSearch && sidebar.searchQuery.length > 0 && sidebar.searchResultCount === 0
                y: 40
                width: parent.width
                query: sidebar.searchQuery
            }
            ListView {
                id: searchList
                objectName: "searchList"
                anchors.fill: parent
                visible: sidebar.showSearch
                model: sidebar.showSearch && sidebar.searchQuery.length > 0 ? sidebar.searchResults : null
                currentIndex: -1
                boundsBehavior: Flickable.StopAtBounds
                bottomMargin: 20
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                Accessible.role: Accessible.List
                Accessible.name: "search results"
                delegate: PlayerRow {
                    required property int index
                    required property bool isRingPlayer
                    required property bool anyActive
                    objectName: "searchRow_" + playerID
                    width: searchList.width
                    isRing: isRingPlayer
                    isActive: anyActive
                    store: sidebar.store
                    isExpanded: sidebar.expandedRowID === playerID
                    animatesExpansion: sidebar.animatesChanges
                    onTapped: {
                        sidebar.expandRow(playerID, true)
                        sidebar.bringSearchResultIntoView(index)
                    }
                    onCloseRequested: sidebar.closeRow()
                    onImplicitHeightChanged: if (isExpanded) sidebar.rowResized()
                }
            }

            // Table mode.
            ListView {
                id: sectionList
                objectName: "sectionList"
                anchors.fill: parent
                // Sections are as many as open tables, a handful: the ones
                // just out of sight are kept made, so that a table brought
                // into view shows at once; their number never grows with
                // the stored players.
                cacheBuffer: 2 * height
                visible: !sidebar.showSearch
                currentIndex: -1
                boundsBehavior: Flickable.StopAtBounds
                bottomMargin: 20
                model: sidebar.sections
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                Accessible.role: Accessible.List
                Accessible.name: "tables"
                // A section that changes height while the ones below it
                // fade in or slide (its rows laid out a frame late at
                // start-up, an editor opened by a read) does not move them:
                // each ends where it was bound when its transition began,
                // over the rows above, and stays there until something else
                // makes the list lay out again. So once they are done, the
                // list is laid out again; forceLayout() alone does nothing
                // when the list has no change pending, a change of spacing
                // (undone at once) makes one.
                function relayoutAfter(transition) {
                    if (!transition.running)
                        Qt.callLater(relayout)
                }
                function relayout() {
                    spacing = 1
                    spacing = 0
                    forceLayout()
                }
                add: Transition {
                    id: addTransition
                    enabled: sidebar.reflowAnimated
                    onRunningChanged: sectionList.relayoutAfter(addTransition)
                    NumberAnimation { property: "opacity"; from: 0; to: 1; duration: sidebar.reflowDuration; easing.type: Easing.InOutQuad }
                }
                remove: Transition {
                    enabled: sidebar.reflowAnimated
                    NumberAnimation { property: "opacity"; to: 0; duration: sidebar.reflowDuration; easing.type: Easing.InOutQuad }
                }
                displaced: slideTransition
                move: slideTransition
                moveDisplaced: slideTransition
                Transition {
                    id: slideTransition
                    enabled: sidebar.reflowAnimated
                    onRunningChanged: sectionList.relayoutAfter(slideTransition)
                    NumberAnimation { property: "y"; duration: sidebar.reflowDuration; easing.type: Easing.InOutQuad }
                }
                delegate: TableSection {
                    id: sectionDelegate
                    required property int index
                    objectName: "section_" + tableKey
                    width: sectionList.width
                    store: sidebar.store
                    expandedRowID: sidebar.expandedRowID
                    isCollapsed: sidebar.isCollapsed(tableKey)
                    animatesChanges: sidebar.animatesChanges
                    onRowTapped: (rowId) => {
                        sidebar.expandRow(rowId, false)
                        sidebar.bringSectionRowIntoView(sectionDelegate.index, rowId)
                    }
                    onRowCloseRequested: sidebar.closeRow()
                    onExpandedRowResized: sidebar.rowResized()
                    onCollapseToggled: sidebar.setCollapsed(tableKey, !isCollapsed)
                    onClearInactiveRequested: {
                        sidebar.animateReflow(200)
                        sidebar.clearInactiveRequested(variant, mode)
                    }
                    onCardDropped: (dragged, target) => {
                        sidebar.animateReflow(200)
                        sidebar.moveCard(dragged, target)
                    }
                }
            }
            EmptyStateView {
                id: empty
                objectName: "emptyState"
                visible: !sidebar.showSearch && sidebar.sectionCount === 0
                y: 40
                width: parent.width
                monitorState: sidebar.monitorState
                hasOpenTables: sidebar.hasOpenTables
                loading: sidebar.store !== null && !sidebar.store.loaded
                launchError: sidebar.launchError
                onRestartRequested: sidebar.restartClientRequested()
                onClientSettingsRequested: sidebar.clientSettingsRequested()
            }
        }
    }
}
