#pragma once

#include <QLocalServer>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <chrono>

// One window per data folder. A second start of the window on the same
// folder hands its URLs to the running one over a local socket and exits;
// without URLs it asks the running window to come to the front.
//
// The socket is the user's own: it lives in a folder only the user can
// enter ($XDG_RUNTIME_DIR, or a private folder of the user's under the
// temporary folder), a start hands links only to a listener that runs as
// the same user, and the listener takes connections only from the same
// user. Only tarnwick:// links are passed on.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // Everything one start may send: its "open" lines and the end mark.
    static constexpr qint64 maximumMessage = 64 * 1024;

    // $XDG_RUNTIME_DIR when it is a folder of this user's that no one else
    // may enter; otherwise "<temporary folder>/tarnwick-<user id>", made
    // private, when it is (or becomes) such a folder; empty when neither is.
    static QString socketDirectory();
    // "<socket folder>/tarnwick-<hash of the data folder's absolute path>";
    // empty when there is no private socket folder.
    static QString serverName(const QString &dataDirectory);

    enum class HandOff {
        noInstance,   // nobody listens: this process becomes the instance
        handedOff,    // the running instance took the message
        noAnswer,     // something listens but did not confirm
        foreignOwner, // another user's process listens there: nothing was sent
        tooLong,      // the links do not fit in one message: nothing was sent
    };
    // Works without an event loop, before any application object exists.
    static HandOff handOff(const QString &serverName, const QList<QUrl> &urls,
                           std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));

    struct Limits {
        // A connection that has not sent its whole message by then is closed.
        std::chrono::milliseconds messageDeadline{5000};
        // Connections open at once; more are closed as they come.
        int maximumConnections = 8;
    };

    explicit SingleInstance(QString serverName, QObject *parent = nullptr);
    SingleInstance(QString serverName, Limits limits, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Starts listening; a socket left behind by a crashed instance is
    // removed first. False when another instance listens already.
    bool listen();
    QString errorString() const { return m_server.errorString(); }
    int openConnections() const { return m_open; }

Q_SIGNALS:
    void urlReceived(const QUrl &url);
    void activationRequested();

private:
    void accept();

    QString m_name;
    Limits m_limits;
    QLocalServer m_server;
    int m_open = 0;
};
