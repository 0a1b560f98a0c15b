#pragma once

#include "Appcast.h"
#include "common/NetworkLimits.h"

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

// One look at the update feed: fetch it, read it, compare its newest item
// with the program's build version.
namespace UpdateCheck {

struct Result {
    enum class Outcome { updateAvailable, upToDate, failed };
    Outcome outcome = Outcome::failed;
    Appcast::Item item; // the newer item, with updateAvailable
    QString error;      // why the check failed, with failed
};

// Empty feed URL: update checking is off in this build.
inline constexpr auto notConfiguredError = "update checking is not configured in this build";

// Feeds are small; anything much larger is not a feed. A check ends within
// its deadline whatever the server does.
inline constexpr NetworkLimits::Limits feedLimits{std::chrono::seconds(30), 4 * 1024 * 1024};

QCoro::Task<Result> run(QNetworkAccessManager *network, QUrl feedUrl, QString buildVersion,
                        NetworkLimits::Limits limits = feedLimits);

// Reads fetched feed bytes (the part of run() after the download). An
// update whose download link is not https is refused.
Result evaluate(const QByteArray &feed, const QString &buildVersion);

// `tarnwick --check-updates`: one check without a window. Prints one JSON
// line on stdout and returns 0, or prints the reason on stderr and returns 1.
int runCommandLine(int argc, char **argv);

} // namespace UpdateCheck
