import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Tarnwick

// The search field. It shows `text` (the store's query) and reports every
// keystroke with edited(); it never keeps a query of its own, so clearing
// the store's query clears the field.
Rectangle {
    id: bar
    property string text
    property alias field: field
    signal edited(string text)
    // Escape in the field: clear and close the search.
    signal closeRequested()

    radius: 6
    color: Theme.surface
    implicitHeight: row.implicitHeight + 12

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        anchors.topMargin: 6
        anchors.bottomMargin: 6
        spacing: 6
        SymbolIcon { symbol: "magnifyingglass"; size: 12; color: Theme.grey }
        TextField {
            id: field
            objectName: "searchField"
            Layout.fillWidth: true
            text: bar.text
            onTextEdited: bar.edited(text)
            placeholderText: "search players..."
            Accessible.name: "search players"
            placeholderTextColor: Theme.captionGrey
            font.pixelSize: 12
            color: "white"
            padding: 0
            background: null
            selectByMouse: true
            Keys.onEscapePressed: bar.closeRequested()
        }
    }
}
