#pragma once

#include "Appcast.h"
#include "UpdateCheck.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;

// Turns the update feed's answers into observable state: the sidebar's
// banner (updateAvailable, pendingVersion) and the small dialog of a check
// the user asked for (checkState, failureReason).
class UpdateController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool updateAvailable READ updateAvailable NOTIFY updateAvailableChanged)
    // The display version of the update found; empty when none is known.
    Q_PROPERTY(QString pendingVersion READ pendingVersion NOTIFY pendingVersionChanged)
    Q_PROPERTY(CheckState checkState READ checkState NOTIFY checkStateChanged)
    // The same as a name, for the views: "idle", "checking", "upToDate",
    // "updateAvailable" or "failed".
    Q_PROPERTY(QString checkStateName READ checkStateName NOTIFY checkStateChanged)
    Q_PROPERTY(QString failureReason READ failureReason NOTIFY checkStateChanged)
    // This program's version as users see it.
    Q_PROPERTY(QString currentVersion READ currentVersion CONSTANT)
    Q_PROPERTY(bool checkingEnabled READ checkingEnabled CONSTANT)

public:
    // What the dialog of a user-initiated check shows; idle when it is closed.
    enum class CheckState { idle, checking, upToDate, updateAvailable, failed };
    Q_ENUM(CheckState)

    struct Options {
        QUrl feedUrl;          // empty: checking is off
        QString buildVersion;  // compared with the feed's version
        QString currentVersion; // shown in the dialog
        // Opens the download in the user's browser.
        std::function<void(const QUrl &)> openUrl;
        NetworkLimits::Limits limits = UpdateCheck::feedLimits;
    };

    explicit UpdateController(Options options, QObject *parent = nullptr);
    ~UpdateController() override;

    // The program's one instance, configured from the build configuration.
    // The shell supplies how URLs are opened.
    static UpdateController *shared();

    bool updateAvailable() const { return m_updateAvailable; }
    QString pendingVersion() const { return m_pendingVersion; }
    CheckState checkState() const { return m_checkState; }
    QString checkStateName() const;
    QString currentVersion() const { return m_options.currentVersion; }
    QString failureReason() const { return m_failureReason; }
    bool checkingEnabled() const { return !m_options.feedUrl.isEmpty(); }
    void setUrlOpener(std::function<void(const QUrl &)> openUrl) { m_options.openUrl = std::move(openUrl); }

    // A quiet check: only the banner changes.
    Q_INVOKABLE void checkInBackground();
    // A check the user asked for: the dialog follows it.
    Q_INVOKABLE void checkForUpdates();
    // The dialog's install action: opens the download of the update found.
    Q_INVOKABLE void installUpdate();
    // The dialog was closed.
    Q_INVOKABLE void dismissDialog();

    // The updater's two callbacks.
    void didFindValidUpdate(const Appcast::Item &item);
    void didNotFindUpdate();

Q_SIGNALS:
    void updateAvailableChanged();
    void pendingVersionChanged();
    void checkStateChanged();
    // A user-initiated check began: the shell shows the dialog.
    void userCheckStarted();
    // Every check that ended, for the log and for tests.
    void checkFinished();

private:
    QCoro::Task<> check();
    void setCheckState(CheckState state, const QString &reason = {});

    Options m_options;
    QNetworkAccessManager *m_network = nullptr;
    bool m_updateAvailable = false;
    QString m_pendingVersion;
    QUrl m_downloadUrl;
    CheckState m_checkState = CheckState::idle;
    QString m_failureReason;
    bool m_checking = false;
    bool m_userWaiting = false;
};
