import QtQuick
import QtTest
import Tarnwick
import TarnwickTest

Item {
    id: root
    width: 360
    height: 700

    Component { id: authComponent; FakeAuthManager {} }
    Component {
        id: viewComponent
        SignInView {
            width: root.width
            height: root.height
            termsUrl: "https://tarnwick.app/terms"
            privacyUrl: "https://tarnwick.app/privacy"
        }
    }
    Component { id: spyComponent; SignalSpy {} }

    TestCase {
        name: "SignIn"
        when: windowShown

        function init() { Recorder.reset() }

        function makeView(properties) {
            const auth = createTemporaryObject(authComponent, root)
            const view = createTemporaryObject(viewComponent, root, Object.assign({ auth: auth }, properties || {}))
            waitForRendering(view)
            return view
        }
        function typeEmail(view, text) {
            const field = findChild(view, "emailField")
            field.forceActiveFocus()
            field.selectAll()
            keySequence(StandardKey.Delete)
            for (const c of text)
                keyClick(c)
        }

        // The button stays disabled for every invalid address.
        function test_emailRule_data() {
            return [
                { tag: "empty", text: "", valid: false },
                { tag: "no dot", text: "ann@example", valid: false },
                { tag: "no at", text: "ann.example.com", valid: false },
                { tag: "lone at", text: "@", valid: false },
                { tag: "starts with at", text: "@example.com", valid: false },
                { tag: "ends with at", text: "ann.b@", valid: false },
                { tag: "ends with at before spaces", text: "ann.b@  ", valid: false },
                { tag: "plain", text: "ann@example.com", valid: true },
                { tag: "surrounded by spaces", text: "  ann@example.com ", valid: true },
            ]
        }
        function test_emailRule(data) {
            const view = makeView()
            typeEmail(view, data.text)
            compare(view.email, data.text)
            compare(findChild(view, "submitButton").enabled, data.valid)
            compare(SignInRules.isValidEmail(data.text), data.valid)
        }

        function test_nonceRule() {
            const alphabet = SignInRules.nonceAlphabet()
            compare(alphabet.length, 64)
            verify(alphabet.indexOf("W") < 0)
            const seen = {}
            for (let n = 0; n < 50; ++n) {
                const nonce = SignInRules.makeNonce()
                compare(nonce.length, 32)
                for (const c of nonce)
                    verify(alphabet.indexOf(c) >= 0, "unexpected " + c)
                seen[nonce] = true
            }
            compare(Object.keys(seen).length, 50)
            const hash = SignInRules.sha256Hex("abc")
            compare(hash, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad")
            verify(/^[0-9a-f]{64}$/.test(SignInRules.sha256Hex(SignInRules.makeNonce())))
        }

        // Sending: the button reads "Sending…" with a spinner, both buttons
        // are disabled and the Apple button is dimmed; then the sent state.
        function test_sendingThenSent() {
            const view = makeView()
            typeEmail(view, " ann@example.com")
            keyClick(Qt.Key_Return)
            const auth = view.auth
            compare(auth.requests, ["magicLink: ann@example.com"])
            const submit = findChild(view, "submitButton")
            const apple = findChild(view, "appleButton")
            compare(submit.label, "Sending…")
            verify(findChild(view, "sendingSpinner").visible)
            verify(!submit.enabled)
            verify(!apple.enabled)
            compare(apple.opacity, 0.5)
            // A click while sending asks for nothing more.
            mouseClick(submit)
            compare(auth.requests.length, 1)

            auth.finishRequest("")
            tryCompare(view, "magicLinkSent", true)
            verify(findChild(view, "sentState").visible)
            verify(!findChild(view, "emailForm").visible)
            compare(findChild(view, "sentMessage").text, "We sent a sign-in link to  ann@example.com")
            compare(submit.label, "Continue with email")
            verify(apple.enabled)
            compare(Recorder.eventNames(), ["SignIn.Started", "MagicLink.Sent"])

            mouseClick(findChild(view, "differentEmailButton"))
            verify(!view.magicLinkSent)
            compare(view.email, "")
            compare(findChild(view, "emailField").text, "")
            verify(findChild(view, "emailForm").visible)
        }

        function test_failedSendShowsTheErrorAndKeepsTheForm() {
            const view = makeView()
            typeEmail(view, "ann@example.com")
            mouseClick(findChild(view, "submitButton"))
            view.auth.finishRequest("email rate limit exceeded")
            tryCompare(findChild(view, "errorText"), "text", "Couldn't send sign-in email: email rate limit exceeded")
            verify(!view.magicLinkSent)
            compare(Recorder.eventNames(), ["SignIn.Started"])
        }

        // The error line is 18 high when empty, and never collapses.
        function test_errorLineKeepsItsHeight() {
            const view = makeView()
            const line = findChild(view, "errorLine")
            const form = findChild(view, "form")
            compare(line.height, 18)
            const formY = form.mapToItem(view, 0, 0).y
            view.auth.setError("Email link is invalid or has expired")
            waitForRendering(view)
            verify(line.height >= 18)
            compare(findChild(view, "errorText").text, "Email link is invalid or has expired")
            verify(findChild(view, "errorText").visible)
            view.auth.clearError()
            waitForRendering(view)
            compare(line.height, 18)
            verify(!findChild(view, "errorText").visible)
            fuzzyCompare(form.mapToItem(view, 0, 0).y, formY, 1)
        }

        function test_appleButtonStartsTheBrowserSignIn() {
            const view = makeView()
            mouseClick(findChild(view, "appleButton"))
            compare(view.auth.requests, ["appleBrowser"])
            compare(view.auth.currentNonce.length, 32)
            compare(Recorder.events()[0].parameters.method, "apple")
        }

        function test_footerLinksGoThroughTheView() {
            const view = makeView()
            const spy = createTemporaryObject(spyComponent, root, { target: view, signalName: "openUrlRequested" })
            mouseClick(findChild(view, "termsLink"))
            mouseClick(findChild(view, "privacyLink"))
            compare(spy.count, 2)
            compare(spy.signalArguments[0][0], "https://tarnwick.app/terms")
            compare(spy.signalArguments[1][0], "https://tarnwick.app/privacy")
            // A link without a URL is left out.
            const bare = makeView({ termsUrl: "" })
            verify(!findChild(bare, "termsLink").visible)
            verify(findChild(bare, "privacyLink").visible)
        }

        // Every control is named and has its role, for screen readers, and
        // works through the assistive technology's press action.
        function test_accessibleNamesRolesAndActions() {
            const view = makeView()
            const field = findChild(view, "emailField")
            compare(Accessibility.name(field), "email")
            compare(Accessibility.role(field), "EditableText")
            const apple = findChild(view, "appleButton")
            compare(Accessibility.name(apple), "Sign in with Apple")
            compare(Accessibility.role(apple), "Button")
            const submit = findChild(view, "submitButton")
            compare(Accessibility.name(submit), "Continue with email")
            compare(Accessibility.role(submit), "Button")
            compare(Accessibility.name(findChild(view, "termsLink")), "Terms")
            compare(Accessibility.name(findChild(view, "privacyLink")), "Privacy")

            view.email = "ann@example.com"
            submit.Accessible.pressAction()
            compare(view.auth.requests, ["magicLink:ann@example.com"])
            compare(Accessibility.name(submit), "Sending…")
            // Disabled while sending: the action asks for nothing more.
            submit.Accessible.pressAction()
            compare(view.auth.requests.length, 1)
            view.auth.finishRequest("")
            tryCompare(view, "magicLinkSent", true)
            const different = findChild(view, "differentEmailButton")
            compare(Accessibility.name(different), "Try a different email")
            compare(Accessibility.role(different), "Button")
            different.Accessible.pressAction()
            verify(!view.magicLinkSent)
            compare(view.email, "")

            apple.Accessible.pressAction()
            compare(view.auth.requests[1], "appleBrowser")
            const spy = createTemporaryObject(spyComponent, root, { target: view, signalName: "openUrlRequested" })
            findChild(view, "privacyLink").Accessible.pressAction()
            compare(spy.count, 1)
        }
    }
}
