import QtQuick
import QtTest
import Tarnwick
import TarnwickTest

Item {
    id: root
    width: 360
    height: 700

    Component { id: welcomeComponent; WelcomeView {} }
    Component { id: consentComponent; ConsentView {} }
    Component { id: switchComponent; TarnwickSwitch { width: 300; text: "Crash reports" } }

    TestCase {
        name: "Onboarding"
        when: windowShown

        function init() { Recorder.reset() }

        function test_welcomeGotItSendsEventThenDismisses() {
            const view = createTemporaryObject(welcomeComponent, root)
            let order = []
            view.dismissed.connect(() => order.push("dismissed:" + Recorder.eventNames().join(",")))
            mouseClick(findChild(view, "gotItButton"))
            compare(order, ["dismissed:Welcome.Dismissed"])
        }

        function test_returnActivatesEachScreensButton() {
            const welcome = createTemporaryObject(welcomeComponent, root)
            const spy = createTemporaryObject(spyComponent, root, { target: welcome, signalName: "dismissed" })
            keyClick(Qt.Key_Return)
            compare(spy.count, 1)
            welcome.destroy()
            wait(0)
            const consent = createTemporaryObject(consentComponent, root)
            const spy2 = createTemporaryObject(spyComponent, root, { target: consent, signalName: "continued" })
            keyClick(Qt.Key_Return)
            compare(spy2.count, 1)
        }

        // First launch: both switches off; Continue stores false, false, true.
        function test_consentStoresChoicesOnlyOnContinue() {
            Recorder.clearSettings()
            const view = createTemporaryObject(consentComponent, root)
            compare(view.allowCrashReports, false)
            compare(view.allowAnalytics, false)
            const crash = findChild(findChild(view, "crashToggle"), "toggle")
            mouseClick(crash)
            compare(view.allowCrashReports, true)
            verify(!Recorder.hasSetting("tarnwick.consent.crash"))
            mouseClick(crash)
            mouseClick(findChild(view, "continueButton"))
            compare(Recorder.setting("tarnwick.consent.crash"), false)
            compare(Recorder.setting("tarnwick.consent.analytics"), false)
            compare(Recorder.setting("tarnwick.consent.shown"), true)
            // Declining analytics: the gate already sees the refusal.
            compare(Recorder.eventNames(), [])
        }

        function test_consentDecisionCarriesBothChoices() {
            Recorder.setSetting("tarnwick.consent.analytics", true)
            const view = createTemporaryObject(consentComponent, root)
            compare(view.allowAnalytics, true)
            mouseClick(findChild(findChild(view, "crashToggle"), "toggle"))
            mouseClick(findChild(view, "continueButton"))
            const events = Recorder.events()
            compare(events.length, 1)
            compare(events[0].name, "Consent.Decision")
            compare(events[0].parameters.analytics, "granted")
            compare(events[0].parameters.crashReports, "granted")
            compare(Recorder.setting("tarnwick.consent.crash"), true)
        }

        // "On" is the bright accent track with a white knob, "off" a dim
        // track; every user action emits toggled(), a change from code not.
        function test_themedSwitch() {
            const control = createTemporaryObject(switchComponent, root)
            const spy = createTemporaryObject(spyComponent, root, { target: control, signalName: "toggled" })
            const track = findChild(control, "toggle")
            const knob = findChild(control, "knob")
            compare(control.Accessible.role, Accessible.CheckBox)
            compare(control.Accessible.name, "Crash reports")
            verify(!control.Accessible.checked)
            verify(Qt.colorEqual(track.color, Theme.white(0.12)))

            mouseClick(track)
            verify(control.checked)
            compare(spy.count, 1)
            verify(control.Accessible.checked)
            tryVerify(() => Qt.colorEqual(track.color, Theme.accent), 1000)
            verify(Qt.colorEqual(knob.color, "white"))
            tryVerify(() => knob.x + knob.width / 2 > track.width / 2, 1000)

            // The assistive technology's toggle and press actions.
            control.Accessible.toggleAction()
            verify(!control.checked)
            control.Accessible.pressAction()
            verify(control.checked)
            compare(spy.count, 3)

            // The keyboard.
            control.forceActiveFocus()
            keyClick(Qt.Key_Space)
            verify(!control.checked)
            compare(spy.count, 4)

            control.checked = true
            compare(spy.count, 4)
        }

        // The consent rows are the same switch, named by their labels.
        function test_consentRowsAreThemedSwitches() {
            const view = createTemporaryObject(consentComponent, root)
            const crash = findChild(findChild(view, "crashToggle"), "switch")
            compare(crash.Accessible.name, "Crash reports")
            crash.Accessible.toggleAction()
            compare(view.allowCrashReports, true)
        }

        function test_privacyLinkOnlyForValidAddress() {
            const view = createTemporaryObject(consentComponent, root)
            verify(findChild(view, "privacyLink").visible)
            view.privacyPolicyUrl = "not a url"
            verify(!findChild(view, "privacyLink").visible)
        }
    }

    Component { id: spyComponent; SignalSpy {} }
}
