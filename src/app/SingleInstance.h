#pragma once

#include <QLocalServer>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <chrono>

// One window per data folder. A second start of the window on the same
// folder hands its URLs to the running one over a local socket and exits;
// without URLs it asks the running window to come to the front. The socket
// is the user's own (no one else may connect).
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // Overrides the server name (tests run several programs at once).
    static constexpr auto nameVariable = "TARNWICK_INSTANCE_NAME";

    // "tarnwick-<user id>-<hash of the data folder's absolute path>", or the
    // variable's value when it is set.
    static QString serverName(const QString &dataDirectory);

    enum class HandOff {
        noInstance,   // nobody listens: this process becomes the instance
        handedOff,    // the running instance took the message
        noAnswer,     // something listens but did not confirm
    };
    // Works without an event loop, before any application object exists.
    static HandOff handOff(const QString &serverName, const QList<QUrl> &urls,
                           std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));

    explicit SingleInstance(QString serverName, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Starts listening; a socket left behind by a crashed instance is
    // removed first. False when another instance listens already.
    bool listen();
    QString errorString() const { return m_server.errorString(); }

Q_SIGNALS:
    void urlReceived(const QUrl &url);
    void activationRequested();

private:
    void accept();

    QString m_name;
    QLocalServer m_server;
};
