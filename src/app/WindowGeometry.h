#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

// Remembers where the window was and how big, and puts it back there at the
// next start, inside what the screens show now (a screen may have gone).
class WindowGeometry : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QWindow *window READ window WRITE setWindow NOTIFY windowChanged)

public:
    static constexpr auto frameKey = "windowFrame";

    explicit WindowGeometry(QObject *parent = nullptr);
    ~WindowGeometry() override;

    // The saved frame moved and shrunk as little as needed to lie within
    // one of the screens' available areas (the one showing most of it, else
    // the first) and within the window's size limits.
    static QRect fitted(const QRect &saved, const QList<QRect> &screens, const QSize &minimum, const QSize &maximum);

    QWindow *window() const { return m_window; }
    // Restores the saved frame to the window, then follows its changes.
    void setWindow(QWindow *window);
    // Writes the window's frame now (a pending write is done at once).
    Q_INVOKABLE void save();

Q_SIGNALS:
    void windowChanged();

private:
    void restore();

    QPointer<QWindow> m_window;
    // A move or a resize sends many changes: write once they settle.
    QTimer m_saveTimer;
};
