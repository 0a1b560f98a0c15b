#include "CDPPlayerReader.h"

#include "common/Log.h"
#include "common/OwnedWait.h"
#include "services/Analytics.h"

#include <QPointer>
#include <QSet>

#include <algorithm>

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
        session->client->disconnect();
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

QCoro::Task<> CDPPlayerReader::runLoop()
{
    QPointer<CDPPlayerReader> reader(this);
    while (reader) {
        co_await reader->tick();
        if (!reader)
            break;
        co_await OwnedWait::sleepFor(reader, reader->m_options.tickInterval);
    }
}

QCoro::Task<> CDPPlayerReader::tick()
{
    QPointer<CDPPlayerReader> guard(this);
    ++m_tickCount;
    if (m_tickCount % 2 == 1) {
        co_await refreshSessions();
        if (!guard)
            co_return;
    }

    std::optional<QString> focusedTableID;
    const auto sessions = m_sessions;
    for (const auto &session : sessions) {
        const EvaluationResult result = co_await session->client->evaluate(sceneScript());
        if (!guard)
            co_return;
        if (!result) {
            qCDebug(lcReader) << "Evaluation failed in" << session->target.id << result.error().description();
            continue;
        }
        const std::optional<QJsonValue> &value = result.value();
        const auto snapshot = value ? decodeSnapshot(*value) : std::nullopt;
        if (!snapshot) {
            if (value)
                reportParseFailureOnce();
            continue;
        }
        if (!snapshot->oversizedFields.isEmpty() && !session->oversizedTextLogged) {
            session->oversizedTextLogged = true;
            qCWarning(lcReader) << "Ignored text longer than" << maxSnapshotTextLength << "characters in"
                                << snapshot->oversizedFields << "of page" << session->target.id;
        }
        if (snapshot->hasFocus)
            focusedTableID = session->tableID;
        updateTitle(*session, *snapshot);
        handlePopup(*session, *snapshot);
    }

    if (focusedTableID && activeTableID() != focusedTableID)
        publishActiveTable(*focusedTableID);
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
        session->client->disconnect();
        m_sessions.removeAt(index);
        if (!session->tableID.isEmpty() && !leftTables.contains(session->tableID))
            leftTables.append(session->tableID);
    }

    for (const CDPTarget &page : pages) {
        if (session(page.id))
            continue;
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

void CDPPlayerReader::dropSessions()
{
    for (const auto &session : std::exchange(m_sessions, {}))
        session->client->disconnect();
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
