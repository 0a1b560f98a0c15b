import QtQuick
import Tarnwick

// A small indeterminate spinner: twelve spokes with a bright one stepping
// round once a second. Stepping draws twelve frames a second where a
// smoothly turning indicator draws one per display refresh, which kept a
// waiting program busy.
//
// A spinner that waits a long time can come to rest: after restAfter
// milliseconds of turning it shows a still hourglass and draws nothing
// more, and it turns again when restKey changes (the state it waits in).
Item {
    id: spinner
    property bool running: true
    property color color: Theme.grey
    // The bright spoke, 0 to 11.
    property int step: 0
    // Milliseconds of turning before it rests; 0: it never rests.
    property int restAfter: 0
    property var restKey
    readonly property bool resting: rest.resting

    onRestKeyChanged: rest.wake()
    onRunningChanged: rest.wake()

    implicitWidth: 20
    implicitHeight: 20

    Timer {
        objectName: "stepTimer"
        interval: 83
        repeat: true
        running: spinner.running && spinner.visible && !rest.resting
        onTriggered: spinner.step = (spinner.step + 1) % 12
    }
    Timer {
        id: rest
        property bool resting: false
        function wake() {
            resting = false
            if (running)
                restart()
        }
        interval: Math.max(1, spinner.restAfter)
        running: spinner.restAfter > 0 && spinner.running && spinner.visible && !resting
        onTriggered: resting = true
    }
    SymbolIcon {
        objectName: "restSymbol"
        anchors.centerIn: parent
        visible: rest.resting
        symbol: "hourglass"
        size: spinner.height * 0.8
        color: spinner.color
    }
    Repeater {
        model: rest.resting ? 0 : 12
        Rectangle {
            required property int index
            x: (spinner.width - width) / 2
            width: Math.max(1.5, spinner.width / 10)
            height: spinner.height * 0.28
            radius: width / 2
            color: spinner.color
            // The spokes behind the bright one fade out.
            opacity: 1 - 0.8 * ((spinner.step - index + 12) % 12) / 11
            transform: Rotation { origin.x: width / 2; origin.y: spinner.height / 2; angle: index * 30 }
        }
    }
}
