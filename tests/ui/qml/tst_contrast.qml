import QtQuick
import QtTest
import Tarnwick
import TarnwickTest

// Small text on the dark theme reaches WCAG AA (4.5:1): every visible text
// of the screens, with its colour's alpha and its items' opacity, over the
// lighter of the two theme backgrounds ("Surface"), the worst case.
Item {
    id: root
    width: 360
    height: 1600

    SettingsFixture { id: fixture }
    FixedChooser { id: chooser }
    ViewStore { id: viewStore }
    Component { id: authComponent; FakeAuthManager {} }
    Component {
        id: settingsComponent
        SettingsView {
            width: 344
            height: 1580
            store: fixture.store
            windowBehavior: fixture.behavior
            saveChooser: chooser
            clientCommandLine: ""
            defaultClientCommandLine: "chromium --user-data-dir=/tmp/x"
        }
    }
    Component {
        id: signInComponent
        SignInView {
            width: 360
            height: 700
            termsUrl: "https://tarnwick.app/terms"
            privacyUrl: "https://tarnwick.app/privacy"
        }
    }
    Component {
        id: emptyComponent
        EmptyStateView { width: 360 }
    }
    Component {
        id: editorComponent
        ListView {
            width: 360
            height: 700
            delegate: PlayerRow {
                required property string rowId
                required isActive
                width: 360
                isRing: true
                store: viewStore.store
                isExpanded: true
            }
        }
    }

    TestCase {
        name: "Contrast"
        when: windowShown

        function channel(v) { return v <= 0.04045 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4) }
        function luminance(c) { return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b) }
        function ratio(fg, bg) {
            const a = luminance(fg), b = luminance(bg)
            return (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05)
        }
        // The colour seen: the text's colour with its alpha and every
        // item's opacity up the tree, over the background.
        function seen(item, color, bg) {
            let alpha = color.a
            for (let p = item; p; p = p.parent)
                alpha *= p.opacity
            return Qt.rgba(color.r * alpha + bg.r * (1 - alpha), color.g * alpha + bg.g * (1 - alpha),
                           color.b * alpha + bg.b * (1 - alpha), 1)
        }
        function isText(item) {
            return item.textFormat !== undefined && item.font !== undefined && typeof item.text === "string"
                && item.color !== undefined && item.placeholderText === undefined
        }
        // Every visible piece of text below `item`, symbols left out (they
        // are pictures, not text).
        function texts(item, found) {
            if (!item.visible || item.opacity === 0)
                return found
            // Emoji are drawn in their own colours.
            if (isText(item) && item.text.trim().length > 0 && item.font.family !== Symbols.family
                    && item.font.family !== Theme.emojiFamily)
                found.push(item)
            for (let i = 0; i < item.children.length; ++i)
                texts(item.children[i], found)
            if (item.contentItem && item.contentItem.parent !== item && item.contentItem.children !== undefined)
                texts(item.contentItem, found)
            return found
        }
        function checkTexts(view, exempt) {
            const found = texts(view, [])
            verify(found.length > 1, "texts found: " + found.length)
            const failures = []
            for (const t of found) {
                if (exempt && exempt(t))
                    continue
                const r = ratio(seen(t, t.color, Theme.surface), Theme.surface)
                if (r < 4.5)
                    failures.push("\"" + t.text.substring(0, 40) + "\" " + r.toFixed(2))
            }
            compare(failures, [])
        }

        function test_themeColours() {
            verify(ratio(Theme.captionGrey, Theme.surface) >= 4.5, ratio(Theme.captionGrey, Theme.surface))
            verify(ratio(Theme.captionGrey, Theme.background) >= 4.5)
            verify(ratio(Theme.grey, Theme.background) >= 4.5)
            // What the issue measured before: grey at 50 % fails.
            verify(ratio(seen(root, Theme.greyAt(0.5), Theme.surface), Theme.surface) < 4.5)
        }

        function test_settingsPanel() {
            fixture.open(["🐟", "🦈"], ["x", "y"], ["red"], 1)
            const view = createTemporaryObject(settingsComponent, root)
            waitForRendering(view)
            // A colour left out of the picker is greyed on purpose, as a
            // disabled entry.
            checkTexts(view, t => t.objectName === "switchTitle" && Math.abs(t.color.a - 0.55) < 0.01
                                   && ["orange", "yellow", "green", "blue"].indexOf(t.text) >= 0)
        }

        function test_signIn() {
            const auth = createTemporaryObject(authComponent, root)
            const view = createTemporaryObject(signInComponent, root, { auth: auth })
            waitForRendering(view)
            checkTexts(view)
        }

        function test_emptyStates_data() {
            return [
                { tag: "noPlayers", state: "ready", tables: true, error: "" },
                { tag: "noTables", state: "ready", tables: false, error: "" },
                { tag: "noFlag", state: "noFlag", tables: false, error: "" },
                { tag: "cannotStart", state: "offline", tables: false, error: "\u201c/x\u201d was not found" },
            ]
        }
        function test_emptyStates(data) {
            const view = createTemporaryObject(emptyComponent, root, { monitorState: data.state, hasOpenTables: data.tables, launchError: data.error })
            waitForRendering(view)
            checkTexts(view)
        }

        // The editor: names, statistics, tag chips, the note's placeholder.
        function test_editor() {
            viewStore.reset()
            const added = viewStore.addPlayer({ name: "Ann", vpip: 23, pfr: 17, hands: 400, phraseTags: ["aggro"] })
            const list = createTemporaryObject(editorComponent, root, { model: viewStore.rowsOf(added.tableKeys[0]) })
            list.forceLayout()
            const row = list.itemAtIndex(0)
            // The editor fades in.
            tryVerify(() => row.editor && row.editor.opacity === 1)
            checkTexts(row)
        }
    }
}
