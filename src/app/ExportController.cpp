/*
 * Carries the export from button to message. An icon provider judges files by their names alone,
 * and a QFileDialog-based chooser asks for the save path. The controller joins the chooser to the
 * store's background export. exportData asks the chooser. On chosen, m_path is set, which alone
 * makes exporting() true, the progress timer starts and the store begins. Store progress updates
 * the counts while exporting. A finished or failed signal for that same path clears m_path, hides
 * progress and sets the message. m_choosing and m_open keep one question open at a time.
 */
#include "ExportController.h"

#include "common/Log.h"
#include "store/PlayerStore.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeDatabase>

QIcon NameOnlyIconProvider::icon(const QFileInfo &info) const
{
    // Only the generic folder or file icon, so no file content and no custom folder icon is read.
    return QFileIconProvider::icon(info.isDir() ? Folder : File);
}

QString NameOnlyIconProvider::type(const QFileInfo &info) const
{
    if (info.isDir())
        return QStringLiteral("Folder");
    // MatchExtension looks at the name only; an unknown extension gives the default type, which is
    // shown as plain File.
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    return mime.isDefault() ? QStringLiteral("File") : mime.comment();
}

void FileDialogChooser::setWindow(QWindow *window)
{
    if (m_window == window)
        return;
    m_window = window;
    Q_EMIT windowChanged();
}

void FileDialogChooser::choose(const QString &title, const QString &suggestedName, const QString &nameFilter)
{
    // A second call while a dialog is open gets no answer of its own; the open dialog still
    // answers once.
    if (m_open)
        return;
    // QFileDialog is a widget and needs a QApplication; answering cancelled here keeps the
    // controller's m_choosing from staying set.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        qCWarning(lcApp) << "No save dialog without a QApplication";
        Q_EMIT cancelled();
        return;
    }
    // Made without a parent widget: it deletes itself on close, and the transient parent set below
    // ties it to the window.
    auto *dialog = new QFileDialog(nullptr, title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(nameFilter);
    // A name typed without a suffix gets .json added.
    dialog->setDefaultSuffix(QStringLiteral("json"));
    // Never the platform's dialog (it may look into files), and never a
    // file's content for its icon.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setOption(QFileDialog::DontUseCustomDirectoryIcons, true);
    dialog->setIconProvider(&m_icons);
    // Keeps the question before an existing file is overwritten.
    dialog->setOption(QFileDialog::DontConfirmOverwrite, false);
    // The folder of the last export; at first the home folder, not
    // wherever the program was started from.
    dialog->setDirectory(m_lastFolder.isEmpty() ? QDir::homePath() : m_lastFolder);
    // The suggested name is filled in inside the starting folder.
    dialog->selectFile(suggestedName);
    dialog->setWindowModality(Qt::ApplicationModal);
    if (m_window) {
        dialog->winId(); // makes the native window, so it can have a parent
        dialog->windowHandle()->setTransientParent(m_window);
        // A dialog behind a window that floats above everything is lost.
        if (m_window->flags().testFlag(Qt::WindowStaysOnTopHint))
            dialog->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    }
    m_open = true;
    // One answer per question: accepting emits fileSelected, then finished.
    connect(dialog, &QFileDialog::finished, this, [this, dialog](int result) {
        m_open = false;
        const QStringList files = dialog->selectedFiles();
        // An accepted dialog with no path or an empty path is answered as cancelled, so each
        // dialog is followed by exactly one signal.
        if (result == QDialog::Accepted && !files.isEmpty() && !files.constFirst().isEmpty()) {
            // Remembered as the starting folder of the next dialog.
            m_lastFolder = QFileInfo(files.constFirst()).absolutePath();
            Q_EMIT chosen(files.constFirst());
        } else
            Q_EMIT cancelled();
    });
    // open() returns at once; the answer arrives through the finished handler above.
    dialog->open();
}

ExportController::ExportController(QObject *parent)
    : QObject(parent)
{
    // Single shot: progress appears once the export has run for the interval and stays until
    // finished stops it.
    m_progressTimer.setSingleShot(true);
    m_progressTimer.setInterval(500);
    // When the timer fires the export may already be over, so progress shows only if it is still
    // exporting.
    connect(&m_progressTimer, &QTimer::timeout, this, [this] { setShowsProgress(exporting()); });
}

QString ExportController::suggestedFileName(const QDateTime &now)
{
    // Converted to local time first, so the name carries the user's own date, not the UTC one.
    return QStringLiteral("tarnwick-%1.json").arg(now.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd")));
}

QString ExportController::successMessage(int playerCount, const QString &path)
{
    // The folder too: the dialog may have been anywhere. The home folder is
    // "~", as the user knows it.
    const QFileInfo file(path);
    QString folder = QDir::toNativeSeparators(file.absolutePath());
    const QString home = QDir::toNativeSeparators(QDir::homePath());
    // Example: with home /home/u, /home/u/exports becomes ~/exports and /home/u itself becomes ~;
    // /home/u2 stays whole because a separator must follow home.
    if (folder == home || folder.startsWith(home + QDir::separator()))
        folder = QLatin1Char('~') + folder.mid(home.size());
    // Singular only for exactly one player; zero reads "players".
    return QStringLiteral("exported %1 %2 → %3 in %4")
        .arg(playerCount)
        .arg(playerCount == 1 ? QStringLiteral("player") : QStringLiteral("players"), file.fileName(), folder);
}

QString ExportController::failureMessage(const QString &error)
{
    return QStringLiteral("export failed: %1").arg(error);
}

void ExportController::setStore(PlayerStore *store)
{
    if (m_store == store)
        return;
    // Disconnecting keeps the old store's export signals from reaching this controller after the
    // switch.
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
    m_store = store;
    if (m_store) {
        connect(m_store, &PlayerStore::exportProgress, this, &ExportController::storeProgress);
        connect(m_store, &PlayerStore::exportFinished, this, &ExportController::storeFinished);
        connect(m_store, &PlayerStore::exportFailed, this, &ExportController::storeFailed);
    }
    Q_EMIT storeChanged();
}

void ExportController::setChooser(SaveLocationChooser *chooser)
{
    if (m_chooser == chooser)
        return;
    if (m_chooser)
        disconnect(m_chooser, nullptr, this, nullptr);
    m_chooser = chooser;
    if (m_chooser) {
        connect(m_chooser, &SaveLocationChooser::chosen, this, &ExportController::locationChosen);
        // A cancelled choice only ends the question; the message and the exporting state stay as
        // they were.
        connect(m_chooser, &SaveLocationChooser::cancelled, this, [this] { m_choosing = false; });
    }
    Q_EMIT chooserChanged();
}

void ExportController::setProgressDelay(int milliseconds)
{
    if (m_progressTimer.interval() == milliseconds)
        return;
    m_progressTimer.setInterval(milliseconds);
    Q_EMIT progressDelayChanged();
}

void ExportController::exportData()
{
    // exporting() is true from locationChosen until finished, so there is one export at a time;
    // m_choosing covers the time the dialog is open.
    if (m_choosing || exporting() || !m_store || !m_chooser)
        return;
    m_choosing = true;
    // m_clock can be replaced through setClock, so tests can fix the suggested date.
    m_chooser->choose(QLatin1String(dialogTitle), suggestedFileName(m_clock()), QLatin1String(nameFilter));
}

void ExportController::locationChosen(const QString &path)
{
    // An answer this controller did not ask for, or one after the question was already ended, is
    // ignored.
    if (!m_choosing)
        return;
    m_choosing = false;
    // An empty path ends the question without starting an export.
    if (path.isEmpty() || !m_store)
        return;
    m_path = path;
    // The counts are reset before exporting turns true, so a view never shows the previous
    // export's numbers.
    m_progressDone = 0;
    m_progressTotal = 0;
    Q_EMIT progressChanged();
    Q_EMIT exportingChanged();
    // Progress stays hidden until the timer fires, so a quick export never shows it.
    m_progressTimer.start();
    m_store->startExport(path);
}

void ExportController::storeProgress(int done, int total)
{
    // Progress is taken only while this controller has an export running.
    if (!exporting())
        return;
    m_progressDone = done;
    m_progressTotal = total;
    Q_EMIT progressChanged();
}

void ExportController::storeFinished(const QString &path, int playerCount)
{
    finished(path, successMessage(playerCount, path));
}

void ExportController::storeFailed(const QString &path, const QString &error)
{
    finished(path, failureMessage(error));
}

void ExportController::finished(const QString &path, const QString &message)
{
    // Another view's export of the same store is not ours to report.
    if (path != m_path)
        return;
    // Clearing the path makes exporting() false before exportingChanged is emitted.
    m_path.clear();
    m_progressTimer.stop();
    setShowsProgress(false);
    setMessage(message);
    Q_EMIT exportingChanged();
}

void ExportController::setMessage(const QString &message)
{
    if (m_message == message)
        return;
    m_message = message;
    Q_EMIT messageChanged();
}

void ExportController::setShowsProgress(bool shows)
{
    if (m_showsProgress == shows)
        return;
    m_showsProgress = shows;
    Q_EMIT showsProgressChanged();
}
