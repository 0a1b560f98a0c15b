import QtQuick
import QtQuick.Layouts
import Tarnwick

// The rounded "Background" card the sections draw their content on. Its
// children are laid out in a column.
Rectangle {
    id: card
    default property alias content: column.data
    property real horizontalPadding: 8
    property real verticalPadding: 6
    property alias spacing: column.spacing

    radius: 6
    color: Theme.background
    implicitWidth: column.implicitWidth + 2 * horizontalPadding
    implicitHeight: column.implicitHeight + 2 * verticalPadding

    ColumnLayout {
        id: column
        spacing: 0
        anchors.fill: parent
        anchors.leftMargin: card.horizontalPadding
        anchors.rightMargin: card.horizontalPadding
        anchors.topMargin: card.verticalPadding
        anchors.bottomMargin: card.verticalPadding
    }
}
