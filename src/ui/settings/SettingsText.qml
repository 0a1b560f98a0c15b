import QtQuick

// Plain text of the panel, read out by screen readers as it is shown.
Text {
    textFormat: Text.PlainText
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
