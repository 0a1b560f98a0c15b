#pragma once

#include "SidebarEvents.h"
#include "WindowBehaviorController.h"
#include "auth/AuthManager.h"
#include "client/CWGMonitor.h"
#include "reader/PlayerReader.h"
#include "services/UpdateController.h"
#include "ReaderForwarder.h"
#include "store/PlayerStore.h"
#include "store/SearchResultModel.h"
#include "store/TableSectionModel.h"

#include <QAbstractItemModel>
#include <QObject>
#include <QPointer>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class ClientLauncher;
class QQmlEngine;
class QJSEngine;

// The application: makes the program-wide objects once and hands them to
// the views, decides the first-run sheets, and runs the start-up tasks
// (first appearance, the client, the update check). QML reaches the one
// instance as the singleton App.
class TarnwickApp : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(App)
    QML_SINGLETON
    Q_PROPERTY(PlayerStore *store READ store CONSTANT)
    Q_PROPERTY(TableSectionModel *sections READ sections CONSTANT)
    Q_PROPERTY(SearchResultModel *searchResults READ searchResults CONSTANT)
    Q_PROPERTY(WindowBehaviorController *windowBehavior READ windowBehavior CONSTANT)
    Q_PROPERTY(CWGMonitor *monitor READ monitor CONSTANT)
    Q_PROPERTY(PlayerReader *reader READ reader CONSTANT)
    Q_PROPERTY(UpdateController *updateController READ updateController CONSTANT)
    Q_PROPERTY(SidebarEvents *events READ events CONSTANT)
    Q_PROPERTY(bool showWelcome READ showWelcome NOTIFY showWelcomeChanged)
    Q_PROPERTY(bool showConsent READ showConsent NOTIFY showConsentChanged)
    Q_PROPERTY(QString rootScreen READ rootScreen NOTIFY rootScreenChanged)
    Q_PROPERTY(QString privacyPolicyUrl READ privacyPolicyUrl CONSTANT)
    // The account; null when the build has no backend configured.
    Q_PROPERTY(AuthManager *auth READ auth CONSTANT)
    Q_PROPERTY(QString termsUrl READ termsUrl CONSTANT)
    // The command line that starts the poker client, as the user set it
    // (empty: the default, shown as defaultClientCommandLine). Setting it
    // saves it; the next start or restart of the client uses it.
    Q_PROPERTY(QString clientCommandLine READ clientCommandLine WRITE setClientCommandLine NOTIFY clientCommandLineChanged)
    Q_PROPERTY(QString defaultClientCommandLine READ defaultClientCommandLine CONSTANT)
    // TARNWICK_CLIENT_COMMAND is set: it wins over the setting.
    Q_PROPERTY(bool clientCommandFromEnvironment READ clientCommandFromEnvironment CONSTANT)

public:
    struct Options {
        QString dataDirectory;
        quint16 port = 9222;
        // Whether the client task may start the poker client.
        bool launchClient = true;
        // A reader to use instead of the DevTools reader (tests, screenshots).
        std::function<std::unique_ptr<PlayerReader>()> makeReader;
        // The account manager; without one the program has no account
        // (and shows the sidebar without sign-in).
        std::function<std::unique_ptr<AuthManager>()> makeAuth;
        // Opens a web page in the user's browser (terms, privacy).
        std::function<bool(const QUrl &)> openExternalUrl;
        // An update controller to use instead of the shared one (screenshots); not owned.
        UpdateController *updateController = nullptr;
    };

    // The account on the configured backend, keeping its session in the
    // system keychain; none when no backend URL is configured.
    static std::function<std::unique_ptr<AuthManager>()> configuredAccount(std::function<bool(const QUrl &)> openUrl);

    // Reads the welcome key; the objects are made by makeObjects().
    explicit TarnwickApp(Options options, QObject *parent = nullptr);
    ~TarnwickApp() override;

    // The one instance, for QML.
    static TarnwickApp *instance();
    static TarnwickApp *create(QQmlEngine *, QJSEngine *);

    // Makes the program-wide objects, once.
    void makeObjects();

    PlayerStore *store() const { return m_store.get(); }
    TableSectionModel *sections() const { return m_sections.get(); }
    SearchResultModel *searchResults() const { return m_search.get(); }
    WindowBehaviorController *windowBehavior() const { return m_windowBehavior.get(); }
    CWGMonitor *monitor() const { return m_monitor.get(); }
    ClientLauncher *launcher() const { return m_launcher.get(); }
    PlayerReader *reader() const { return m_reader.get(); }
    ReaderForwarder *forwarder() const { return m_forwarder.get(); }
    UpdateController *updateController() const { return m_updateController; }
    SidebarEvents *events() const { return m_events.get(); }

    bool showWelcome() const { return m_showWelcome; }
    bool showConsent() const { return m_showConsent; }
    // "signIn" while no session is known, otherwise "sidebar".
    QString rootScreen() const { return m_rootScreen; }
    QString privacyPolicyUrl() const;
    QString termsUrl() const;
    AuthManager *auth() const { return m_auth.get(); }
    QString clientCommandLine() const;
    void setClientCommandLine(const QString &line);
    QString defaultClientCommandLine() const;
    bool clientCommandFromEnvironment() const;

    // A URL the program was opened with (a sign-in link): the account
    // handles it, and its failure shows on the sign-in screen.
    Q_INVOKABLE void openUrl(const QUrl &url);
    // A web page, in the browser.
    Q_INVOKABLE void openExternalUrl(const QUrl &url);

    // The welcome sheet's dismissal and the consent sheet's continue.
    Q_INVOKABLE void dismissWelcome();
    Q_INVOKABLE void continueConsent();
    // The three start-up tasks, when the window's content is first shown.
    Q_INVOKABLE void contentShown();
    void firstAppearance();
    void startClientTask();
    void startUpdateTask();
    // The sidebar's first appearance starts the reader.
    Q_INVOKABLE void startReader();
    // The empty state's restart button.
    Q_INVOKABLE void restartClient();
    // Finds the window: the window behaviour applies to it, and pending
    // edits are committed when it closes.
    Q_INVOKABLE void attachWindow(QWindow *window);
    // Raises and activates the attached window.
    void bringWindowToFront();
    // How often it was brought to the front (tests).
    int raisedCount() const { return m_raisedCount; }
    // Every open editor saves what is still waiting (the window closes or
    // the program quits).
    Q_INVOKABLE void commitPendingEdits();
    // The section's clear button: inactive seatings of that game type go.
    Q_INVOKABLE void clearInactiveSeatings(const QString &variant, const QString &mode);

Q_SIGNALS:
    void showWelcomeChanged();
    void showConsentChanged();
    void rootScreenChanged();
    void clientCommandLineChanged();

private:
    void setShowWelcome(bool show);
    void setShowConsent(bool show);
    void connectReader();
    void updateRootScreen();

    Options m_options;
    bool m_showWelcome = false;
    bool m_showConsent = false;
    bool m_contentShown = false;
    bool m_readerStarted = false;
    QString m_rootScreen = QStringLiteral("sidebar");
    std::unique_ptr<PlayerStore> m_store;
    std::unique_ptr<TableSectionModel> m_sections;
    std::unique_ptr<SearchResultModel> m_search;
    std::unique_ptr<WindowBehaviorController> m_windowBehavior;
    std::unique_ptr<ClientLauncher> m_launcher;
    std::unique_ptr<CWGMonitor> m_monitor;
    std::unique_ptr<SidebarEvents> m_events;
    std::unique_ptr<PlayerReader> m_reader;
    std::unique_ptr<ReaderForwarder> m_forwarder;
    UpdateController *m_updateController = nullptr;
    std::unique_ptr<AuthManager> m_auth;
    QList<QUrl> m_pendingUrls; // opened before the objects were made
    QPointer<QWindow> m_window;
    int m_raisedCount = 0;
};
