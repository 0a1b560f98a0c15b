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
Result failure(const QString &error)
{
    Result result;
    result.outcome = Result::Outcome::failed;
    result.error = error;
    return result;
}

// Feeds are small; anything much larger is not a feed.
constexpr qint64 maximumFeedBytes = 4 * 1024 * 1024;
} // namespace

Result evaluate(const QByteArray &feed, const QString &buildVersion)
{
    QString error;
    const std::optional<Appcast::Feed> parsed = Appcast::parse(feed, &error);
    if (!parsed)
        return failure(QStringLiteral("the update feed could not be read: ") + error);
    Result result;
    if (parsed->newest && Appcast::compareVersions(parsed->newest->version, buildVersion) > 0) {
        result.outcome = Result::Outcome::updateAvailable;
        result.item = *parsed->newest;
    } else {
        result.outcome = Result::Outcome::upToDate;
    }
    return result;
}

QCoro::Task<Result> run(QNetworkAccessManager *network, QUrl feedUrl, QString buildVersion)
{
    if (feedUrl.isEmpty())
        co_return failure(QString::fromLatin1(notConfiguredError));
    if (!feedUrl.isValid() || (feedUrl.scheme() != u"https" && feedUrl.scheme() != u"http"))
        co_return failure(QStringLiteral("the update feed address is not a web address: ") + feedUrl.toString());
    QNetworkRequest request(feedUrl);
    // Only the configured feed is fetched: no redirect to another site.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setTransferTimeout(15000);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Tarnwick/") + BuildConfig::version());
    std::unique_ptr<QNetworkReply, DeleteLater> reply(network->get(request));
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(), [raw = reply.get()](qint64 received, qint64) {
        if (received > maximumFeedBytes)
            raw->abort();
    });
    co_await reply.get();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError) {
        if (status >= 400)
            co_return failure(QStringLiteral("the update server answered HTTP %1").arg(status));
        co_return failure(QStringLiteral("could not reach the update server: ") + reply->errorString());
    }
    co_return evaluate(reply->readAll(), buildVersion);
}

int runCommandLine(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QNetworkAccessManager network;
    int exitCode = 1;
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
    QTimer::singleShot(0, &app, [&] { task(); });
    app.exec();
    return exitCode;
}

} // namespace UpdateCheck
