/*
 * Builds the program-wide objects once and hands them to QML through the one registered instance.
 * The constructor only reads the welcome key and hooks quitting. makeObjects() must run before the
 * views use the store, reader, monitor or account; URLs opened before that are queued and replayed
 * at its end. Reader events go through a ReaderForwarder into the store, and what the store did
 * reaches the sidebar through SidebarEvents. Account signals choose between the sign-in screen and
 * the sidebar, and contentShown() and startReader() each start their work once per instance.
 */
#include "TarnwickApp.h"

#include "Launch.h"
#include "PlayerEditor.h"
#include "SidebarEvents.h"
#include "WindowBehaviorController.h"
#include "client/CWGMonitor.h"
#include "client/ClientLauncher.h"
#include "reader/CDPPlayerReader.h"
#include "auth/SecretStore.h"
#include "auth/SupabaseAuthManager.h"
#include "common/BuildConfig.h"
#include "common/Log.h"
#include "services/Analytics.h"
#include "services/UpdateController.h"
#include "store/PlayerStore.h"
#include "store/SearchResultModel.h"
#include "store/TableSectionModel.h"

#include <QCoroTask>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QQmlEngine>
#include <QSettings>
#include <QUrl>
#include <QWindow>

namespace {
// The most recently constructed app. Only that same object's destructor clears it, so destroying
// an older instance does not null a newer one.
TarnwickApp *s_instance = nullptr;
}

TarnwickApp::TarnwickApp(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    // Set first, so create() returns this object when the QML engine asks for the singleton; a
    // later TarnwickApp replaces it.
    s_instance = this;
    // A missing key reads as false, so a first run shows the welcome sheet until dismissWelcome()
    // stores the key.
    m_showWelcome = !QSettings().value(QLatin1String(Launch::welcomeShownKey), false).toBool();
    // Every quit (the menu, Ctrl+Q, the window closing, SIGINT, SIGTERM)
    // ends here: pending edits are saved and every file is written before
    // the program ends.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        // Editors commit before the store flushes, so whatever they save is part of the final
        // write.
        commitPendingEdits();
        // The store is null when quitting happens before makeObjects() ran; then there is nothing
        // to flush.
        if (m_store)
            m_store->flush();
    });
}

TarnwickApp::~TarnwickApp()
{
    // Clears the global only when it still points at this object.
    if (s_instance == this)
        s_instance = nullptr;
}

TarnwickApp *TarnwickApp::instance()
{
    return s_instance;
}

TarnwickApp *TarnwickApp::create(QQmlEngine *, QJSEngine *)
{
    // Keeps the engine from taking ownership of the returned object, which this code owns. Returns
    // null when no instance was constructed yet.
    QJSEngine::setObjectOwnership(s_instance, QJSEngine::CppOwnership);
    return s_instance;
}

void TarnwickApp::makeObjects()
{
    // A second call does nothing, so views that already hold these objects never see them
    // replaced.
    if (m_store)
        return;
    // The players file loads on the store's writer thread while the window
    // comes up; whatever needs the records before then waits for it.
    m_store = std::make_unique<PlayerStore>(m_options.dataDirectory, systemClock(), nullptr,
                                            PlayerStore::Access::readWrite, PlayerStore::Loading::behind);
    // Both models get the store as a plain pointer; they are declared after m_store, so they are
    // destroyed before it.
    m_sections = std::make_unique<TableSectionModel>(m_store.get());
    m_search = std::make_unique<SearchResultModel>(m_store.get());
    m_windowBehavior = std::make_unique<WindowBehaviorController>();
    // The command is read from the settings now; setClientCommandLine() hands later changes to the
    // monitor.
    m_launcher = std::make_unique<ClientLauncher>(ClientCommand::configured(), m_options.port);
    // The monitor keeps the launcher as a plain pointer; m_launcher is declared earlier, so it
    // outlives the monitor.
    m_monitor = std::make_unique<CWGMonitor>(m_launcher.get());
    // The client's window opens over ours: come back to the front once it
    // is up, so the user sees where its tables will be listed.
    connect(m_monitor.get(), &CWGMonitor::launched, this, &TarnwickApp::bringWindowToFront);
    m_events = std::make_unique<SidebarEvents>();
    // An injected controller is not owned. Otherwise the shared one is used, and its links open in
    // the desktop's browser.
    if (m_options.updateController) {
        m_updateController = m_options.updateController;
    } else {
        UpdateController *updates = UpdateController::shared();
        updates->setUrlOpener([](const QUrl &url) { QDesktopServices::openUrl(url); });
        m_updateController = updates;
    }
    // makeReader replaces the DevTools reader; the default reader uses the same port as the
    // launcher (9222 unless set).
    if (m_options.makeReader) {
        m_reader = m_options.makeReader();
    } else {
        ReaderOptions readerOptions;
        readerOptions.port = m_options.port;
        m_reader = std::make_unique<CDPPlayerReader>(readerOptions);
    }
    // Needs the reader, the store and the events object, so it runs after all three exist.
    connectReader();
    // Without makeAuth, or when it returns null (configuredAccount does so with no backend URL),
    // the program has no account.
    if (m_options.makeAuth)
        m_auth = m_options.makeAuth();
    if (m_auth) {
        connect(m_auth.get(), &AuthManager::sessionChanged, this, &TarnwickApp::updateRootScreen);
        connect(m_auth.get(), &AuthManager::hadCachedSessionChanged, this, &TarnwickApp::updateRootScreen);
    }
    // Runs even without an account so the screen is settled; with no account it stays "sidebar".
    updateRootScreen();
    // std::exchange empties the queue before the replay; the store now exists, so openUrl() does
    // not queue again.
    for (const QUrl &url : std::exchange(m_pendingUrls, {}))
        openUrl(url);
}

// The backend URL is read when the returned function runs, not when it is made; an empty URL gives
// no account.
std::function<std::unique_ptr<AuthManager>()> TarnwickApp::configuredAccount(std::function<bool(const QUrl &)> openUrl)
{
    return [openUrl] () -> std::unique_ptr<AuthManager> {
        const QString backendUrl = BuildConfig::backendUrl();
        if (backendUrl.isEmpty())
            return nullptr;
        SupabaseAuthManager::Options options;
        options.client.projectUrl = QUrl(backendUrl);
        options.client.publicKey = BuildConfig::backendPublicKey();
        options.ownedStorage = std::make_unique<KeychainSecretStore>(QStringLiteral("Tarnwick"));
        options.openUrl = openUrl;
        return std::make_unique<SupabaseAuthManager>(std::move(options));
    };
}

void TarnwickApp::updateRootScreen()
{
    // Sign-in only when there is an account with neither a current nor a cached session; an
    // account with a cached session that is not yet restored shows the sidebar.
    const bool signIn = m_auth && !m_auth->session() && !m_auth->hadCachedSession();
    const QString screen = signIn ? QStringLiteral("signIn") : QStringLiteral("sidebar");
    // An unchanged screen emits nothing, so repeated session signals do not re-notify QML.
    if (m_rootScreen == screen)
        return;
    m_rootScreen = screen;
    Q_EMIT rootScreenChanged();
}

void TarnwickApp::openUrl(const QUrl &url)
{
    // The objects are not made yet: the link waits for makeObjects().
    if (!m_store) {
        m_pendingUrls.append(url);
        return;
    }
    // The query and fragment are removed from the logged link, so whatever it carries there is not
    // written to the log.
    if (!m_auth) {
        Log::line(QStringLiteral("Ignored link (no account service is configured): ") + Log::escaped(url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment)));
        return;
    }
    m_auth->openUrl(url);
}

void TarnwickApp::openExternalUrl(const QUrl &url)
{
    // Only http and https pages open; any other scheme, an invalid URL or a missing opener does
    // nothing.
    if (!url.isValid() || !(url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")))
        return;
    if (m_options.openExternalUrl)
        m_options.openExternalUrl(url);
}

void TarnwickApp::connectReader()
{
    // The store hears every reader event through the forwarder; the sidebar
    // hears what the store did with it.
    m_forwarder = std::make_unique<ReaderForwarder>(m_reader.get(), m_store.get());
    SidebarEvents *events = m_events.get();
    connect(m_forwarder.get(), &ReaderForwarder::observationImported, events,
            [events](const PlayerObservation &observation, const ImportResult &result) {
                // Rejected imports never reach the sidebar; any other outcome reports the row with
                // its table's key from game type and table ID.
                if (result.outcome != ImportResult::Outcome::Rejected)
                    Q_EMIT events->rowObserved(result.rowKey, tableKey(observation.gameType, observation.tableID));
            });
    // Sections that leave because their tables closed fade out.
    connect(m_forwarder.get(), &ReaderForwarder::tablesClosed, events, &SidebarEvents::tablesSynced);
    // An empty list of live tables means no table is open.
    connect(m_forwarder.get(), &ReaderForwarder::liveTablesSynced, events, [events](const QStringList &tableIDs) {
        events->setHasOpenTables(!tableIDs.isEmpty());
        Q_EMIT events->tablesSynced();
    });
    // The active table goes straight from the reader to the sidebar, not through the store.
    connect(m_reader.get(), &PlayerReader::activeTableChanged, events, &SidebarEvents::setActiveTableID);
}

QString TarnwickApp::privacyPolicyUrl() const
{
    return BuildConfig::privacyUrl();
}

QString TarnwickApp::termsUrl() const
{
    return BuildConfig::termsUrl();
}

void TarnwickApp::setShowWelcome(bool show)
{
    if (m_showWelcome == show)
        return;
    m_showWelcome = show;
    Q_EMIT showWelcomeChanged();
}

void TarnwickApp::setShowConsent(bool show)
{
    if (m_showConsent == show)
        return;
    m_showConsent = show;
    Q_EMIT showConsentChanged();
}

void TarnwickApp::dismissWelcome()
{
    QSettings settings;
    settings.setValue(QLatin1String(Launch::welcomeShownKey), true);
    settings.sync();
    setShowWelcome(false);
    // The consent sheet follows the welcome sheet only while the consent key is still unset.
    if (!settings.value(QLatin1String(Analytics::consentShownKey), false).toBool())
        setShowConsent(true);
}

void TarnwickApp::continueConsent()
{
    setShowConsent(false);
}

void TarnwickApp::contentShown()
{
    // The start-up tasks run once, however often the content is shown.
    if (m_contentShown)
        return;
    m_contentShown = true;
    firstAppearance();
    startClientTask();
    startUpdateTask();
}

void TarnwickApp::firstAppearance()
{
    // A user who quit while the consent sheet was up sees it again.
    QSettings settings;
    // The welcome key is set but the consent key is not: the user quit while the consent sheet was
    // up.
    if (settings.value(QLatin1String(Launch::welcomeShownKey), false).toBool()
        && !settings.value(QLatin1String(Analytics::consentShownKey), false).toBool())
        setShowConsent(true);
}

void TarnwickApp::startClientTask()
{
    if (!m_monitor)
        return;
    m_monitor->start();
    // With launchClient off the monitor still watches the client but never starts it.
    if (!m_options.launchClient)
        return;
    // The result is not used: the monitor reports the client's state.
    QCoro::connect(m_monitor->ensureClientRunning(), this, [](bool) {});
}

void TarnwickApp::startUpdateTask()
{
    if (m_updateController)
        m_updateController->checkInBackground();
}

void TarnwickApp::startReader()
{
    // Starts at most once, and not at all before a reader exists.
    if (m_readerStarted || !m_reader)
        return;
    m_readerStarted = true;
    qCDebug(lcApp) << "reader started";
    m_reader->startMonitoring();
}

void TarnwickApp::restartClient()
{
    if (m_monitor)
        m_monitor->restart();
}

void TarnwickApp::commitPendingEdits()
{
    PlayerEditor::commitAll();
}

void TarnwickApp::clearInactiveSeatings(const QString &variant, const QString &mode)
{
    // Unknown variant or mode text, or no store yet, makes the call do nothing.
    const auto v = gameVariantFromRaw(variant);
    const auto m = gameModeFromRaw(mode);
    if (m_store && v && m)
        m_store->clearInactiveSeatings(GameType{*v, *m});
}

QString TarnwickApp::clientCommandLine() const
{
    return QSettings().value(QLatin1String(ClientCommand::settingsKey)).toString();
}

void TarnwickApp::setClientCommandLine(const QString &line)
{
    // Whitespace-only input trims to empty, which removes the key so the default command applies.
    const QString trimmed = line.trimmed();
    // Compared with the stored value, so an unchanged line neither writes nor emits.
    if (trimmed == clientCommandLine())
        return;
    QSettings settings;
    if (trimmed.isEmpty())
        settings.remove(QLatin1String(ClientCommand::settingsKey));
    else
        settings.setValue(QLatin1String(ClientCommand::settingsKey), trimmed);
    settings.sync();
    // The monitor uses the new command for its next start or restart.
    if (m_monitor)
        m_monitor->setCommand(ClientCommand::configured());
    Q_EMIT clientCommandLineChanged();
}

QString TarnwickApp::defaultClientCommandLine() const
{
    return ClientCommand::defaultCommandLine(QCoreApplication::applicationDirPath());
}

bool TarnwickApp::clientCommandFromEnvironment() const
{
    // True only when the variable is set and not empty.
    return !qEnvironmentVariableIsEmpty(ClientCommand::commandVariable);
}

void TarnwickApp::bringWindowToFront()
{
    if (!m_window)
        return;
    // Counted only when a window is attached, for tests.
    ++m_raisedCount;
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
}

void TarnwickApp::attachWindow(QWindow *window)
{
    if (!window)
        return;
    // Kept as a QPointer: once the window is destroyed it reads as null and bringWindowToFront()
    // does nothing.
    m_window = window;
    if (m_windowBehavior)
        m_windowBehavior->setWindow(window);
    // Hiding the window commits pending edits; showing it does nothing here.
    connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible)
            commitPendingEdits();
    });
}
