/*
 * Edits one player's villain types, phrase tags, colour flag and note on a private copy, writing
 * each change back through two callbacks: one that looks up the store's current record by id and
 * one that stores a record. setStore builds both over a guarded PlayerStore, while setBackend
 * accepts others. Note typing is debounced by a single-shot timer, and open, commitNow, close, the
 * destructor and the static commitAll flush it early. Every constructed editor sits in a static
 * registry so commitAll can reach it.
 */
#include "PlayerEditor.h"

#include "model/PlayerJson.h"
#include "services/Analytics.h"
#include "store/PlayerStore.h"

#include <QPointer>

namespace {
// Legacy tags replaced by the two lists. The first toggle of a list that is still derived strips
// that list's whole group from the player's tags.
const QList<PlayerTag> legacyTypeTags = {PlayerTag::fish, PlayerTag::nit, PlayerTag::tag, PlayerTag::lag,
                                         PlayerTag::maniac};
const QList<PlayerTag> legacyPhraseTags = {PlayerTag::aggro, PlayerTag::threeBetWide, PlayerTag::callsDown,
                                           PlayerTag::bluffs, PlayerTag::foldProne};

// Adds or removes one entry of a list that may still be derived from
// legacy tags; returns whether it was added.
bool toggleEntry(std::optional<QStringList> &stored, const QStringList &derived, const QList<PlayerTag> &legacy,
                 QList<PlayerTag> &tags, QSet<PlayerTag> &removedTags, const QString &entry)
{
    // Example: stored is empty and derived is [x]. Toggling x copies [x], removes every legacy tag
    // of the group from tags and records it in removedTags. x is present, so added is false, and
    // stored becomes an explicit empty list rather than staying empty.
    QStringList list = stored.value_or(derived);
    if (!stored) {
        for (PlayerTag tag : legacy) {
            if (tags.removeAll(tag) > 0)
                removedTags.insert(tag);
        }
    }
    const bool added = !list.contains(entry);
    if (added)
        list.append(entry);
    else
        list.removeAll(entry);
    // From here on stored is set, so later toggles skip the legacy cleanup above.
    stored = list;
    return added;
}
} // namespace

namespace {
// The constructor inserts and the destructor removes, so the set holds exactly the living editors.
QSet<PlayerEditor *> &liveEditors()
{
    static QSet<PlayerEditor *> editors;
    return editors;
}
} // namespace

void PlayerEditor::commitAll()
{
    // Iterates a copy, so the registry may change while commits run without disturbing the loop.
    const QSet<PlayerEditor *> editors = liveEditors();
    for (PlayerEditor *editor : editors)
        editor->commitNow();
}

PlayerEditor::PlayerEditor(QObject *parent)
    : QObject(parent)
{
    liveEditors().insert(this);
    m_noteTimer.setSingleShot(true);
    // Default 400 ms debounce; setNoteDelay can change it.
    m_noteTimer.setInterval(400);
    connect(&m_noteTimer, &QTimer::timeout, this, [this] {
        // notePending reads the timer, which is already inactive here, so the signal reports the
        // new false value before the commit.
        Q_EMIT notePendingChanged();
        commitNote(m_noteText);
    });
}

PlayerEditor::~PlayerEditor()
{
    liveEditors().remove(this);
    // A running timer is the only sign of unsaved typing. Unlike commitNow, this path emits no
    // notePendingChanged.
    if (m_noteTimer.isActive()) {
        m_noteTimer.stop();
        commitNote(m_noteText);
    }
}

void PlayerEditor::setStore(PlayerStore *store)
{
    if (m_store == store)
        return;
    m_store = store;
    if (store) {
        // Both callbacks capture a QPointer: once the store is destroyed, lookups return nothing
        // and updates are dropped.
        QPointer<PlayerStore> guarded(store);
        setBackend(
            [guarded](const QUuid &id) -> std::optional<Player> {
                // Linear scan of players() for a matching id.
                if (guarded)
                    for (const Player &player : guarded->players())
                        if (player.id == id)
                            return player;
                return std::nullopt;
            },
            [guarded](const Player &player) {
                if (guarded)
                    guarded->updatePlayer(player);
            });
    }
    Q_EMIT storeChanged();
}

void PlayerEditor::setBackend(CurrentRecord current, Update update)
{
    m_current = std::move(current);
    m_update = std::move(update);
}

QString PlayerEditor::playerID() const
{
    return m_open ? PlayerJson::uuidText(m_edited.id) : QString();
}

void PlayerEditor::setPlayerID(const QString &id)
{
    const QUuid uuid = QUuid::fromString(id);
    // Re-selecting the open player is ignored, so its pending note and removedTags survive.
    if (m_open && uuid == m_edited.id)
        return;
    // Without a lookup callback, or for an id it does not find, the current player stays open.
    if (!m_current)
        return;
    if (const std::optional<Player> player = m_current(uuid))
        open(*player);
}

void PlayerEditor::open(const Player &player)
{
    // The pending note must be flushed while m_edited is still the old player; commitNote saves
    // onto m_edited's id.
    commitNow();
    m_edited = player;
    m_open = true;
    // removedTags tracks the previous player's legacy cleanup only.
    m_removedTags.clear();
    const bool noteChanged = m_noteText != player.note;
    m_noteText = player.note;
    Q_EMIT playerChanged();
    if (noteChanged)
        Q_EMIT noteTextChanged();
}

QString PlayerEditor::flag() const
{
    return m_edited.colorIndicator ? rawValue(*m_edited.colorIndicator) : QString();
}

void PlayerEditor::setNoteText(const QString &text)
{
    if (m_noteText == text)
        return;
    m_noteText = text;
    Q_EMIT noteTextChanged();
    // notePendingChanged fires only on the idle-to-pending transition; restarts during typing emit
    // nothing more.
    const bool wasPending = m_noteTimer.isActive();
    m_noteTimer.start();
    if (!wasPending)
        Q_EMIT notePendingChanged();
}

void PlayerEditor::setNoteDelay(int milliseconds)
{
    if (m_noteTimer.interval() == milliseconds)
        return;
    m_noteTimer.setInterval(milliseconds);
    Q_EMIT noteDelayChanged();
}

void PlayerEditor::toggleType(const QString &emoji)
{
    if (!m_open)
        return;
    // Starting from the effective list means the first toggle acts on the types already shown.
    const bool added = toggleEntry(m_edited.villainTypes, m_edited.effectiveVillainTypes(), legacyTypeTags,
                                   m_edited.tags, m_removedTags, emoji);
    save(typesField);
    Q_EMIT playerChanged();
    // The user chose the emoji: only the kind of action leaves the machine.
    Analytics::signal(QStringLiteral("VillainType.Toggled"),
                      {{QStringLiteral("action"), added ? QStringLiteral("added") : QStringLiteral("removed")}});
}

void PlayerEditor::toggleTag(const QString &label)
{
    if (!m_open)
        return;
    const bool added = toggleEntry(m_edited.phraseTags, m_edited.effectivePhraseTags(), legacyPhraseTags,
                                   m_edited.tags, m_removedTags, label);
    save(tagsField);
    Q_EMIT playerChanged();
    // The user typed the tag: only the kind of action leaves the machine.
    Analytics::signal(QStringLiteral("Tag.Toggled"),
                      {{QStringLiteral("action"), added ? QStringLiteral("added") : QStringLiteral("removed")}});
}

void PlayerEditor::pickFlag(const QString &color)
{
    // Unknown colour text is ignored, as is any pick while no player is open.
    const std::optional<PlayerColor> picked = playerColorFromRaw(color);
    if (!m_open || !picked)
        return;
    // Picking the current flag again clears it. For example, green on a green player resets
    // colorIndicator, and the event reports "cleared".
    const bool clearing = m_edited.colorIndicator == picked;
    if (clearing)
        m_edited.colorIndicator.reset();
    else
        m_edited.colorIndicator = picked;
    save(flagField);
    Q_EMIT playerChanged();
    Analytics::signal(QStringLiteral("Flag.Changed"),
                      {{QStringLiteral("color"), clearing ? QStringLiteral("cleared") : color}});
}

void PlayerEditor::commitNow()
{
    // With no pending timer the note was already committed, so nothing runs and no signal fires.
    if (!m_noteTimer.isActive())
        return;
    m_noteTimer.stop();
    Q_EMIT notePendingChanged();
    commitNote(m_noteText);
}

void PlayerEditor::close()
{
    commitNow();
    Q_EMIT closed();
}

void PlayerEditor::commitNote(const QString &text)
{
    // Text equal to the saved note is not written, so typing back to the original value saves
    // nothing.
    if (!m_open || m_edited.note == text)
        return;
    m_edited.note = text;
    save(noteField);
    // Clearing a note is saved but sends no analytics event.
    if (!text.isEmpty())
        Analytics::signal(QStringLiteral("Note.Edited"));
}

void PlayerEditor::save(int field)
{
    // Without an update callback, edits stay in m_edited only.
    if (!m_update)
        return;
    // Onto the store's current record, only the field just edited.
    Player record = m_edited;
    // With a lookup, a record no longer found aborts the save. Without one, the whole edited copy
    // is written.
    if (m_current) {
        const std::optional<Player> current = m_current(m_edited.id);
        if (!current)
            return;
        record = *current;
    }
    switch (field) {
    case typesField:
        record.villainTypes = m_edited.villainTypes;
        break;
    case tagsField:
        record.phraseTags = m_edited.phraseTags;
        break;
    case flagField:
        record.colorIndicator = m_edited.colorIndicator;
        break;
    case noteField:
        record.note = m_edited.note;
        break;
    }
    // Only types and tags saves strip the legacy tags that toggles removed, so the fresh record
    // does not keep them.
    if (field == typesField || field == tagsField) {
        for (PlayerTag tag : std::as_const(m_removedTags))
            record.tags.removeAll(tag);
    }
    m_update(record);
}
