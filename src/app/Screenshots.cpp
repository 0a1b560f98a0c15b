/*
 * Drives the application's real QML window through a fixed sequence of states and saves a PNG of
 * the window after each. run creates isolated folders and builds the app shell from replacements:
 * a reader that never reads, an account whose state is set by hand, and an update controller with
 * no feed. It then loads the main QML and, between shots, sets properties on objects found by name
 * through ObjectTree or calls store, controller and QML methods. Each written path is printed, and
 * any failed step makes the exit code 1.
 */
#include "Screenshots.h"

#include "ExportController.h"
#include "IsolatedGuiApp.h"
#include "ObjectTree.h"
#include "TarnwickApp.h"
#include "auth/AuthManager.h"
#include "common/BuildConfig.h"
#include "common/Log.h"
#include "services/UpdateController.h"

#include <QDir>
#include <QEventLoop>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>

namespace {

// The screens are shown as they are; nothing is read.
class StillReader : public PlayerReader {
public:
    // The empty override keeps the reader from monitoring, so the tables stay as fillFixtureStore
    // leaves them.
    void startMonitoring() override {}
};

// An account whose state is set by hand: signed in for the sidebar's
// screens, then signed out for the sign-in screen's states. Nothing is sent.
class StillAuthManager : public AuthManager {
public:
    StillAuthManager()
    {
        // Starts with a session, so the sidebar rather than the sign-in screen is shown until
        // signOutNow.
        setSession(TarnwickSession{QUuid::createUuid(), QStringLiteral("ann@example.com"), QStringLiteral("token")});
    }
    void signOutNow()
    {
        // Clearing both the session and the cached-session flag is what brings up the sign-in
        // screen.
        setSession(std::nullopt);
        setHadCachedSession(false);
    }
    void showSending(bool sending) { setIsAuthenticating(sending); }
    void showSent(const QString &email) { Q_EMIT magicLinkSent(email); }

    // Each network-facing call finishes at once with no error.
    QCoro::Task<std::optional<AuthError>> signInWithApple(QString, QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<AuthError>> sendMagicLink(QString) override { co_return std::nullopt; }
    QCoro::Task<std::optional<AuthError>> handleCallback(QUrl) override { co_return std::nullopt; }
    QCoro::Task<std::optional<AuthError>> signOut() override { co_return std::nullopt; }
    QCoro::Task<std::optional<AuthError>> signInWithAppleInBrowser() override { co_return std::nullopt; }
};

// Runs a local event loop for the given time so queued events, bindings and layout are processed
// before a grab; 400 ms unless told otherwise.
void settle(int milliseconds = 400)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Fields not passed here keep their default values.
PlayerObservation observation(const QString &name, qint64 id, GameType type, const QString &table,
                              std::optional<PlayerStats> stats, const QString &title)
{
    PlayerObservation o;
    o.name = name;
    o.playerId = id;
    o.gameType = type;
    o.tableID = table;
    o.stats = stats;
    o.tableTitle = title;
    return o;
}

// The row whose editor the screenshot shows, and its table.
struct OpenedRow {
    QString rowKey;
    QString tableKey;
};

// Two tables with a few known opponents and their reads.
OpenedRow fillFixtureStore(PlayerStore &store)
{
    const GameType ring{GameVariant::nlhe, GameMode::ring};
    const GameType tournament{GameVariant::plo, GameMode::tournament};
    struct Entry {
        QString name;
        qint64 id;
        GameType type;
        QString table;
        std::optional<PlayerStats> stats;
        QString note;
        std::optional<QStringList> types;
        std::optional<QStringList> tags;
        std::optional<PlayerColor> flag;
    };
    // The fixtures mix explicit lists, absent lists left to derivation, a player with no
    // statistics and a name containing HTML-like markup.
    const QList<Entry> entries = {
        {QStringLiteral("RiverRat88"), 1001, ring, QStringLiteral("480112"), PlayerStats{38.4, 9.1, 1234},
         QStringLiteral("Calls any river bet. Never folds top pair."), QStringList{QStringLiteral("🐟")},
         QStringList{QStringLiteral("calls-down")}, PlayerColor::green},
        {QStringLiteral("Nitzsche"), 1002, ring, QStringLiteral("480112"), PlayerStats{14.2, 11.8, 15360},
         QString(), std::nullopt, std::nullopt, PlayerColor::blue},
        {QStringLiteral("<b>Mallory</b><img src=x>"), 1003, ring, QStringLiteral("480112"), PlayerStats{27.9, 22.5, 999},
         QStringLiteral("3-bets light from the button"), std::nullopt, QStringList{QStringLiteral("aggro"), QStringLiteral("3bet-wide")},
         PlayerColor::red},
        {QStringLiteral("Annika_K"), 1004, tournament, QStringLiteral("77031"), PlayerStats{22.0, 18.0, 310},
         QString(), QStringList{QStringLiteral("🦈")}, std::nullopt, std::nullopt},
        {QStringLiteral("bigstackbarry"), 1005, tournament, QStringLiteral("77031"), std::nullopt,
         QStringLiteral("shoves 15bb wide"), std::nullopt, QStringList{QStringLiteral("tilt-prone")}, PlayerColor::yellow},
    };
    OpenedRow opened;
    for (const Entry &entry : entries) {
        // Ring entries get a cash-table title and tournament entries a tournament title, so each
        // table shows one title.
        const QString title = entry.type.mode == GameMode::ring ? QStringLiteral("NL Hold'em 0.5/1 - Table 12")
                                                                : QStringLiteral("Sunday PLO Bounty 10K (Table 4)");
        // These imports pass true as the second argument; the final observation below omits it.
        const ImportResult imported =
            store.importObservation(observation(entry.name, entry.id, entry.type, entry.table, entry.stats, title), true);
        // The stored record is looked up by the imported id to attach its reads. If it is not
        // found, the entry is skipped.
        const auto found = std::find_if(store.players().cbegin(), store.players().cend(),
                                        [&](const Player &p) { return p.id == imported.id; });
        if (found == store.players().cend())
            continue;
        Player player = *found;
        player.note = entry.note;
        player.villainTypes = entry.types;
        player.phraseTags = entry.tags;
        player.colorIndicator = entry.flag;
        store.updatePlayer(player);
        // Player 1003 is the one whose editor is opened later; its row and table keys are kept for
        // that.
        if (entry.id == 1003)
            opened = {imported.rowKey, tableKey(entry.type, entry.table)};
    }
    // Read once, not confirmed: its row shows it is not saved yet.
    store.importObservation(observation(QStringLiteral("FreshFace"), 1006, ring, QStringLiteral("480112"),
                                        PlayerStats{50.0, 5.0, 12}, QStringLiteral("NL Hold'em 0.5/1 - Table 12")));
    return opened;
}

// Answers the save question with one path, as if the user chose it.
class ChosenPath : public SaveLocationChooser {
public:
    explicit ChosenPath(QString path)
        : m_path(std::move(path))
    {
    }
    // Emits chosen synchronously from choose, so an export proceeds with no dialog.
    void choose(const QString &, const QString &, const QString &) override { Q_EMIT chosen(m_path); }

private:
    QString m_path;
};

} // namespace

namespace Screenshots {

int run(int argc, char **argv, const QString &directory)
{
    // Own settings and data folders: nothing of the user's is read or
    // written, and the first-run screens show.
    IsolatedGuiApp app(argc, argv);

    if (!QDir().mkpath(directory)) {
        std::fprintf(stderr, "Cannot create %s\n", qPrintable(directory));
        return 1;
    }

    TarnwickApp::Options options;
    options.dataDirectory = app.homePath(QStringLiteral("data"));
    options.port = 1; // nothing listens there: the monitor stays offline
    options.launchClient = false;
    options.makeReader = [] { return std::make_unique<StillReader>(); };
    StillAuthManager *account = nullptr;
    // The raw pointer is kept so run can drive the account later, while ownership leaves through
    // the returned unique_ptr.
    options.makeAuth = [&account] {
        auto manager = std::make_unique<StillAuthManager>();
        account = manager.get();
        return std::unique_ptr<AuthManager>(std::move(manager));
    };
    // No feed: nothing is fetched; the update states are set by hand below.
    UpdateController updates({QUrl(), BuildConfig::buildVersion(), BuildConfig::version(), {}});
    options.updateController = &updates;
    TarnwickApp shell(options);
    shell.makeObjects();

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.load(QUrl(QStringLiteral("qrc:/Tarnwick/Main.qml")));
    // A QML load failure leaves no root objects and ends the run with 1.
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    QObject *sidebar = ObjectTree::find(window, QStringLiteral("sidebar"));
    // window is null when the root object is not a QQuickWindow.
    if (!window || !sidebar)
        return 1;

    int failures = 0;
    const auto shoot = [&](const QString &name) {
        settle();
        const QImage image = window->grabWindow();
        const QString path = QDir(directory).filePath(name + QStringLiteral(".png"));
        // A null grab or a failed save counts as one failure, but the remaining shots still run.
        if (image.isNull() || !image.save(path)) {
            std::fprintf(stderr, "Could not write %s\n", qPrintable(path));
            ++failures;
            return;
        }
        std::printf("%s\n", qPrintable(path));
    };

    shoot(QStringLiteral("welcome"));
    shell.dismissWelcome();
    shoot(QStringLiteral("consent"));
    // The focus ring shows on a switch that is on, too.
    if (QObject *consent = ObjectTree::find(window, QStringLiteral("consentView"))) {
        // Switched on for one shot and back off before continueConsent, so consent proceeds with
        // the switch off.
        consent->setProperty("allowCrashReports", true);
        shoot(QStringLiteral("consent-focus"));
        consent->setProperty("allowCrashReports", false);
    }
    shell.continueConsent();

    const struct {
        const char *state;
        bool openTables;
        const char *name;
    } emptyStates[] = {
        {"offline", false, "empty-waiting"},
        {"ready", false, "empty-no-tables"},
        {"ready", true, "empty-no-players"},
        {"noFlag", false, "empty-no-flag"},
    };
    // Each row sets the monitor state and whether tables are open, then shoots under its name. For
    // example, "ready" with open tables gives empty-no-players.
    for (const auto &state : emptyStates) {
        sidebar->setProperty("monitorState", QString::fromLatin1(state.state));
        sidebar->setProperty("hasOpenTables", state.openTables);
        shoot(QString::fromLatin1(state.name));
    }
    // A client command that cannot start.
    sidebar->setProperty("monitorState", QStringLiteral("offline"));
    sidebar->setProperty("launchError", QStringLiteral("“/opt/clubwpt/client” was not found"));
    shoot(QStringLiteral("empty-cannot-start"));
    // Cleared so the launch error does not appear in later shots.
    sidebar->setProperty("launchError", QString());

    const OpenedRow opened = fillFixtureStore(*shell.store());
    shoot(QStringLiteral("tables"));

    // As a reading of that opponent opens it.
    Q_EMIT shell.events()->rowObserved(opened.rowKey, opened.tableKey);
    shoot(QStringLiteral("editor"));
    // Clearing expandedRowID collapses the editor opened by the row event before the search shots.
    sidebar->setProperty("expandedRowID", QString());

    sidebar->setProperty("showSearch", true);
    shoot(QStringLiteral("search-hint"));
    shell.store()->setSearchQuery(QStringLiteral("an"));
    shoot(QStringLiteral("search-results"));
    // A query with surrounding spaces that no fixture name contains.
    shell.store()->setSearchQuery(QStringLiteral("  zz top "));
    shoot(QStringLiteral("search-no-matches"));

    sidebar->setProperty("showSearch", false);
    // Reports an update with build 200 and version 2.0 so the banner and dialog have an available
    // update to show.
    updates.didFindValidUpdate({QString(), QStringLiteral("200"), QStringLiteral("2.0"),
                                QUrl(QStringLiteral("https://example.com/Tarnwick-2.0.zip")), QUrl()});
    shoot(QStringLiteral("update-banner"));
    if (QObject *dialog = ObjectTree::find(window, QStringLiteral("updateDialog"))) {
        dialog->setProperty("failureReason", QStringLiteral("could not reach the update server: Connection refused"));
        // failureReason is set once beforehand, so the failed state has text. One image per
        // checkState is named update-<state>.
        for (const char *state : {"checking", "upToDate", "updateAvailable", "failed"}) {
            dialog->setProperty("checkState", QString::fromLatin1(state));
            shoot(QStringLiteral("update-") + QString::fromLatin1(state));
        }
        dialog->setProperty("checkState", QStringLiteral("idle"));
    } else {
        // A missing update dialog adds a failure without a message.
        ++failures;
    }
    // Reporting no update afterwards resets the controller before the remaining shots.
    updates.didNotFindUpdate();

    window->setWidth(220);
    shoot(QStringLiteral("tables-narrow"));

    // The settings sheet: its top, scrolled to the bottom, and the line an
    // export leaves.
    window->setWidth(360);
    if (QObject *sheet = ObjectTree::find(window, QStringLiteral("settingsSheet"))) {
        // open is called by name on the QML object, with an extra settle before the shot.
        QMetaObject::invokeMethod(sheet, "open");
        settle();
        shoot(QStringLiteral("settings-top"));
        auto *scroll = qobject_cast<QQuickItem *>(ObjectTree::find(window, QStringLiteral("settingsScroll")));
        auto *data = qobject_cast<QQuickItem *>(ObjectTree::find(window, QStringLiteral("dataSection")));
        QObject *view = ObjectTree::find(window, QStringLiteral("settingsView"));
        QObject *exporter = view ? ObjectTree::find(view, QStringLiteral("exporter")) : nullptr;
        if (scroll && data && view && exporter) {
            // Bottom scroll offset: for example, a content height of 1500 in a 600-high view gives
            // contentY 900.
            const qreal bottom = scroll->property("contentHeight").toReal() - scroll->height();
            scroll->setProperty("contentY", bottom);
            shoot(QStringLiteral("settings-bottom"));
            // The export file goes into the isolated home, under a name suggested for the current
            // time.
            ChosenPath chooser(app.homePath(ExportController::suggestedFileName(QDateTime::currentDateTime())));
            view->setProperty("saveChooser", QVariant::fromValue(static_cast<SaveLocationChooser *>(&chooser)));
            QMetaObject::invokeMethod(exporter, "exportData");
            // Polls at most 50 times at 100 ms, about 5 s, until the exporter shows a message,
            // then shoots regardless.
            for (int i = 0; i < 50 && exporter->property("message").toString().isEmpty(); ++i)
                settle(100);
            // Scrolls to the data section's top, clamped to the bottom offset so it never scrolls
            // past the end of the content.
            scroll->setProperty("contentY", std::min(bottom, data->y()));
            shoot(QStringLiteral("settings-export"));
            view->setProperty("saveChooser", QVariant());
            // The tags: a refused tag and why, then a removal that asks.
            auto *tags = qobject_cast<QQuickItem *>(ObjectTree::find(window, QStringLiteral("phraseTagsSection")));
            QObject *field = ObjectTree::find(window, QStringLiteral("addTagField"));
            if (tags && field) {
                scroll->setProperty("contentY", std::min(bottom, tags->y()));
                field->setProperty("text", QStringLiteral("calls-every-river"));
                // commit reads the text just placed in the add field.
                QMetaObject::invokeMethod(tags, "commit");
                shoot(QStringLiteral("settings-tag-refused"));
                field->setProperty("text", QString());
                // Asks to remove the first tag, index 0.
                QMetaObject::invokeMethod(tags, "askToRemove", Q_ARG(QVariant, 0));
                shoot(QStringLiteral("settings-tag-remove"));
                QMetaObject::invokeMethod(tags, "confirmRemoval");
                shoot(QStringLiteral("settings-tag-undo"));
                // Undoing leaves the tag list as the shots found it.
                QMetaObject::invokeMethod(tags, "undoRemoval");
            } else {
                std::fprintf(stderr, "The settings sheet has no tags section\n");
                ++failures;
            }
        } else {
            std::fprintf(stderr, "The settings sheet has no data section\n");
            ++failures;
        }
    } else {
        std::fprintf(stderr, "No settings sheet\n");
        ++failures;
    }
    // The sign-in screen replaces the sidebar once the account signs out.
    window->setWidth(360);
    // account was set by the factory while the shell was built.
    account->signOutNow();
    QObject *signIn = ObjectTree::find(window, QStringLiteral("signIn"));
    // Without the sign-in screen, the run stops at once with 1 and skips the remaining shots.
    if (!signIn)
        return 1;
    shoot(QStringLiteral("signin"));
    signIn->setProperty("email", QStringLiteral("ann@example.com"));
    account->showSending(true);
    shoot(QStringLiteral("signin-sending"));
    account->showSending(false);
    account->showSent(QStringLiteral("ann@example.com"));
    shoot(QStringLiteral("signin-sent"));
    // tryDifferentEmail returns the screen to entry before the error is set.
    QMetaObject::invokeMethod(signIn, "tryDifferentEmail");
    account->setLastError(AuthError::backend(QStringLiteral("Email link is invalid or has expired")));
    shoot(QStringLiteral("signin-error"));
    // Any counted failure gives exit status 1, even though every other image was written.
    return failures == 0 ? 0 : 1;
}

} // namespace Screenshots
