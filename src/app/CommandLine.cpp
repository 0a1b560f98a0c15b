/*
 * Parses the program's arguments with QCommandLineParser into the CommandLine fields and settles
 * on one run mode. Help and version stop parsing, returning false with their text and exit code 0.
 * Every other failure returns false with a message and exit code 1. Positional arguments must be
 * valid URLs in the program's own link scheme. The mode options are checked in a fixed order, and
 * each one refuses if an earlier one has already left window mode, so at most one mode option is
 * ever accepted.
 */
#include "CommandLine.h"

#include "common/BuildConfig.h"
#include "store/PlayerStore.h"

#include <QCommandLineParser>
#include <QFileInfo>

bool CommandLine::parse(const QStringList &arguments, QString *message, int *exitCode)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Tarnwick: reads your poker tables and keeps your reads on every opponent."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption dataDirOption(QStringLiteral("data-dir"),
                                           QStringLiteral("Folder that holds players.json and the other data files (default: %1).")
                                               .arg(PlayerStore::defaultDataDirectory()),
                                           QStringLiteral("DIR"));
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("DevTools port of the poker client (default: 9222)."),
                                        QStringLiteral("N"), QStringLiteral("9222"));
    const QCommandLineOption exportOption(QStringLiteral("export"),
                                          QStringLiteral("Write every saved player and the catalogs to FILE as JSON, then exit."),
                                          QStringLiteral("FILE"));
    parser.addOption(dataDirOption);
    parser.addOption(portOption);
    parser.addOption(exportOption);
    const QCommandLineOption headlessOption(
        QStringLiteral("headless"),
        QStringLiteral("Read the poker client without a window: one JSON object per event on stdout, log lines on stderr."));
    parser.addOption(headlessOption);
    const QCommandLineOption noLaunchOption(
        QStringLiteral("no-launch"),
        QStringLiteral("Watch the poker client, but never start or quit it."));
    parser.addOption(noLaunchOption);
    const QCommandLineOption screenshotsOption(
        QStringLiteral("screenshots"),
        QStringLiteral("Render the main screens with a small fixture database to PNG files in DIR (offscreen), then exit."),
        QStringLiteral("DIR"));
    parser.addOption(screenshotsOption);
    const QCommandLineOption registerOption(
        QStringLiteral("register-url-handler"),
        QStringLiteral("Make this program the handler of tarnwick:// links for the current user, then exit."));
    parser.addOption(registerOption);
    parser.addPositionalArgument(QStringLiteral("url"), QStringLiteral("tarnwick:// links to open (sign-in links)."), QStringLiteral("[URL...]"));
    const QCommandLineOption checkUpdatesOption(
        QStringLiteral("check-updates"),
        QStringLiteral("Check the update feed once without a window: one JSON line on stdout, then exit."));
    parser.addOption(checkUpdatesOption);

    *exitCode = 1;
    // The exit code was set to 1 just before this, so every failure path below returns it without
    // setting it again; only help and version change it to 0.
    if (!parser.parse(arguments)) {
        *message = parser.errorText() + QLatin1Char('\n');
        return false;
    }
    if (parser.isSet(helpOption)) {
        // The help is asked for before any QCoreApplication exists, which
        // leaves Qt without the program's name for the usage line.
        const QString name = arguments.isEmpty() ? QString() : QFileInfo(arguments.constFirst()).fileName();
        *message = parser.helpText().replace(QLatin1String("<executable_name>"),
                                             name.isEmpty() ? QStringLiteral("tarnwick") : name);
        *exitCode = 0;
        // Returns false although nothing failed: the caller prints the help text and exits with
        // code 0 instead of running.
        return false;
    }
    if (parser.isSet(versionOption)) {
        *message = QStringLiteral("Tarnwick %1\n").arg(BuildConfig::version());
        *exitCode = 0;
        // Like help, false here means "print and exit with 0", not an error.
        return false;
    }
    // Cleared first, so a second parse on the same object does not keep links from the first.
    urls.clear();
    for (const QString &argument : parser.positionalArguments()) {
        // StrictMode marks malformed input as invalid instead of correcting it, so such an
        // argument is reported as unexpected.
        const QUrl url(argument, QUrl::StrictMode);
        if (!url.isValid() || url.scheme() != QLatin1String("tarnwick")) {
            *message = QStringLiteral("Unexpected argument: %1\n").arg(argument);
            return false;
        }
        urls.append(url);
    }

    // Without --data-dir the store's default folder is used, the same path the help text names.
    dataDirectory = parser.isSet(dataDirOption) ? parser.value(dataDirOption) : PlayerStore::defaultDataDirectory();
    bool ok = false;
    // The port option has a default value, so it is read even when --port is absent. Example:
    // "70000" parses but is over 65535 and is refused; "0" and "abc" are refused too.
    const uint value = parser.value(portOption).toUInt(&ok);
    if (!ok || value == 0 || value > 65535) {
        *message = QStringLiteral("Invalid port: %1\n").arg(parser.value(portOption));
        return false;
    }
    // The range check above keeps the value within quint16.
    port = quint16(value);
    launchClient = !parser.isSet(noLaunchOption);
    mode = Mode::window;
    // Export is checked first, so combining it with a later mode option fails with that later
    // option's message; for example --export with --screenshots reports that --screenshots cannot
    // be combined.
    if (parser.isSet(exportOption)) {
        exportFile = parser.value(exportOption);
        // An explicitly empty value, as in --export=, is refused here, because an empty path
        // cannot name the file.
        if (exportFile.isEmpty()) {
            *message = QStringLiteral("--export needs a file name\n");
            return false;
        }
        mode = Mode::exportData;
    }
    if (parser.isSet(headlessOption)) {
        // Headless needs to check only against export, the one mode that can be set before it.
        if (mode == Mode::exportData) {
            *message = QStringLiteral("--headless and --export cannot be combined\n");
            return false;
        }
        mode = Mode::headless;
    }
    if (parser.isSet(screenshotsOption)) {
        // Any earlier mode (export or headless) refuses screenshots.
        if (mode != Mode::window) {
            *message = QStringLiteral("--screenshots cannot be combined with another mode\n");
            return false;
        }
        screenshotsDirectory = parser.value(screenshotsOption);
        mode = Mode::screenshots;
    }
    if (parser.isSet(registerOption)) {
        // Refused after any of export, headless or screenshots.
        if (mode != Mode::window) {
            *message = QStringLiteral("--register-url-handler cannot be combined with another mode\n");
            return false;
        }
        mode = Mode::registerUrlHandler;
    }
    if (parser.isSet(checkUpdatesOption)) {
        // Check-updates comes last, so it is refused with any other mode option.
        if (mode != Mode::window) {
            *message = QStringLiteral("--check-updates cannot be combined with another mode\n");
            return false;
        }
        mode = Mode::checkUpdates;
    }
    // Reaching this point means at most one mode option was given, and the port and links are
    // valid.
    return true;
}
