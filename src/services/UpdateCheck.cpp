/*
 * Fetches the update feed and decides whether it offers a version newer than this build. run()
 * checks the feed address, downloads under the given time and size limits, and turns transport,
 * HTTP and limit problems into failed Results. It then hands the body to evaluate(), which parses
 * the feed and compares versions. runCommandLine() drives one run() inside its own event loop and
 * reports the outcome on stdout or stderr.
 */
#include "UpdateCheck.h"

#include "common/BuildConfig.h"
#include "common/DeleteLater.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <qcoro/qcoronetworkreply.h>

#include <cstdio>
#include <memory>

namespace UpdateCheck {

namespace {
// Builds a failed Result that carries only the reason; item stays default-constructed.
Result failure(const QString &error)
{
    Result result;
    result.outcome = Result::Outcome::failed;
    result.error = error;
    return result;
}

} // namespace

Result evaluate(const QByteArray &feed, const QString &buildVersion)
{
    QString error;
    const std::optional<Appcast::Feed> parsed = Appcast::parse(feed, &error);
    if (!parsed)
        return failure(QStringLiteral("the update feed could not be read: ") + error);
    Result result;
    // A feed with no newest item counts as up to date, the same as one whose newest version does
    // not compare greater than the build version.
    if (parsed->newest && Appcast::compareVersions(parsed->newest->version, buildVersion) > 0) {
        // The user is sent to this link to install: never over plain http,
        // where anyone on the way could hand them another program.
        const Appcast::Item &item = *parsed->newest;
        // An invalid or empty download link falls back to the info page. This is the same choice
        // didFindValidUpdate makes, so the https rule covers the very link that will be opened.
        const QUrl download = item.downloadUrl.isValid() && !item.downloadUrl.isEmpty() ? item.downloadUrl : item.infoUrl;
        if (download.scheme() != u"https")
            return failure(QStringLiteral("the update feed's download link is not https: ") + download.toString());
        result.outcome = Result::Outcome::updateAvailable;
        result.item = *parsed->newest;
    } else {
        result.outcome = Result::Outcome::upToDate;
    }
    return result;
}

QCoro::Task<Result> run(QNetworkAccessManager *network, QUrl feedUrl, QString buildVersion, NetworkLimits::Limits limits)
{
    // An empty address is how a build turns checking off, so it gets its own fixed message instead
    // of the "not a web address" one.
    if (feedUrl.isEmpty())
        co_return failure(QString::fromLatin1(notConfiguredError));
    // The feed itself may come over http; only the download link of an offered update must be
    // https.
    if (!feedUrl.isValid() || (feedUrl.scheme() != u"https" && feedUrl.scheme() != u"http"))
        co_return failure(QStringLiteral("the update feed address is not a web address: ") + feedUrl.toString());
    QNetworkRequest request(feedUrl);
    // Only the configured feed is fetched: no redirect to another site.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    // The transfer timeout aborts after 15 s without data moving; the overall deadline comes from
    // the limits applied below.
    request.setTransferTimeout(15000);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Tarnwick/") + BuildConfig::version());
    // The coroutine owns the reply, and DeleteLater releases it on every return path, including
    // the early failures.
    std::unique_ptr<QNetworkReply, DeleteLater> reply(network->get(request));
    NetworkLimits::apply(reply.get(), limits);
    co_await reply.get();
    // The limits are checked before the reply's own error, so a cut-short download reports the
    // limit's reason.
    if (const QString why = NetworkLimits::exceeded(reply.get()); !why.isEmpty())
        co_return failure(QStringLiteral("the update server ") + why);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError) {
        // With an error and a status of 400 or more, the server did answer; otherwise the status
        // is 0 and Qt's error string explains why it was not reached.
        if (status >= 400)
            co_return failure(QStringLiteral("the update server answered HTTP %1").arg(status));
        co_return failure(QStringLiteral("could not reach the update server: ") + reply->errorString());
    }
    // The body read can itself exceed the size limit; it then yields nothing, and exceeded()
    // supplies the reason.
    const std::optional<QByteArray> feed = NetworkLimits::readBody(reply.get(), limits);
    if (!feed)
        co_return failure(QStringLiteral("the update server ") + NetworkLimits::exceeded(reply.get()));
    co_return evaluate(*feed, buildVersion);
}

int runCommandLine(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QNetworkAccessManager network;
    int exitCode = 1;
    // The lambda captures the locals by reference. This holds because app.exec() does not return
    // until the task calls exit.
    auto task = [&]() -> QCoro::Task<> {
        const Result result = co_await run(&network, QUrl(BuildConfig::updateFeedUrl()), BuildConfig::buildVersion());
        if (result.outcome == Result::Outcome::failed) {
            std::fputs(QStringLiteral("Update check failed: %1\n").arg(result.error).toLocal8Bit().constData(), stderr);
            exitCode = 1;
        } else {
            QJsonObject line{{QLatin1String("updateAvailable"), result.outcome == Result::Outcome::updateAvailable}};
            if (result.outcome == Result::Outcome::updateAvailable)
                line.insert(QLatin1String("version"), result.item.displayVersion);
            std::fputs(QJsonDocument(line).toJson(QJsonDocument::Compact).append('\n').constData(), stdout);
            std::fflush(stdout);
            exitCode = 0;
        }
        QCoreApplication::exit(exitCode);
    };
    // The task starts only once the event loop runs, so the QCoreApplication::exit it calls has a
    // loop to end.
    QTimer::singleShot(0, &app, [&] { task(); });
    app.exec();
    // Stays 1 if the loop ends without the task reaching either branch.
    return exitCode;
}

} // namespace UpdateCheck
