/*
 * Keeps the update state that views observe and runs checks through UpdateCheck::run. Background
 * and user-initiated checks share one check() coroutine, and m_checking keeps a second request
 * from starting while one is under way. m_userWaiting decides whether a result also drives the
 * dialog's checkState. Only dismissDialog clears it, so every check that ends while the dialog is
 * open updates the dialog. A found or missing update goes to the banner through the two updater
 * callbacks; a failed check only logs and leaves the banner as it was.
 */
#include "UpdateController.h"

#include "common/BuildConfig.h"
#include "common/Log.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QPointer>

// The network manager is a child of the controller and goes with it.
UpdateController::UpdateController(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_network(new QNetworkAccessManager(this))
{
}

UpdateController::~UpdateController() = default;

// The QPointer turns null if the instance is destroyed, and a later call then makes a new one.
// openUrl starts empty until the shell calls setUrlOpener.
UpdateController *UpdateController::shared()
{
    // Owned by the application, so it goes before Qt's network layer does.
    static QPointer<UpdateController> instance;
    if (!instance)
        instance = new UpdateController({QUrl(BuildConfig::updateFeedUrl()), BuildConfig::buildVersion(), BuildConfig::version(), {}},
                                        QCoreApplication::instance());
    return instance;
}

QString UpdateController::checkStateName() const
{
    switch (m_checkState) {
    case CheckState::idle: return QStringLiteral("idle");
    case CheckState::checking: return QStringLiteral("checking");
    case CheckState::upToDate: return QStringLiteral("upToDate");
    case CheckState::updateAvailable: return QStringLiteral("updateAvailable");
    case CheckState::failed: return QStringLiteral("failed");
    }
    // Reached only for a value outside the enum; views then see an empty name.
    return {};
}

void UpdateController::checkInBackground()
{
    if (!checkingEnabled())
        return; // checking is off in this build: nothing is fetched
    // Skipped while a check runs, so background timers never stack requests.
    if (!m_checking)
        check();
}

void UpdateController::checkForUpdates()
{
    // A build without a feed hides the command; nothing to fail or retry.
    if (!checkingEnabled())
        return;
    // Stays true until dismissDialog, so the dialog follows this check's result even if it was
    // started earlier in the background.
    m_userWaiting = true;
    setCheckState(CheckState::checking);
    Q_EMIT userCheckStarted();
    // A check already under way answers this request too.
    if (!m_checking)
        check();
}

void UpdateController::installUpdate()
{
    // Only a secure web address is opened: the feed is outside input.
    if (!m_downloadUrl.isValid() || m_downloadUrl.scheme() != u"https") {
        Log::line(QStringLiteral("Update download is not an https address: ") + Log::escaped(m_downloadUrl.toString()));
        return;
    }
    // Without an opener nothing opens, but the dialog still closes.
    if (m_options.openUrl)
        m_options.openUrl(m_downloadUrl);
    dismissDialog();
}

void UpdateController::dismissDialog()
{
    m_userWaiting = false;
    setCheckState(CheckState::idle);
}

void UpdateController::didFindValidUpdate(const Appcast::Item &item)
{
    m_downloadUrl = item.downloadUrl.isValid() && !item.downloadUrl.isEmpty() ? item.downloadUrl : item.infoUrl;
    // Each property signals only when its value actually changes, so repeated checks finding the
    // same update stay quiet.
    if (m_pendingVersion != item.displayVersion) {
        m_pendingVersion = item.displayVersion;
        Q_EMIT pendingVersionChanged();
    }
    if (!m_updateAvailable) {
        m_updateAvailable = true;
        Q_EMIT updateAvailableChanged();
    }
}

void UpdateController::didNotFindUpdate()
{
    if (m_updateAvailable) {
        m_updateAvailable = false;
        Q_EMIT updateAvailableChanged();
    }
    if (!m_pendingVersion.isEmpty()) {
        m_pendingVersion.clear();
        Q_EMIT pendingVersionChanged();
    }
    m_downloadUrl.clear();
}

QCoro::Task<> UpdateController::check()
{
    m_checking = true;
    // The controller may be destroyed while the request is awaited. In that case the guarded
    // pointer is null, and no member is touched.
    QPointer<UpdateController> self(this);
    const UpdateCheck::Result result = co_await UpdateCheck::run(m_network, m_options.feedUrl, m_options.buildVersion, m_options.limits);
    if (!self)
        co_return;
    // Cleared before the results are applied, so a handler of checkFinished may start the next
    // check.
    m_checking = false;
    switch (result.outcome) {
    case UpdateCheck::Result::Outcome::updateAvailable:
        didFindValidUpdate(result.item);
        break;
    case UpdateCheck::Result::Outcome::upToDate:
        didNotFindUpdate();
        break;
    case UpdateCheck::Result::Outcome::failed:
        // A failed check changes nothing the banner shows.
        Log::line(QStringLiteral("Update check failed: ") + Log::escaped(result.error));
        break;
    }
    if (m_userWaiting) {
        switch (result.outcome) {
        case UpdateCheck::Result::Outcome::updateAvailable: setCheckState(CheckState::updateAvailable); break;
        case UpdateCheck::Result::Outcome::upToDate: setCheckState(CheckState::upToDate); break;
        case UpdateCheck::Result::Outcome::failed: setCheckState(CheckState::failed, result.error); break;
        }
    }
    Q_EMIT checkFinished();
}

// The reason is compared too: a second failure with a different reason still signals. Every state
// but failed passes the default empty reason.
void UpdateController::setCheckState(CheckState state, const QString &reason)
{
    if (m_checkState == state && m_failureReason == reason)
        return;
    m_checkState = state;
    m_failureReason = reason;
    Q_EMIT checkStateChanged();
}
