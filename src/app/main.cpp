#include "app/CommandLine.h"
#include "app/Headless.h"
#include "app/Launch.h"
#include "app/ObjectTreeProbe.h"
#include "app/Screenshots.h"
#include "app/SingleInstance.h"
#include "app/UrlHandlerRegistration.h"
#include "app/TarnwickApp.h"
#include "common/BuildConfig.h"
#include "common/Log.h"
#include "common/TerminationSignals.h"
#include "common/Log.h"
#include "services/Analytics.h"
#include "services/UpdateCheck.h"
#include "store/DataFolderLock.h"
#include "store/ExportCommand.h"
#include "store/PlayerStore.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>

#include <cstdio>
#include <cstdlib>
#include <memory>

Q_IMPORT_QML_PLUGIN(TarnwickPlugin)

namespace {
void setApplicationIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Tarnwick"));
    QCoreApplication::setApplicationName(QStringLiteral("Tarnwick"));
    QCoreApplication::setApplicationVersion(BuildConfig::version());
}

// Loads the store, writes the export file and exits; needs no display.
int runExport(int argc, char **argv, const CommandLine &options)
{
    QCoreApplication app(argc, argv);
    setApplicationIdentity();
    // With the export on stdout, stdout carries the export only.
    if (options.exportFile == QStringLiteral("-"))
        Log::setSink(Log::Sink::standardError);
    // Not a launch: no usage signal, no crash report sent or discarded, and
    // so nothing in the data folder changes (another program may own it).
    return runExportCommand(options.dataDirectory, options.exportFile);
}

// Writes the user's desktop entry for tarnwick:// links; never implicit.
// Links registered for another data folder than the default open that one.
int runRegisterUrlHandler(int argc, char **argv, const CommandLine &options)
{
    QCoreApplication app(argc, argv);
    setApplicationIdentity();
    UrlHandlerRegistration::Options registration = UrlHandlerRegistration::userOptions(QCoreApplication::applicationFilePath());
    const QString dataDirectory = QDir(options.dataDirectory).absolutePath();
    if (dataDirectory != QDir(PlayerStore::defaultDataDirectory()).absolutePath())
        registration.dataDirectory = dataDirectory;
    if (QFile icon(QStringLiteral(":/Tarnwick/tarnwick.svg")); icon.open(QIODevice::ReadOnly))
        registration.icon = icon.readAll();
    QString message;
    const auto outcome = UrlHandlerRegistration::registerHandler(registration, &message);
    std::fputs(message.toLocal8Bit().constData(), outcome == UrlHandlerRegistration::Outcome::failed ? stderr : stdout);
    return outcome == UrlHandlerRegistration::Outcome::failed ? 1 : 0;
}

// A window already open on this data folder takes the links (or comes to
// the front); true when it did, and this process has nothing more to do.
bool handedToRunningWindow(const QString &instanceName, const QList<QUrl> &urls)
{
    switch (SingleInstance::handOff(instanceName, urls)) {
    case SingleInstance::HandOff::handedOff:
        return true;
    case SingleInstance::HandOff::noAnswer:
        std::fputs("Tarnwick already runs with this data folder but did not answer.\n", stderr);
        std::exit(1);
    case SingleInstance::HandOff::tooLong:
        std::fprintf(stderr, "The link is too long to hand to the Tarnwick window already open (at most %lld bytes).\n",
                     static_cast<long long>(SingleInstance::maximumMessage));
        std::exit(1);
    case SingleInstance::HandOff::foreignOwner:
        // Not the user's own window: it gets nothing, and this one opens.
        std::fprintf(stderr, "Another user's program listens on %s; no link was handed to it.\n",
                     QFile::encodeName(instanceName).constData());
        break;
    case SingleInstance::HandOff::noInstance:
        break;
    }
    return false;
}

int runWindow(int argc, char **argv, const CommandLine &options)
{
    // First of all, before the data folder is touched: a link must reach
    // the window that already runs on this folder.
    const QString instanceName = SingleInstance::serverName(options.dataDirectory);
    if (!instanceName.isEmpty() && handedToRunningWindow(instanceName, options.urls))
        return 0;
    // A QApplication, for the platform's save dialog (QFileDialog).
    QApplication app(argc, argv);
    SingleInstance instance(instanceName);
    if (instanceName.isEmpty()) {
        qCWarning(lcApp) << "Links cannot reach this window: there is no private folder for its socket";
    } else if (!instance.listen()) {
        // Another start won the race to listen: hand over to it instead.
        if (handedToRunningWindow(instanceName, options.urls))
            return 0;
        qCWarning(lcApp) << "Links cannot reach this window:" << instance.errorString();
    }
    setApplicationIdentity();
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/Tarnwick/tarnwick.svg")));
    quitOnTerminationSignals(&app);
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    DataFolderLock lock(options.dataDirectory);
    if (!lock.tryLock()) {
        std::fputs((lock.message() + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
        return 1;
    }

    Launch::begin();
    const auto openInBrowser = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    TarnwickApp shell({options.dataDirectory, options.port, options.launchClient, {},
                       TarnwickApp::configuredAccount(openInBrowser), openInBrowser});
    shell.makeObjects();

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &app,
                     [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/Tarnwick/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    std::unique_ptr<ObjectTreeProbe> probe;
    if (const QString socket = qEnvironmentVariable(ObjectTreeProbe::environmentVariable); !socket.isEmpty())
        probe = std::make_unique<ObjectTreeProbe>(window, socket);
    QObject::connect(&instance, &SingleInstance::urlReceived, &shell, &TarnwickApp::openUrl);
    QObject::connect(&instance, &SingleInstance::activationRequested, window, [window] {
        window->show();
        window->raise();
        window->requestActivate();
    });
    for (const QUrl &url : options.urls)
        shell.openUrl(url);
    return app.exec();
}
} // namespace

int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    setApplicationIdentity();
    CommandLine options;
    QString message;
    int exitCode = 0;
    if (!options.parse(arguments, &message, &exitCode)) {
        std::fputs(message.toLocal8Bit().constData(), exitCode == 0 ? stdout : stderr);
        return exitCode;
    }
    if (options.mode == CommandLine::Mode::checkUpdates)
        return UpdateCheck::runCommandLine(argc, argv);
    // The crash report and the analytics queue live beside the data files.
    Analytics::setDataDirectory(options.dataDirectory);
    if (options.mode == CommandLine::Mode::exportData)
        return runExport(argc, argv, options);
    if (options.mode == CommandLine::Mode::registerUrlHandler)
        return runRegisterUrlHandler(argc, argv, options);
    if (options.mode == CommandLine::Mode::screenshots)
        return Screenshots::run(argc, argv, options.screenshotsDirectory);
    // Before any QGuiApplication: headless mode needs no display.
    if (options.mode == CommandLine::Mode::headless)
        return Headless::run(argc, argv, Headless::Options{options.dataDirectory, options.port, options.launchClient});
    return runWindow(argc, argv, options);
}
