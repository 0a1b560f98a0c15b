#include "CatalogEditor.h"

#include <optional>

#include "store/CatalogReorder.h"
#include "store/NameKeys.h"
#include "store/PlayerStore.h"

CatalogEditor::CatalogEditor(QObject *parent)
    : QObject(parent)
{
}

void CatalogEditor::setStore(PlayerStore *store)
{
    if (m_store == store)
        return;
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
    m_store = store;
    if (m_store)
        connect(m_store, &PlayerStore::playerTypeCatalogChanged, this, &CatalogEditor::catalogChanged);
    m_typesFull = m_store && m_store->playerTypeCatalog().size() >= PlayerStore::maxPlayerTypes;
    setShowLimitWarning(false);
    Q_EMIT storeChanged();
}

int CatalogEditor::maxPlayerTypes()
{
    return PlayerStore::maxPlayerTypes;
}

int CatalogEditor::maxPhraseTags()
{
    return PlayerStore::maxPhraseTags;
}

int CatalogEditor::maxPhraseTagLength()
{
    return PlayerStore::maxPhraseTagLength;
}

QString CatalogEditor::firstCharacter(const QString &text)
{
    const QStringList characters = NameKeys::characters(text.trimmed());
    return characters.isEmpty() ? QString() : characters.constFirst();
}

bool CatalogEditor::takeEmoji(const QString &text)
{
    const QString first = firstCharacter(text);
    if (first.isEmpty())
        return false;
    if (m_store) {
        if (m_store->playerTypeCatalog().size() < PlayerStore::maxPlayerTypes)
            m_store->addPlayerType(first); // a refusal (a duplicate) is silent
        else
            setShowLimitWarning(true);
    }
    return true;
}

bool CatalogEditor::commitTag(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || !m_store)
        return false;
    return m_store->addPhraseTag(trimmed);
}

void CatalogEditor::removePlayerType(const QString &emoji)
{
    if (!m_store)
        return;
    const int position = int(m_store->playerTypeEmojis().indexOf(emoji));
    if (position >= 0)
        m_store->removePlayerType(position);
}

bool CatalogEditor::dropOnPlayerType(const QStringList &items, const QString &targetEmoji)
{
    if (!m_store)
        return false;
    const auto move = CatalogReorder::playerTypeDrop(m_store->playerTypeEmojis(), items, targetEmoji);
    if (!move)
        return false;
    // After the drop's handlers have returned: the move rebuilds the tiles,
    // among them the one whose handler is running.
    QMetaObject::invokeMethod(
        this, [store = m_store, move = *move] { if (store) store->movePlayerType(move.from, move.offset); },
        Qt::QueuedConnection);
    return true;
}

bool CatalogEditor::dropOnPhraseTag(const QStringList &items, int row, double dropY)
{
    if (!m_store)
        return false;
    const auto move = CatalogReorder::phraseTagDrop(m_store->phraseTagCatalog(), items, row, dropY);
    if (!move)
        return false;
    QMetaObject::invokeMethod(
        this, [store = m_store, move = *move] { if (store) store->movePhraseTag(move.from, move.offset); },
        Qt::QueuedConnection);
    return true;
}

namespace {
// The store's offset for a move of one place: the position, counted before
// the move, that the entry lands just before.
std::optional<int> oneStepOffset(int from, int step, qsizetype size)
{
    const int to = from + (step < 0 ? -1 : 1);
    if (from < 0 || from >= size || to < 0 || to >= size || step == 0)
        return std::nullopt;
    return step < 0 ? to : to + 1;
}
} // namespace

bool CatalogEditor::movePlayerTypeBy(const QString &emoji, int step)
{
    if (!m_store || !oneStepOffset(int(m_store->playerTypeEmojis().indexOf(emoji)), step, m_store->playerTypeCatalog().size()))
        return false;
    QMetaObject::invokeMethod(
        this,
        [store = m_store, emoji, step] {
            if (!store)
                return;
            const int from = int(store->playerTypeEmojis().indexOf(emoji));
            if (const auto offset = oneStepOffset(from, step, store->playerTypeCatalog().size()))
                store->movePlayerType(from, *offset);
        },
        Qt::QueuedConnection);
    return true;
}

bool CatalogEditor::movePhraseTagBy(const QString &tag, int step)
{
    if (!m_store || !oneStepOffset(int(m_store->phraseTagCatalog().indexOf(tag)), step, m_store->phraseTagCatalog().size()))
        return false;
    QMetaObject::invokeMethod(
        this,
        [store = m_store, tag, step] {
            if (!store)
                return;
            const QStringList tags = store->phraseTagCatalog();
            const int from = int(tags.indexOf(tag));
            if (const auto offset = oneStepOffset(from, step, tags.size()))
                store->movePhraseTag(from, *offset);
        },
        Qt::QueuedConnection);
    return true;
}

void CatalogEditor::setShowLimitWarning(bool show)
{
    if (m_showLimitWarning == show)
        return;
    m_showLimitWarning = show;
    Q_EMIT showLimitWarningChanged();
}

void CatalogEditor::catalogChanged()
{
    // The warning goes when the catalog stops being full, and only then.
    const bool full = m_store && m_store->playerTypeCatalog().size() >= PlayerStore::maxPlayerTypes;
    if (m_typesFull && !full)
        setShowLimitWarning(false);
    m_typesFull = full;
}
