#pragma once

#include "app/ExportController.h"
#include "app/WindowBehaviorController.h"
#include "store/PlayerStore.h"

#include <QObject>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A real store in a temporary folder for the settings panel's tests, with
// the window behaviour the panel writes to and a folder to export into.
class SettingsFixture : public QObject {
    Q_OBJECT
    Q_PROPERTY(PlayerStore *store READ store NOTIFY opened)
    Q_PROPERTY(WindowBehaviorController *behavior READ behavior NOTIFY opened)
    Q_PROPERTY(QString folder READ folder NOTIFY opened)

public:
    explicit SettingsFixture(QObject *parent = nullptr);
    ~SettingsFixture() override;

    PlayerStore *store() const;
    WindowBehaviorController *behavior() const { return m_behavior.get(); }
    QString folder() const;

    // A new store holding exactly these catalogs and this many players (up
    // to five).
    Q_INVOKABLE void open(const QStringList &types, const QStringList &tags, const QStringList &flags, int players = 0);
    // The settings file as the store wrote it last: {playerTypes,
    // phraseTags, enabledFlagColors} as lists of strings.
    Q_INVOKABLE QVariantMap savedCatalogs() const;
    // Gives the first `count` players these phrase tags; the tags each
    // player carries, in order.
    Q_INVOKABLE void tagPlayers(const QStringList &tags, int count);
    Q_INVOKABLE QStringList playerTags(int index) const;
    Q_INVOKABLE bool fileExists(const QString &path) const;
    // A named pipe in the folder: an export to it waits until the test
    // reads it, so the export is still running for as long as the test
    // wants.
    Q_INVOKABLE QString makeFifo(const QString &name) const;
    // Everything written to the pipe, once the writer closes it.
    Q_INVOKABLE QString readFifo(const QString &path) const;

Q_SIGNALS:
    void opened();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<PlayerStore> m_store;
    std::unique_ptr<WindowBehaviorController> m_behavior;
};

// Answers the save question with a fixed path, as if the user picked it;
// an empty answer cancels.
class FixedChooser : public SaveLocationChooser {
    Q_OBJECT
    Q_PROPERTY(QString answer MEMBER m_answer NOTIFY answerChanged)
    Q_PROPERTY(QString lastTitle MEMBER m_lastTitle NOTIFY asked)
    Q_PROPERTY(QString lastSuggestedName MEMBER m_lastSuggestedName NOTIFY asked)
    Q_PROPERTY(QString lastFilter MEMBER m_lastFilter NOTIFY asked)
    Q_PROPERTY(int questions MEMBER m_questions NOTIFY asked)

public:
    using SaveLocationChooser::SaveLocationChooser;
    void choose(const QString &title, const QString &suggestedName, const QString &nameFilter) override;

Q_SIGNALS:
    void answerChanged();
    void asked();

private:
    QString m_answer;
    QString m_lastTitle;
    QString m_lastSuggestedName;
    QString m_lastFilter;
    int m_questions = 0;
};
