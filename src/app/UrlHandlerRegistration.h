#pragma once

#include <QByteArray>
#include <QString>

// `tarnwick --register-url-handler`: makes this program the user's handler
// of "tarnwick://" links, so an e-mailed sign-in link opens it. Nothing
// registers implicitly.
namespace UrlHandlerRegistration {

inline constexpr auto desktopFileName = "tarnwick.desktop";

struct Options {
    QString applicationsDirectory; // normally ~/.local/share/applications
    QString iconsDirectory;        // the icon goes to <dir>/hicolor/scalable/apps/tarnwick.svg
    QString program;               // the absolute path of the program to start
    QString dataDirectory;         // the data folder links open; empty: the default one
    QByteArray icon;               // the SVG icon; none when empty
    // Run when found in PATH; empty names skip them.
    QString updateDesktopDatabase = QStringLiteral("update-desktop-database");
    QString xdgMime = QStringLiteral("xdg-mime");
};

// ~/.local/share/applications and ~/.local/share/icons, following XDG_DATA_HOME.
Options userOptions(const QString &program);

// The desktop entry declaring the scheme, starting this program with the URL,
// and with --data-dir when the links are for another folder than the default.
QByteArray desktopEntry(const QString &program, const QString &dataDirectory = QString());

// The program a desktop entry starts (its Exec line's first word).
QString registeredProgram(const QByteArray &desktopEntry);
// The --data-dir its Exec line passes; empty when none.
QString registeredDataDirectory(const QByteArray &desktopEntry);

enum class Outcome { registered, alreadyRegistered, failed };
// Writes the desktop entry (and icon), then runs update-desktop-database
// and `xdg-mime default tarnwick.desktop x-scheme-handler/tarnwick` where
// they exist. An entry whose program still exists and that opens the same
// data folder is left alone; one whose program is gone, or that opens
// another folder, is replaced. The message says what happened.
Outcome registerHandler(const Options &options, QString *message);

} // namespace UrlHandlerRegistration
