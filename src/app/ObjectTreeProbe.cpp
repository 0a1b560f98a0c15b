/*
 * Serves a JSON snapshot of a Quick window's named objects over a local socket. The constructor
 * clears any stale server of the same name and listens. Each pending connection gets one compact
 * snapshot and is then disconnected, and the socket deletes itself once it disconnects. snapshot
 * walks the content item first, then the window, through collect. collect descends both QObject
 * children and visual child items and shares one seen set, so an object reachable both ways is
 * reported once.
 */
#include "ObjectTreeProbe.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QQuickItem>
#include <QWindow>

namespace {
// Depth-first, each object before its descendants. An unnamed object gets no entry, but its
// descendants are still visited. A property the object lacks yields an invalid QVariant and is
// left out of the entry.
void collect(QObject *object, QJsonArray &items, QSet<QObject *> &seen)
{
    if (!object || seen.contains(object))
        return;
    seen.insert(object);
    if (!object->objectName().isEmpty()) {
        QJsonObject entry{{QStringLiteral("objectName"), object->objectName()}};
        for (const char *name : {"visible", "opacity", "isExpanded", "isActive", "text"}) {
            const QVariant value = object->property(name);
            if (value.isValid())
                entry.insert(QLatin1String(name), QJsonValue::fromVariant(value));
        }
        // A player row names its player.
        const QVariant playerName = object->property("playerID").isValid() ? object->property("name") : QVariant();
        // The name is read only when the object also has a playerID property, so other items with
        // a name property get no playerName.
        if (playerName.isValid())
            entry.insert(QStringLiteral("playerName"), playerName.toString());
        if (auto *item = qobject_cast<QQuickItem *>(object))
            entry.insert(QStringLiteral("effectivelyVisible"), item->isVisible());
        if (auto *window = qobject_cast<QWindow *>(object)) {
            entry.insert(QStringLiteral("staysOnTop"), window->flags().testFlag(Qt::WindowStaysOnTopHint));
            const QRect frame = window->geometry();
            entry.insert(QStringLiteral("frame"), QJsonArray{frame.x(), frame.y(), frame.width(), frame.height()});
        }
        items.append(entry);
    }
    // QObject children and visual children often overlap; the seen check at the top keeps each
    // object to one entry and stops loops.
    for (QObject *child : object->children())
        collect(child, items, seen);
    if (auto *item = qobject_cast<QQuickItem *>(object))
        for (QQuickItem *child : item->childItems())
            collect(child, items, seen);
}
} // namespace

ObjectTreeProbe::ObjectTreeProbe(QQuickWindow *window, const QString &socketName, QObject *parent)
    : QObject(parent)
    , m_window(window)
{
    // Removing the old server first lets listen bind a name left behind by an earlier run; a
    // failed listen shows only through isListening.
    QLocalServer::removeServer(socketName);
    m_server.listen(socketName);
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            socket->write(snapshot());
            socket->disconnectFromServer();
        }
    });
}

QByteArray ObjectTreeProbe::snapshot() const
{
    QJsonArray items;
    QSet<QObject *> seen;
    // m_window is a QPointer, so after the window is destroyed the answer is an empty JSON array.
    if (m_window) {
        collect(m_window->contentItem(), items, seen);
        collect(m_window, items, seen);
    }
    return QJsonDocument(items).toJson(QJsonDocument::Compact);
}
