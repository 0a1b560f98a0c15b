#include "UrlHandlerRegistration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace UrlHandlerRegistration {

Options userOptions(const QString &program)
{
    // The per-user data folder, usually ~/.local/share; the tool names and the icon are left unset
    // here.
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    Options options;
    options.applicationsDirectory = dataHome + QStringLiteral("/applications");
    options.iconsDirectory = dataHome + QStringLiteral("/icons");
    options.program = program;
    return options;
}

namespace {
// Quoting of the desktop entry's Exec key: a quoted argument escapes ", `, $
// and \ with a backslash, and the value itself escapes each backslash again.
QString quotedArgument(const QString &argument)
{
    // Example: a"b\c becomes a\"b\\c here, and after the next step the doubled form a\\"b\\\\c,
    // returned in quotes.
    QString quoted;
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // Doubling every backslash afterwards escapes the value itself, including the ones just added.
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

bool writeFile(const QString &path, const QByteArray &content, QString *error)
{
    // The folder is made first; it may not exist for a new user.
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        *error = QStringLiteral("cannot create %1").arg(QFileInfo(path).absolutePath());
        return false;
    }
    // QSaveFile writes aside and replaces the file only on commit, so a failed write leaves any
    // old entry as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

void runIfPresent(const QString &tool, const QStringList &arguments)
{
    // An empty tool name or a tool not found on the path is skipped silently.
    if (tool.isEmpty())
        return;
    const QString path = QStandardPaths::findExecutable(tool);
    if (path.isEmpty())
        return;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(path, arguments);
    // Waits up to ten seconds; the tool's exit status and output are not checked, and its errors
    // go to this process's error channel.
    process.waitForFinished(10000);
}
} // namespace

QByteArray desktopEntry(const QString &program, const QString &dataDirectory)
{
    // The --data-dir option is added only for a non-empty folder; %u in the Exec line is where the
    // desktop puts the link.
    QString command = quotedArgument(program);
    if (!dataDirectory.isEmpty())
        command += QStringLiteral(" --data-dir ") + quotedArgument(dataDirectory);
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Tarnwick\n"
                          "Comment=Your reads on every poker opponent\n"
                          "Exec=%1 %u\n"
                          "Icon=tarnwick\n"
                          "Terminal=false\n"
                          "Categories=Game;CardGame;\n"
                          "MimeType=x-scheme-handler/tarnwick;\n")
        .arg(command)
        .toUtf8();
}

namespace {
// The words of an entry's Exec line, unquoted.
QStringList execArguments(const QByteArray &entry)
{
    // Only the first Exec= line counts; an entry without one gives no words.
    for (const QByteArray &rawLine : entry.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (!line.startsWith(QLatin1String("Exec=")))
            continue;
        QString value = line.mid(5);
        // Undoes the value-level escaping first; the quote parsing below then undoes the argument
        // escaping, so a\\"b\\\\c in quotes reads back as a"b\c.
        value.replace(QLatin1String("\\\\"), QLatin1String("\\"));
        QStringList words;
        QString word;
        bool inWord = false;
        // Spaces outside quotes end a word, and runs of spaces make no empty words; a pair of
        // quotes with nothing between them still makes an empty word.
        for (qsizetype i = 0; i < value.size(); ++i) {
            const QChar c = value[i];
            if (c == QLatin1Char('"')) {
                inWord = true;
                // An unclosed quote runs to the end of the line.
                for (++i; i < value.size() && value[i] != QLatin1Char('"'); ++i) {
                    if (value[i] == QLatin1Char('\\') && i + 1 < value.size())
                        ++i;
                    word += value[i];
                }
            } else if (c == QLatin1Char(' ')) {
                if (inWord)
                    words.append(word);
                word.clear();
                inWord = false;
            } else {
                inWord = true;
                word += c;
            }
        }
        if (inWord)
            words.append(word);
        return words;
    }
    return {};
}
} // namespace

QString registeredProgram(const QByteArray &entry)
{
    const QStringList words = execArguments(entry);
    return words.isEmpty() ? QString() : words.first();
}

QString registeredDataDirectory(const QByteArray &entry)
{
    const QStringList words = execArguments(entry);
    const qsizetype at = words.indexOf(QStringLiteral("--data-dir"));
    // The option must follow the program (index above 0) and have a value; otherwise the result is
    // empty, as for an entry without a data folder.
    return at > 0 && at + 1 < words.size() ? words.at(at + 1) : QString();
}

Outcome registerHandler(const Options &options, QString *message)
{
    const QString entryPath = options.applicationsDirectory + QLatin1Char('/') + QLatin1String(desktopFileName);
    QFile existing(entryPath);
    // An entry that cannot be opened, such as one not yet written, goes straight to writing.
    if (existing.open(QIODevice::ReadOnly)) {
        const QByteArray entry = existing.readAll();
        const QString program = registeredProgram(entry);
        // Any executable program counts, not only options.program; an empty data folder matches an
        // entry without --data-dir.
        if (!program.isEmpty() && QFileInfo(program).isExecutable()
            && registeredDataDirectory(entry) == options.dataDirectory) {
            *message = QStringLiteral("tarnwick:// links already open %1 (%2)\n").arg(program, entryPath);
            return Outcome::alreadyRegistered;
        }
    }
    QString error;
    if (!writeFile(entryPath, desktopEntry(options.program, options.dataDirectory), &error)) {
        *message = QStringLiteral("Could not register the tarnwick:// handler: %1\n").arg(error);
        return Outcome::failed;
    }
    // A failed icon write does not fail the registration; only the entry's write does.
    if (!options.icon.isEmpty() && !options.iconsDirectory.isEmpty())
        writeFile(options.iconsDirectory + QStringLiteral("/hicolor/scalable/apps/tarnwick.svg"), options.icon, &error);
    runIfPresent(options.updateDesktopDatabase, {options.applicationsDirectory});
    // Makes this entry the default handler for the tarnwick scheme.
    runIfPresent(options.xdgMime, {QStringLiteral("default"), QLatin1String(desktopFileName), QStringLiteral("x-scheme-handler/tarnwick")});
    const QString folder = options.dataDirectory.isEmpty() ? QString() : QStringLiteral(" with --data-dir ") + options.dataDirectory;
    *message = QStringLiteral("tarnwick:// links now open %1%2 (%3)\n").arg(options.program, folder, entryPath);
    return Outcome::registered;
}

} // namespace UrlHandlerRegistration
