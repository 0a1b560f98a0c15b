/*
 * Turns the settings panel's catalog gestures into calls on a PlayerStore: typing into the add
 * tile, committing a tag, deleting a type, and moving entries by drop or by key. Additions go
 * through the store's checked adders. The refusal each one returns is mapped into the QML-facing
 * Refusal enum and kept per list, with a signal only when the shown value changes. Reorders are
 * worked out at once but applied through a queued call, so the store changes after the current
 * handler has returned. The limit warning is raised by takeEmoji on a full catalog and cleared by
 * catalogChanged or a store change.
 */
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
    // Setting the same store again keeps its connection and leaves a shown warning alone; without
    // this check a repeated assignment would clear it.
    if (m_store == store)
        return;
    // Drops every connection from the old store to this editor, so its catalog changes no longer
    // reach catalogChanged.
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
    m_store = store;
    if (m_store)
        connect(m_store, &PlayerStore::playerTypeCatalogChanged, this, &CatalogEditor::catalogChanged);
    // Seeds the full flag from the new store so catalogChanged can notice the step from full to
    // not full; with no store it is false.
    m_typesFull = m_store && m_store->playerTypeCatalog().size() >= PlayerStore::maxPlayerTypes;
    // A warning raised against the previous store does not carry over to the new one.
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
    // NameKeys::characters splits the text into user-perceived characters, so an emoji made of
    // several code points comes back whole; trimming first keeps leading spaces from being taken.
    const QStringList characters = NameKeys::characters(text.trimmed());
    return characters.isEmpty() ? QString() : characters.constFirst();
}

bool CatalogEditor::takeEmoji(const QString &text)
{
    const QString first = firstCharacter(text);
    // Text of white space only: the tile keeps its text and nothing is added.
    if (first.isEmpty())
        return false;
    // Without a store the text still counts as taken, so the tile clears even though nothing is
    // added.
    if (m_store) {
        // Checked here and not left to the store alone, so the full case can also raise the limit
        // warning, which only catalogChanged or a store change lowers again.
        if (m_store->playerTypeCatalog().size() < PlayerStore::maxPlayerTypes) {
            // The tile clears either way; the reason stays for the view.
            setTypeRefusal(m_store->addPlayerTypeChecked(first));
        } else {
            setTypeRefusal(Catalogs::Refusal::full);
            setShowLimitWarning(true);
        }
    }
    return true;
}

bool CatalogEditor::commitTag(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || !m_store)
        return false;
    // The store applies its own rules and answers with one of the Refusal values; the text it gets
    // is already trimmed.
    const Catalogs::Refusal refusal = m_store->addPhraseTagChecked(trimmed);
    setTagRefusal(refusal);
    // Any refusal keeps the field's text so the user can correct it.
    return refusal == Catalogs::Refusal::none;
}

namespace {
// Maps each store refusal one to one onto the QML enum; a value outside the listed cases falls
// through to None.
CatalogEditor::Refusal shown(Catalogs::Refusal refusal)
{
    switch (refusal) {
    case Catalogs::Refusal::none: return CatalogEditor::Refusal::None;
    case Catalogs::Refusal::full: return CatalogEditor::Refusal::Full;
    case Catalogs::Refusal::empty: return CatalogEditor::Refusal::Empty;
    case Catalogs::Refusal::tooLong: return CatalogEditor::Refusal::TooLong;
    case Catalogs::Refusal::notOneEmoji: return CatalogEditor::Refusal::NotOneEmoji;
    case Catalogs::Refusal::duplicate: return CatalogEditor::Refusal::Duplicate;
    case Catalogs::Refusal::forbiddenCharacter: return CatalogEditor::Refusal::ForbiddenCharacter;
    }
    return CatalogEditor::Refusal::None;
}
} // namespace

void CatalogEditor::setTypeRefusal(Catalogs::Refusal refusal)
{
    // Compared after mapping, so only a change in the shown value emits typeRefusalChanged.
    if (m_typeRefusal == shown(refusal))
        return;
    m_typeRefusal = shown(refusal);
    Q_EMIT typeRefusalChanged();
}

void CatalogEditor::setTagRefusal(Catalogs::Refusal refusal)
{
    if (m_tagRefusal == shown(refusal))
        return;
    m_tagRefusal = shown(refusal);
    Q_EMIT tagRefusalChanged();
}

void CatalogEditor::removePlayerType(const QString &emoji)
{
    if (!m_store)
        return;
    // indexOf finds the first tile with this emoji; an emoji not in the list gives -1 and removes
    // nothing.
    const int position = int(m_store->playerTypeEmojis().indexOf(emoji));
    if (position >= 0)
        m_store->removePlayerType(position);
}

bool CatalogEditor::dropOnPlayerType(const QStringList &items, const QString &targetEmoji)
{
    if (!m_store)
        return false;
    // CatalogReorder decides from the current emoji order, the dragged items and the target
    // whether there is a move at all; an empty result rejects the drop.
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
    // Like a type drop, but the target is a row index plus the drop's height within that row,
    // which CatalogReorder uses to place the tag.
    const auto move = CatalogReorder::phraseTagDrop(m_store->phraseTagCatalog(), items, row, dropY);
    if (!move)
        return false;
    // Queued for the same reason as a type drop: the move rebuilds the rows, including the one
    // whose drop handler is running.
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
    // Any negative step counts as one place back and any positive one as one place on. Example:
    // from 2 with step -1, to is 1 and the offset is 1; with step 1, to is 3 and the offset is 4,
    // because the entry must land after the one now at 3.
    const int to = from + (step < 0 ? -1 : 1);
    // Refuses an entry that was not found (-1), a move past either end, and a zero step.
    if (from < 0 || from >= size || to < 0 || to >= size || step == 0)
        return std::nullopt;
    return step < 0 ? to : to + 1;
}
} // namespace

bool CatalogEditor::moveOneStep(const QString &entry, int step, QStringList (*catalog)(const PlayerStore &),
                                void (PlayerStore::*move)(int, int))
{
    // Checked now only to answer the caller; the queued call checks again against the positions at
    // the time it runs.
    if (!m_store || !oneStepOffset(int(catalog(*m_store).indexOf(entry)), step, catalog(*m_store).size()))
        return false;
    // The entry is found again when the move is made: keys pressed before
    // the redraw each move it one more place.
    QMetaObject::invokeMethod(
        this,
        [store = m_store, entry, step, catalog, move] {
            if (!store)
                return;
            const QStringList entries = catalog(*store);
            const int from = int(entries.indexOf(entry));
            // If the entry was removed in the meantime, or earlier queued moves already put it at
            // an end, oneStepOffset refuses and nothing moves.
            if (const auto offset = oneStepOffset(from, step, entries.size()))
                ((*store).*move)(from, *offset);
        },
        Qt::QueuedConnection);
    return true;
}

bool CatalogEditor::movePlayerTypeBy(const QString &emoji, int step)
{
    // The lambda captures nothing, so it converts to the plain function pointer that moveOneStep
    // takes.
    return moveOneStep(emoji, step, [](const PlayerStore &store) { return store.playerTypeEmojis(); },
                       &PlayerStore::movePlayerType);
}

bool CatalogEditor::movePhraseTagBy(const QString &tag, int step)
{
    return moveOneStep(tag, step, [](const PlayerStore &store) { return store.phraseTagCatalog(); },
                       &PlayerStore::movePhraseTag);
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
    // Example: at the maximum with the warning shown, removing a type makes full false while
    // m_typesFull is still true, so the warning clears; filling the catalog again does not raise
    // it.
    if (m_typesFull && !full)
        setShowLimitWarning(false);
    m_typesFull = full;
}
