#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include "store/PlayerStore.h"

// What the catalog editors of the settings panel do with a gesture: the
// add tile, the add-tag field, a tile's delete button and the drops that
// reorder either list. The views pass only what was typed or dropped and
// where; every rule lives here and in the store. One editor lives as long
// as the panel is open, so its state starts fresh on each opening.
class CatalogEditor : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(PlayerStore *store READ store WRITE setStore NOTIFY storeChanged)
    // The add tile was used while the catalog was full; cleared when the
    // catalog has room again.
    Q_PROPERTY(bool showLimitWarning READ showLimitWarning NOTIFY showLimitWarningChanged)
    Q_PROPERTY(int maxPlayerTypes READ maxPlayerTypes CONSTANT)
    Q_PROPERTY(int maxPhraseTags READ maxPhraseTags CONSTANT)
    Q_PROPERTY(int maxPhraseTagLength READ maxPhraseTagLength CONSTANT)
    // Why the store refused the last emoji taken from the add tile / the
    // last tag committed; None after one was added. Views may show it.
    Q_PROPERTY(Refusal typeRefusal READ typeRefusal NOTIFY typeRefusalChanged)
    Q_PROPERTY(Refusal tagRefusal READ tagRefusal NOTIFY tagRefusalChanged)

public:
    // Catalogs::Refusal, named as QML needs enum values.
    enum class Refusal { None, Full, Empty, TooLong, NotOneEmoji, Duplicate, ForbiddenCharacter };
    Q_ENUM(Refusal)

    explicit CatalogEditor(QObject *parent = nullptr);

    PlayerStore *store() const { return m_store; }
    void setStore(PlayerStore *store);
    bool showLimitWarning() const { return m_showLimitWarning; }
    Refusal typeRefusal() const { return m_typeRefusal; }
    Refusal tagRefusal() const { return m_tagRefusal; }
    static int maxPlayerTypes();
    static int maxPhraseTags();
    static int maxPhraseTagLength();

    // The add tile's text changed. Adds the first user-perceived character
    // of the trimmed text as a type (or shows the limit warning when the
    // catalog is full). Returns whether the tile clears: text of white
    // space only stays; anything else clears, refused or not.
    Q_INVOKABLE bool takeEmoji(const QString &text);
    // Return or "add" in the tag field. Returns whether the field clears:
    // only when the store took the tag.
    Q_INVOKABLE bool commitTag(const QString &text);
    // A tile's delete button: the first type with this emoji goes.
    Q_INVOKABLE void removePlayerType(const QString &emoji);
    // A drop on a type tile / on a tag row dropY points below its top.
    // Returns whether the drop was accepted; the store moves the entry (and
    // saves) once the drop's handlers have returned.
    Q_INVOKABLE bool dropOnPlayerType(const QStringList &items, const QString &targetEmoji);
    Q_INVOKABLE bool dropOnPhraseTag(const QStringList &items, int row, double dropY);
    // The keyboard's moves: the type, or the tag, one place towards the
    // start (step -1) or the end (step 1). Returns whether it moves: not at
    // either end. Like a drop, the move follows once the key's handler has
    // returned, and it finds the entry again then, so keys pressed faster
    // than the list is redrawn each move it one more place.
    Q_INVOKABLE bool movePlayerTypeBy(const QString &emoji, int step);
    Q_INVOKABLE bool movePhraseTagBy(const QString &tag, int step);

    // The first user-perceived character of the text, trimmed.
    static QString firstCharacter(const QString &text);

Q_SIGNALS:
    void storeChanged();
    void showLimitWarningChanged();
    void typeRefusalChanged();
    void tagRefusalChanged();

private:
    // Queues a move of the entry one place in the catalog the two functions
    // read and change; false when it cannot move.
    bool moveOneStep(const QString &entry, int step, QStringList (*catalog)(const PlayerStore &),
                     void (PlayerStore::*move)(int, int));
    void setShowLimitWarning(bool show);
    void catalogChanged();

    QPointer<PlayerStore> m_store;
    bool m_showLimitWarning = false;
    bool m_typesFull = false;
    Refusal m_typeRefusal = Refusal::None;
    Refusal m_tagRefusal = Refusal::None;
    void setTypeRefusal(Catalogs::Refusal refusal);
    void setTagRefusal(Catalogs::Refusal refusal);
};
