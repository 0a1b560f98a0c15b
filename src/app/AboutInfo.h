#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// What the About section shows, from the build configuration: the version
// and where "report issue" writes to.
class AboutInfo : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The version, or "?" when the build has none.
    Q_PROPERTY(QString version READ version CONSTANT)
    // A mailto: link to the support mailbox; empty when none can be formed.
    Q_PROPERTY(QUrl reportIssueUrl READ reportIssueUrl CONSTANT)

public:
    using QObject::QObject;
    static QString version();
    static QUrl reportIssueUrl();
    // The mailto: link for an address; empty unless it looks like one.
    static QUrl mailtoUrl(const QString &address);
};
