/*
 * Saves the window's frame to QSettings under frameKey and puts it back, fitted to the screens
 * present now. setWindow restores the saved frame, then connects the window's position and size
 * signals to restart a single-shot 300 ms timer, so one write happens once changes settle. save
 * also runs on aboutToQuit and from the destructor when a write is still pending. fitted is a pure
 * function: restore only gathers the screens and passes them in.
 */
#include "WindowGeometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>

#include <algorithm>

WindowGeometry::WindowGeometry(QObject *parent)
    : QObject(parent)
{
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(300);
    connect(&m_saveTimer, &QTimer::timeout, this, &WindowGeometry::save);
    // The frame as the program ends, even one that never changed.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &WindowGeometry::save);
}

WindowGeometry::~WindowGeometry()
{
    // A move or resize less than 300 ms before destruction would otherwise never be written.
    if (m_saveTimer.isActive())
        save();
}

// Example: screens (0,0 1920x1080) and (1920,0 1280x1024), saved (2500,100 900x700); the second
// overlaps 700x700 and wins, width stays 900, x is clamped into 1920..2300, giving (2300,100
// 900x700).
QRect WindowGeometry::fitted(const QRect &saved, const QList<QRect> &screens, const QSize &minimum,
                             const QSize &maximum)
{
    if (!saved.isValid() || screens.isEmpty())
        return saved;
    QRect screen = screens.constFirst();
    // Only a strictly larger overlap replaces the choice, so when no screen overlaps, the first
    // one is used.
    qint64 bestArea = 0;
    for (const QRect &candidate : screens) {
        const QRect overlap = candidate.intersected(saved);
        const qint64 area = qint64(overlap.width()) * overlap.height();
        if (area > bestArea) {
            bestArea = area;
            screen = candidate;
        }
    }
    // Taking the larger of minimum and maximum keeps clamp's upper bound at least its lower one;
    // the screen cap never goes below the minimum, so a minimum wider than the screen wins.
    const int width = std::min(std::clamp(saved.width(), minimum.width(), std::max(minimum.width(), maximum.width())),
                               std::max(minimum.width(), screen.width()));
    const int height = std::min(std::clamp(saved.height(), minimum.height(), std::max(minimum.height(), maximum.height())),
                                std::max(minimum.height(), screen.height()));
    // right()+1 is the first column past the screen; the max keeps the range valid when the window
    // is wider than the screen, pinning it to the left edge.
    const int x = std::clamp(saved.x(), screen.left(), std::max(screen.left(), screen.right() + 1 - width));
    const int y = std::clamp(saved.y(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - height));
    return QRect(x, y, width, height);
}

void WindowGeometry::setWindow(QWindow *window)
{
    if (m_window == window)
        return;
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
    m_window = window;
    if (m_window) {
        // Restoring before connecting the change signals keeps the restored geometry from
        // scheduling a write.
        restore();
        for (auto changed : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged})
            connect(m_window, changed, &m_saveTimer, qOverload<>(&QTimer::start));
    }
    Q_EMIT windowChanged();
}

void WindowGeometry::restore()
{
    const QRect saved = QSettings().value(QLatin1String(frameKey)).toRect();
    if (!saved.isValid())
        return;
    QList<QRect> screens;
    for (QScreen *screen : QGuiApplication::screens())
        screens.append(screen->availableGeometry());
    // The primary screen then appears twice, which is harmless because ties never replace the
    // first choice.
    if (QScreen *primary = QGuiApplication::primaryScreen()) // first choice when none shows it
        screens.prepend(primary->availableGeometry());
    m_window->setGeometry(fitted(saved, screens, m_window->minimumSize(), m_window->maximumSize()));
}

void WindowGeometry::save()
{
    m_saveTimer.stop();
    // A destroyed window or an empty frame never overwrites the saved one.
    if (!m_window || m_window->width() <= 0 || m_window->height() <= 0)
        return;
    QSettings().setValue(QLatin1String(frameKey), m_window->geometry());
}
