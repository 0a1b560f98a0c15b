#include "CDPPlayerReader.h"

#include "common/Log.h"
#include "common/OwnedWait.h"
#include "services/Analytics.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <coroutine>

namespace {
// Process-wide: a page that returns something unreadable is reported once
// per run, however often it happens.
bool s_parseFailureReported = false;

void reportParseFailureOnce()
{
    if (s_parseFailureReported)
        return;
    s_parseFailureReported = true;
    Analytics::reportParseFailure(QStringLiteral("popup-read-expression-result"));
}
} // namespace

CDPPlayerReader::CDPPlayerReader(QObject *parent) : CDPPlayerReader(ReaderOptions(), parent) {}

CDPPlayerReader::CDPPlayerReader(ReaderOptions options, QObject *parent)
    : PlayerReader(parent), m_options(std::move(options))
{
}

CDPPlayerReader::~CDPPlayerReader()
{
    for (const auto &session : std::as_const(m_sessions))
        session->close();
}

void CDPPlayerReader::resetParseFailureReportForTesting()
{
    s_parseFailureReported = false;
}

std::shared_ptr<TargetSession> CDPPlayerReader::session(const QString &targetID) const
{
    for (const auto &session : m_sessions) {
        if (session->target.id == targetID)
            return session;
    }
    return nullptr;
}

void CDPPlayerReader::startMonitoring()
{
    if (m_loopRunning)
        return;
    m_tickCount = 0;
    m_monitoringStartedAt = m_options.clock();
    m_firstAttachReported = false;
    m_loopRunning = true;
    [[maybe_unused]] auto loop = runLoop(); // runs until the reader goes away
}

QCoro::Task<> sleepWhileAlive(QObject *owner, std::chrono::milliseconds span)
{
    if (!owner)
        co_return;
    co_await OwnedWait::sleepFor(owner, span);
}

// The readings one tick sent. The tick waits on it until the last of them is
// answered or the next tick is due, whichever comes first; a reading answered
// after that still counts down here, but nobody waits any more.
struct ReadingRound {
    int outstanding = 0;
    bool tickEnded = false;
    // Only a tick, which reads every page, tells which table has focus:
    // when two pages claim it, the fast readings of one would otherwise
    // take it back from the other several times a second.
    bool publishesFocus = true;
    std::optional<QString> focusedTableID;
    std::coroutine_handle<> waiter;

    // Resumes the waiting tick once. Whoever wakes it touches nothing of
    // the tick afterwards.
    void wake()
    {
        if (auto handle = std::exchange(waiter, {}))
            handle.resume();
    }
};

namespace {
struct RoundAwaiter {
    ReadingRound *round;

    bool await_ready() const noexcept { return round->outstanding == 0; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { round->waiter = handle; }
    void await_resume() const noexcept {}
};

QCoro::Task<> wakeAfter(QCoro::Task<> sleep, std::shared_ptr<ReadingRound> round)
{
    co_await sleep;
    round->wake();
}

std::chrono::milliseconds timeLeft(std::chrono::milliseconds interval, const QElapsedTimer &began)
{
    return std::max(std::chrono::milliseconds(0), interval - std::chrono::milliseconds(began.elapsed()));
}
} // namespace

QCoro::Task<> CDPPlayerReader::runLoop()
{
    QPointer<CDPPlayerReader> reader(this);
    std::optional<QDateTime> nextTick;
    while (reader) {
        const qint64 tickSpan = reader->m_options.tickInterval.count();
        QDateTime now = reader->m_options.clock();
        // A clock set back must not hold the ticks off.
        if (!nextTick || now >= *nextTick || now.msecsTo(*nextTick) > tickSpan) {
            // Ticks begin one interval apart; one that took longer (a slow
            // page list) is followed at once.
            nextTick = now.addMSecs(tickSpan);
            co_await reader->tick();
        } else {
            co_await reader->readFocused();
        }
        if (!reader)
            break;
        now = reader->m_options.clock();
        qint64 wait = std::clamp<qint64>(now.msecsTo(*nextTick), 0, tickSpan);
        // Without a focused table the loop sleeps until the next tick.
        if (reader->hasFocusedTable())
            wait = std::min<qint64>(wait, reader->m_options.focusedInterval.count());
        co_await reader->m_options.sleep(reader, std::chrono::milliseconds(wait));
    }
}

bool CDPPlayerReader::hasFocusedTable() const
{
    return std::any_of(m_sessions.cbegin(), m_sessions.cend(),
                       [](const auto &session) { return session->isFocusedTable(); });
}

QCoro::Task<> CDPPlayerReader::tick()
{
    QPointer<CDPPlayerReader> guard(this);
    QElapsedTimer began;
    began.start();
    ++m_tickCount;
    if (m_tickCount % 2 == 1) {
        co_await refreshSessions();
        if (!guard)
            co_return;
    }
    // The readings are waited for until the next step is due at the latest.
    const auto step = std::min(m_options.tickInterval, m_options.focusedInterval);
    co_await readSessions(m_sessions, timeLeft(step, began), true);
}

QCoro::Task<> CDPPlayerReader::readFocused()
{
    QList<std::shared_ptr<TargetSession>> focused;
    for (const auto &session : std::as_const(m_sessions)) {
        if (session->isFocusedTable())
            focused.append(session);
    }
    if (!focused.isEmpty())
        co_await readSessions(focused, m_options.focusedInterval, false);
}

QCoro::Task<> CDPPlayerReader::readSessions(QList<std::shared_ptr<TargetSession>> sessions,
                                            std::chrono::milliseconds wait, bool publishesFocus)
{
    QPointer<CDPPlayerReader> guard(this);
    const auto round = std::make_shared<ReadingRound>();
    round->publishesFocus = publishesFocus;
    for (const auto &session : sessions) {
        if (session->readingInFlight) {
            qCDebug(lcReader) << "Skipped page" << session->target.id << "still answering an earlier reading";
            continue;
        }
        ++round->outstanding;
        [[maybe_unused]] auto reading = readSession(session, round); // runs on by itself
    }
    if (round->outstanding > 0) {
        [[maybe_unused]] auto deadline = wakeAfter(m_options.waitForAnswers(this, wait), round);
        co_await RoundAwaiter{round.get()};
        if (!guard)
            co_return;
    }
    round->tickEnded = true;

    if (round->focusedTableID && activeTableID() != round->focusedTableID)
        publishActiveTable(*round->focusedTableID);
}

QCoro::Task<EvaluationResult> readScene(std::shared_ptr<TargetSession> session)
{
    const std::shared_ptr<CDPClient> client = session->client;
    for (int attempt = 0;; ++attempt) {
        if (!session->sceneHandle) {
            const QJsonObject install{{QStringLiteral("expression"), sceneScript()},
                                      {QStringLiteral("objectGroup"), QString::fromLatin1(sceneObjectGroup)},
                                      {QStringLiteral("silent"), true}};
            const CommandResult installed = co_await client->command(QStringLiteral("Runtime.evaluate"), install);
            if (!installed)
                co_return installed.error();
            const EvaluationResult thrown = evaluationValue(installed.value());
            if (!thrown)
                co_return thrown.error();
            const QString objectId = installed.value()
                                         .value(QLatin1String("result"))
                                         .toObject()
                                         .value(QLatin1String("objectId"))
                                         .toString();
            if (objectId.isEmpty())
                co_return CDPError::decodingFailed();
            if (session->client != client)
                co_return CDPError::notConnected();
            session->sceneHandle = objectId;
            // A new function has returned nothing yet.
            session->lastSnapshot.reset();
        }
        const QString handle = *session->sceneHandle;
        const QJsonObject call{
            {QStringLiteral("objectId"), handle},
            {QStringLiteral("functionDeclaration"), QString::fromLatin1(sceneCallDeclaration)},
            {QStringLiteral("arguments"), QJsonArray{QJsonObject{{QStringLiteral("value"), !session->lastSnapshot}}}},
            {QStringLiteral("returnByValue"), true},
            {QStringLiteral("silent"), true}};
        const CommandResult reply = co_await client->command(QStringLiteral("Runtime.callFunctionOn"), call);
        if (reply)
            co_return evaluationValue(reply.value());
        const bool handleLost = reply.error().kind() == CDPError::Kind::evaluationFailed;
        if (handleLost && session->client == client && session->sceneHandle == handle) {
            session->sceneHandle.reset();
            if (attempt == 0) {
                qCDebug(lcReader) << "Installing the reading function again in page" << session->target.id;
                continue;
            }
        }
        co_return reply.error();
    }
}

QCoro::Task<> CDPPlayerReader::readSession(std::shared_ptr<TargetSession> session,
                                           std::shared_ptr<ReadingRound> round)
{
    QPointer<CDPPlayerReader> guard(this);
    session->readingInFlight = true;
    const EvaluationResult result = co_await readScene(session);
    session->readingInFlight = false;
    if (guard)
        guard->handleReading(*session, *round, result);
    if (--round->outstanding == 0)
        round->wake();
}

void CDPPlayerReader::handleReading(TargetSession &session, ReadingRound &round, const EvaluationResult &result)
{
    if (!result) {
        qCDebug(lcReader) << "Evaluation failed in" << session.target.id << result.error().description();
        // The reply may be lost after the page counted it as sent: the next
        // reading asks for everything.
        session.lastSnapshot.reset();
        return;
    }
    const std::optional<QJsonValue> &value = result.value();
    std::optional<TableSnapshot> snapshot;
    if (value && session.lastSnapshot && value->isString()
        && value->toString() == QLatin1String(sceneUnchangedReply)) {
        snapshot = session.lastSnapshot;
    } else {
        snapshot = value ? decodeSnapshot(*value) : std::nullopt;
        session.lastSnapshot = snapshot;
    }
    if (!snapshot) {
        if (value)
            reportParseFailureOnce();
        return;
    }
    if (!snapshot->oversizedFields.isEmpty() && !session.oversizedTextLogged) {
        session.oversizedTextLogged = true;
        qCWarning(lcReader) << "Ignored text longer than" << maxSnapshotTextLength << "characters in"
                            << snapshot->oversizedFields << "of page" << session.target.id;
    }
    if (snapshot->hasFocus && round.publishesFocus) {
        // A reading that comes after its tick ended reports focus on its own.
        if (!round.tickEnded)
            round.focusedTableID = session.tableID;
        else if (activeTableID() != session.tableID)
            publishActiveTable(session.tableID);
    }
    updateTitle(session, *snapshot);
    handlePopup(session, *snapshot);
}

QCoro::Task<> CDPPlayerReader::refreshSessions()
{
    QPointer<CDPPlayerReader> guard(this);
    const TargetListResult listed = co_await listTargets(m_options.host, m_options.port, m_options.listTimeout);
    if (!guard)
        co_return;
    if (!listed) {
        const auto *error = std::get_if<CDPError>(&listed.error());
        if (error && error->kind() == CDPError::Kind::tooLarge && !m_tooLargeListLogged) {
            m_tooLargeListLogged = true;
            qCWarning(lcReader) << "Refused a page list larger than" << maxTargetListBytes << "bytes";
        }
        qCDebug(lcReader) << "Listing the pages failed:" << describe(listed.error());
        // Refused twice in a row: the client is gone (quit, or never
        // started), so its tables are no longer shown. A slow or erring
        // endpoint keeps the sessions.
        const auto *passed = std::get_if<PassedThroughError>(&listed.error());
        m_refusedListings = passed && passed->connectionRefused ? m_refusedListings + 1 : 0;
        if (m_refusedListings >= 2)
            dropSessions();
        co_return;
    }
    m_refusedListings = 0;

    const QList<CDPTarget> pages = tablePages(listed.value());
    QSet<QString> ids;
    for (const CDPTarget &page : pages)
        ids.insert(page.id);

    QStringList leftTables;
    for (qsizetype index = 0; index < m_sessions.size();) {
        const auto session = m_sessions.at(index);
        if (ids.contains(session->target.id)) {
            ++index;
            continue;
        }
        session->close();
        m_sessions.removeAt(index);
        if (!session->tableID.isEmpty() && !leftTables.contains(session->tableID))
            leftTables.append(session->tableID);
    }

    for (const CDPTarget &page : pages) {
        if (const auto existing = session(page.id)) {
            if (!existing->client->isConnected())
                reconnect(*existing, page);
            continue;
        }
        auto created = TargetSession::create(page, m_options.requestTimeout);
        created->client->connect();
        m_sessions.append(created);
    }

    // A table is closed only when no page of it is left: another page of the
    // same table, or the same table under a new target id after the client
    // restarted, keeps it open.
    for (const QString &tableID : std::as_const(leftTables)) {
        const bool stillOpen = std::any_of(m_sessions.cbegin(), m_sessions.cend(),
                                           [&tableID](const auto &session) { return session->tableID == tableID; });
        if (!stillOpen)
            publishClosedTable(tableID);
    }

    if (!m_firstAttachReported && !m_sessions.isEmpty() && m_monitoringStartedAt) {
        m_firstAttachReported = true;
        Analytics::firstAttachLatency(m_monitoringStartedAt->msecsTo(m_options.clock()));
    }

    QStringList live;
    for (const auto &session : std::as_const(m_sessions)) {
        if (!session->tableID.isEmpty())
            live.append(session->tableID);
    }
    if (liveTableIDs() != live)
        publishLiveTables(live);
}

// A socket that dropped while its page is still listed (a renderer hiccup,
// a killed connection) gets a new client. The session keeps what it learnt,
// so a popup that is still open is not reported again and its title stays.
void CDPPlayerReader::reconnect(TargetSession &session, const CDPTarget &page)
{
    qCDebug(lcReader) << "Connecting again to page" << page.id;
    const bool refusalLogged = session.client->refusalLogged();
    session.client = std::make_shared<CDPClient>(debuggerSocketURL(page.webSocketDebuggerUrl), m_options.requestTimeout);
    session.client->setRefusalLogged(refusalLogged);
    // The reading function belonged to the old connection.
    session.sceneHandle.reset();
    session.lastSnapshot.reset();
    session.client->connect();
}

void CDPPlayerReader::dropSessions()
{
    for (const auto &session : std::exchange(m_sessions, {}))
        session->close();
    if (liveTableIDs() != QStringList())
        publishLiveTables({});
}

void CDPPlayerReader::updateTitle(TargetSession &session, const TableSnapshot &snapshot)
{
    if (session.cachedTableTitle)
        return;
    const std::optional<QString> &title =
        session.mode == CDPMode::tournament ? snapshot.roomName : snapshot.blindLabel;
    if (!title || title->isEmpty() || session.tableID.isEmpty())
        return;
    const QString key = tableKey(session.gameType(), session.tableID);
    session.cachedTableTitle = *title;
    const auto existing = tableTitles().constFind(key);
    if (existing == tableTitles().cend() || *existing != *title) {
        QMap<QString, QString> titles = tableTitles();
        titles.insert(key, *title);
        publishTitles(titles);
    }
}

void CDPPlayerReader::handlePopup(TargetSession &session, const TableSnapshot &snapshot)
{
    if (!snapshot.popup) {
        session.lastPopupPlayerID.reset();
        session.lastPopupSignature.reset();
        return;
    }
    const PopupSnapshot &popup = *snapshot.popup;
    const QString signature = popupSignature(popup);
    if (session.lastPopupPlayerID == popup.playerId && session.lastPopupSignature == signature)
        return;

    PlayerObservation observation;
    observation.name = popup.name;
    observation.stats = popup.stats;
    observation.gameType = session.gameType();
    observation.tableID = session.tableID;
    if (session.mode == CDPMode::tournament && snapshot.roomName && !snapshot.roomName->isEmpty())
        observation.tableTitle = *snapshot.roomName;
    else if (snapshot.blindLabel && !snapshot.blindLabel->isEmpty())
        observation.tableTitle = *snapshot.blindLabel;
    else
        observation.tableTitle = session.tableID;
    observation.playerId = popup.playerId;
    observation.confidence = 1.0;
    observation.needsConfirmation = false;
    observation.ambiguityGap = 1.0f;
    observation.nameHeightPx = 100;

    // Remembered before publishing: a listener may run the event loop.
    session.lastPopupPlayerID = popup.playerId;
    session.lastPopupSignature = signature;
    publishObservation(observation);
}
