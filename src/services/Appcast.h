#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

// The update feed: an RSS "appcast" whose items carry the updater's
// namespaced version fields.
namespace Appcast {

struct Item {
    QString title;
    QString version;        // compared with the program's build version
    QString displayVersion; // shown to the user
    QUrl downloadUrl;       // the enclosure
    QUrl infoUrl;           // the item's link, if any
};

struct Feed {
    // The newest item that carries a version; none when the feed lists none.
    std::optional<Item> newest;
};

// Parses a feed. Returns none with a reason in *error when the text is not a
// readable feed.
std::optional<Feed> parse(const QByteArray &xml, QString *error);

// Compares two version texts the way the updater does: runs of digits,
// letters and separators; a "-" after the first character ends the version;
// numbers compare numerically, letters as text, a number beats letters; with
// one version longer, an extra number part makes it newer and an extra letter
// part older; missing trailing number parts count as 0, also when letters or
// a build number follow ("1.0pre1" = "1.0.0pre1", "3.3 (5847)" = "3.3.0 (5847)").
// Negative when a is older than b, 0 when equal, positive when newer.
int compareVersions(const QString &a, const QString &b);

} // namespace Appcast
