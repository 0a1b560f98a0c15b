/*
 * Turns a table page's debugger target into a reader session. The page URL's query gives the play
 * mode, table id and raw game numbers, and the debugger socket URL is kept only when it points at
 * a loopback host. create copies those parameters into the session, and gameType rebuilds
 * TableParameters from them, so a session and its page URL classify the game the same way. close
 * releases the page's reading function before disconnecting the client, then forgets the cached
 * handle and snapshot.
 */
#include "TargetSession.h"

#include <QHostAddress>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QUrlQuery>

QString rawValue(CDPMode mode)
{
    return mode == CDPMode::tournament ? QStringLiteral("tournament") : QStringLiteral("ring");
}

GameType TableParameters::gameType() const
{
    // Both raw numbers are optional; an absent or unparsable value never equals 90 or 4, so such
    // pages count as NLHE.
    const bool plo = (mode == CDPMode::ring && gameIDRaw == 90) || (mode == CDPMode::tournament && mttGameMode == 4);
    return GameType{plo ? GameVariant::plo : GameVariant::nlhe,
                    mode == CDPMode::tournament ? GameMode::tournament : GameMode::ring};
}

std::optional<qint64> parseQueryInteger(const QString &text)
{
    // The whole text must be an optional sign followed by digits, so "+7" passes while "7a", " 7"
    // and "" give none.
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    // Digits that overflow qint64, such as twenty nines, pass the pattern but fail the conversion
    // here.
    if (!ok)
        return std::nullopt;
    return value;
}

TableParameters tableParameters(const QString &pageURL)
{
    TableParameters parameters;
    const QUrl url(pageURL);
    if (!url.isValid())
        return parameters;
    const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    // Returns the first item with that exact key, so for "?room_id=a&room_id=b" the table id is
    // "a"; an absent key gives none.
    const auto first = [&items](QLatin1String name) -> std::optional<QString> {
        for (const auto &[key, value] : items) {
            if (key == name)
                return value;
        }
        return std::nullopt;
    };
    // Only the key's presence matters; an empty mtt_token value still makes the page a tournament.
    if (first(QLatin1String("mtt_token")))
        parameters.mode = CDPMode::tournament;
    parameters.tableID = first(QLatin1String("room_id")).value_or(QString());
    if (const auto gameID = first(QLatin1String("game_id")))
        parameters.gameIDRaw = parseQueryInteger(*gameID);
    if (const auto mttGameMode = first(QLatin1String("mtt_game_mode")))
        parameters.mttGameMode = parseQueryInteger(*mttGameMode);
    return parameters;
}

QUrl debuggerSocketURL(const QString &webSocketDebuggerUrl)
{
    // StrictMode makes a malformed URL invalid, so it falls through to the silent URL below.
    const QUrl url(webSocketDebuggerUrl, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const QString host = url.host();
    // Only the name localhost or a literal loopback address counts; any other host name gives a
    // null address and is rejected without being resolved.
    bool loopback = host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
    if (!loopback) {
        const QHostAddress address(host);
        loopback = !address.isNull() && address.isLoopback();
    }
    if (url.isValid() && (scheme == QLatin1String("ws") || scheme == QLatin1String("wss")) && loopback)
        return url;
    return QUrl(QString::fromLatin1(silentSocketURL));
}

QString popupSignature(const PopupSnapshot &popup)
{
    const auto number = [](double value) { return QString::number(value, 'g', QLocale::FloatingPointShortest); };
    return popup.name + QLatin1Char('|') + number(popup.stats.vpip) + QLatin1Char('|') + number(popup.stats.pfr)
        + QLatin1Char('|') + QString::number(popup.stats.hands);
}

void TargetSession::close()
{
    // The release is sent only while a handle exists, and before the disconnect so it can still
    // reach the page.
    if (sceneHandle)
        client->sendWithoutReply(QStringLiteral("Runtime.releaseObjectGroup"),
                                 QJsonObject{{QStringLiteral("objectGroup"), QString::fromLatin1(sceneObjectGroup)}});
    sceneHandle.reset();
    lastSnapshot.reset();
    client->disconnect();
}

GameType TargetSession::gameType() const
{
    return TableParameters{mode, tableID, gameIDRaw, mttGameMode}.gameType();
}

std::shared_ptr<TargetSession> TargetSession::create(const CDPTarget &target,
                                                     std::chrono::milliseconds requestTimeout)
{
    auto session = std::make_shared<TargetSession>();
    session->target = target;
    session->client = std::make_shared<CDPClient>(debuggerSocketURL(target.webSocketDebuggerUrl), requestTimeout);
    const TableParameters parameters = tableParameters(target.url);
    session->mode = parameters.mode;
    session->tableID = parameters.tableID;
    session->gameIDRaw = parameters.gameIDRaw;
    session->mttGameMode = parameters.mttGameMode;
    return session;
}
