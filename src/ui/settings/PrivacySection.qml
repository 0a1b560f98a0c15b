import QtQuick
import QtQuick.Layouts
import Tarnwick

// The two consent choices, written at once; they are read at the next
// launch.
ColumnLayout {
    id: section
    // Read when the panel is built.
    property bool allowCrashReports: UserDefaults.boolValue("tarnwick.consent.crash")
    property bool allowAnalytics: UserDefaults.boolValue("tarnwick.consent.analytics")

    spacing: 6
    SectionHeader { title: "Privacy" }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 4
        SettingsToggleRow {
            objectName: "crashReportsRow"
            Layout.fillWidth: true
            label: "crash reports"
            caption: "anonymous stack traces via sentry — no player data"
            checked: section.allowCrashReports
            onSwitched: on => {
                section.allowCrashReports = on
                UserDefaults.setBool("tarnwick.consent.crash", on)
            }
        }
        SettingsToggleRow {
            objectName: "analyticsRow"
            Layout.fillWidth: true
            label: "usage analytics"
            caption: "coarse events via telemetrydeck — no personal data, no hands"
            checked: section.allowAnalytics
            onSwitched: on => {
                section.allowAnalytics = on
                UserDefaults.setBool("tarnwick.consent.analytics", on)
            }
        }
    }
    SettingsText {
        Layout.fillWidth: true
        topPadding: 4
        text: "changes take effect at next launch"
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 9
        color: Theme.captionGrey
    }
}
