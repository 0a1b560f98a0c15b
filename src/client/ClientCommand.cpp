/*
 * Builds the command that starts the poker client and decides which running processes are that
 * client. configured() takes the command line from the environment, else QSettings, else the
 * simulator beside the program, and fromCommandLine splits it and fills in the executable name and
 * the marker. matches() and topProcesses() then pick the client out of a process list.
 */
#include "ClientCommand.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>

// TARNWICK_SIMULATOR_FROM_BINDIR, from CMake: the simulator's path relative
// to the program's folder.

bool ClientCommand::matches(const ProcessInfo &process) const
{
    // An empty executableName matches nothing, so an invalid command recognises no process. Only
    // the file name is compared: "/usr/lib/chromium/chromium" matches "chromium".
    if (executableName.isEmpty() || QFileInfo(process.executable).fileName() != executableName)
        return false;
    // The marker must equal a whole argument, not just part of one.
    return marker.isEmpty() || process.arguments.contains(marker);
}

QList<ProcessInfo> ClientCommand::topProcesses(const QList<ProcessInfo> &processes) const
{
    // All matching pids are collected first, so the parent check below does not depend on the
    // order of the list.
    QSet<qint64> clientPids;
    for (const ProcessInfo &process : processes)
        if (matches(process))
            clientPids.insert(process.pid);
    QList<ProcessInfo> top;
    for (const ProcessInfo &process : processes)
        if (clientPids.contains(process.pid) && !clientPids.contains(process.parentPid))
            top.append(process);
    return top;
}

ClientCommand ClientCommand::fromCommandLine(const QString &commandLine, const QString &executableName,
                                             const QString &marker)
{
    ClientCommand command;
    QStringList words = QProcess::splitCommand(commandLine);
    // A blank line yields a command that is not valid and has no unavailableReason.
    if (words.isEmpty())
        return command;
    command.program = words.takeFirst();
    command.arguments = words;
    command.executableName = executableName.isEmpty() ? QFileInfo(command.program).fileName() : executableName;
    command.marker = marker;
    if (command.marker.isEmpty()) {
        // If several --user-data-dir arguments are given, the last one becomes the marker.
        for (const QString &argument : std::as_const(command.arguments))
            if (argument.startsWith(QLatin1String("--user-data-dir=")))
                command.marker = argument;
    }
    return command;
}

QString ClientCommand::simulatorPath(const QString &programDirectory)
{
    // cleanPath removes the ".." parts of the relative path.
    return QDir::cleanPath(QDir(programDirectory).filePath(QStringLiteral(TARNWICK_SIMULATOR_FROM_BINDIR)));
}

QString ClientCommand::defaultCommandLine(const QString &programDirectory)
{
    // The table simulator in Chromium, with a profile folder of its own so
    // the user's browser is never mistaken for the client. It is looked for
    // beside the program, never in the checkout it was built from.
    const QString script = simulatorPath(programDirectory);
    if (!QFileInfo(script).isExecutable())
        return {};
    const QString profile = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
                                .filePath(QStringLiteral("Tarnwick/client-profile"));
    // splitCommand reads three quotes inside a quoted word as one literal quote, so a"b becomes
    // "a"""b". Quoting keeps paths with spaces as one word.
    auto quoted = [](QString word) {
        word.replace(QLatin1Char('"'), QLatin1String("\"\"\""));
        return QLatin1Char('"') + word + QLatin1Char('"');
    };
    QString line = quoted(script) + QLatin1Char(' ') + quoted(QStringLiteral("--user-data-dir=") + profile);
    // Without a display, a windowed Chromium cannot start.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        line += QStringLiteral(" --headless");
    return line;
}

ClientCommand ClientCommand::configured(const QString &programDirectory)
{
    // The settings are read only when the environment variable is empty.
    QString line = qEnvironmentVariable(commandVariable);
    if (line.isEmpty())
        line = QSettings().value(QLatin1String(settingsKey)).toString();
    // The executable override applies to configured lines as well as to the default.
    QString executable = qEnvironmentVariable(executableVariable);
    if (line.isEmpty()) {
        const QString directory = programDirectory.isNull() ? QCoreApplication::applicationDirPath() : programDirectory;
        line = defaultCommandLine(directory);
        if (line.isEmpty()) {
            ClientCommand none;
            none.unavailableReason = QStringLiteral("no client command is configured and this installation has no "
                                                    "table simulator (%1); set \"%2\" in the settings or %3")
                                         .arg(simulatorPath(directory), QLatin1String(settingsKey),
                                              QLatin1String(commandVariable));
            return none;
        }
        // For the default command, the name defaults to chromium rather than to the file name of
        // the simulator path.
        if (executable.isEmpty())
            executable = QStringLiteral("chromium");
    }
    // Without a marker variable, the default command's --user-data-dir argument becomes the
    // marker, so only processes using that profile folder count.
    return fromCommandLine(line, executable, qEnvironmentVariable(markerVariable));
}
