#pragma once

#include "common/Clock.h"

#include <QFileIconProvider>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

#include "store/PlayerStore.h"

// Asks the user where to save a file, one question at a time, and answers
// with chosen(path) or cancelled(). The program asks through a file dialog;
// tests answer with a path of their own.
class SaveLocationChooser : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A chooser is made by the program or a test")

public:
    using QObject::QObject;
    // title: the dialog's title; suggestedName: the file name filled in;
    // nameFilter: the file types offered, as "JSON (*.json)".
    virtual void choose(const QString &title, const QString &suggestedName, const QString &nameFilter) = 0;

Q_SIGNALS:
    void chosen(const QString &path);
    void cancelled();
};

// Icons and type names of the save dialog's files from their names alone.
// Qt's own provider reads a file's first bytes to tell its type, and a
// special file (in /proc, a FIFO, a device) can block that read for ever on
// the UI thread; a name never blocks.
class NameOnlyIconProvider : public QFileIconProvider {
public:
    QIcon icon(IconType type) const override { return QFileIconProvider::icon(type); }
    QIcon icon(const QFileInfo &info) const override;
    QString type(const QFileInfo &info) const override;
};

// The platform's save dialog (QFileDialog, which can fill in the name of a
// file that does not exist yet). Needs a QApplication; without one it
// logs and answers cancelled().
class FileDialogChooser : public SaveLocationChooser {
    Q_OBJECT
    QML_ELEMENT
    // The window the dialog stays in front of.
    Q_PROPERTY(QWindow *window READ window WRITE setWindow NOTIFY windowChanged)

public:
    using SaveLocationChooser::SaveLocationChooser;
    QWindow *window() const { return m_window; }
    void setWindow(QWindow *window);
    void choose(const QString &title, const QString &suggestedName, const QString &nameFilter) override;

Q_SIGNALS:
    void windowChanged();

private:
    QPointer<QWindow> m_window;
    NameOnlyIconProvider m_icons;
    QString m_lastFolder;
    bool m_open = false;
};

// The Data section's export: asks for a location, has the store write the
// snapshot off the UI thread, and keeps the one-line result. The message
// lives as long as the controller (the open panel).
class ExportController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(PlayerStore *store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(SaveLocationChooser *chooser READ chooser WRITE setChooser NOTIFY chooserChanged)
    // "exported N players → file in folder" or "export failed: …"; empty before the
    // first export finishes.
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    // An export was asked for and has not finished.
    Q_PROPERTY(bool exporting READ exporting NOTIFY exportingChanged)
    // The running export has taken longer than progressDelay.
    Q_PROPERTY(bool showsProgress READ showsProgress NOTIFY showsProgressChanged)
    Q_PROPERTY(int progressDone READ progressDone NOTIFY progressChanged)
    Q_PROPERTY(int progressTotal READ progressTotal NOTIFY progressChanged)
    // Milliseconds before the progress shows (tests make it 0).
    Q_PROPERTY(int progressDelay READ progressDelay WRITE setProgressDelay NOTIFY progressDelayChanged)

public:
    static constexpr auto dialogTitle = "Export Tarnwick Data";
    static constexpr auto nameFilter = "JSON (*.json)";

    explicit ExportController(QObject *parent = nullptr);

    // "tarnwick-" + the local date of now (yyyy-MM-dd) + ".json".
    static QString suggestedFileName(const QDateTime &now);
    // The messages of a finished export.
    static QString successMessage(int playerCount, const QString &path);
    static QString failureMessage(const QString &error);

    PlayerStore *store() const { return m_store; }
    void setStore(PlayerStore *store);
    SaveLocationChooser *chooser() const { return m_chooser; }
    void setChooser(SaveLocationChooser *chooser);
    QString message() const { return m_message; }
    bool exporting() const { return !m_path.isEmpty(); }
    bool showsProgress() const { return m_showsProgress; }
    int progressDone() const { return m_progressDone; }
    int progressTotal() const { return m_progressTotal; }
    int progressDelay() const { return m_progressTimer.interval(); }
    void setProgressDelay(int milliseconds);
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // The export button: asks where to save, then exports. Ignored while a
    // location is being chosen or an export runs.
    Q_INVOKABLE void exportData();

Q_SIGNALS:
    void storeChanged();
    void chooserChanged();
    void messageChanged();
    void exportingChanged();
    void showsProgressChanged();
    void progressChanged();
    void progressDelayChanged();

private:
    // The store's export signals.
    void storeProgress(int done, int total);
    void storeFinished(const QString &path, int playerCount);
    void storeFailed(const QString &path, const QString &error);
    void locationChosen(const QString &path);
    void finished(const QString &path, const QString &message);
    void setMessage(const QString &message);
    void setShowsProgress(bool shows);

    QPointer<PlayerStore> m_store;
    QPointer<SaveLocationChooser> m_chooser;
    Clock m_clock = systemClock();
    QString m_message;
    QString m_path; // the export running, if any
    bool m_choosing = false;
    bool m_showsProgress = false;
    int m_progressDone = 0;
    int m_progressTotal = 0;
    QTimer m_progressTimer;
};
