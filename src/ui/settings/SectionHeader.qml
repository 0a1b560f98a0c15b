import QtQuick
import Tarnwick

// A section's title, drawn in lowercase small monospaced letters.
Text {
    property string title

    text: title.toLowerCase()
    textFormat: Text.PlainText
    font.family: Theme.monospaceFamily
    font.pixelSize: 10
    font.bold: true
    font.letterSpacing: 0.5
    color: Theme.captionGrey
    bottomPadding: 6
    Accessible.role: Accessible.Heading
    Accessible.name: text
}
