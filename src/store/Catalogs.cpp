/*
 * Applies the catalog rules: character screening, the one-emoji test, adding with limits and
 * duplicate checks, refiltering stored catalogs, renaming tags and toggling flag colours. Text is
 * split into graphemes through NameKeys, then into code points. Emoji are recognised from the
 * first code point's ICU properties. Refiltering and renaming run entries through the same add
 * functions, so every path enforces the same rules.
 */
#include "Catalogs.h"

#include "NameKeys.h"


#include <unicode/uchar.h>

namespace Catalogs {

namespace {

bool isZeroWidthJoinerOrTag(char32_t c) { return c == 0x200D || (c >= 0xE0020 && c <= 0xE007F); }

// Lies above every Unicode code point, so it cannot collide with a real character.
constexpr char32_t loneSurrogate = 0xFFFFFFFF;

// The code points of a text; a surrogate without its other half reads as
// loneSurrogate.
QList<char32_t> codePoints(const QString &text)
{
    QList<char32_t> points;
    points.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A pair is joined only when a high surrogate is directly followed by a low one; any other
        // surrogate becomes loneSurrogate.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            points.append(QChar::surrogateToUcs4(c, text.at(i + 1)));
            ++i;
        } else {
            points.append(c.isSurrogate() ? loneSurrogate : char32_t(c.unicode()));
        }
    }
    return points;
}

// Emoji are told by ICU's Unicode properties, which Qt does not expose. A
// code point in the emoji blocks that ICU does not know yet is taken as an
// emoji newer than its tables.
bool startsEmoji(const QString &character)
{
    if (character.isEmpty())
        return false;
    // The caller passes a non-empty grapheme, so there is a first code point; only it decides,
    // apart from the keycap test below.
    const char32_t first = codePoints(character).constFirst();
    if (u_hasBinaryProperty(UChar32(first), UCHAR_EXTENDED_PICTOGRAPHIC)
        || u_hasBinaryProperty(UChar32(first), UCHAR_EMOJI_PRESENTATION))
        return true;
    if (first >= 0x1F000 && first <= 0x1FAFF && u_charType(UChar32(first)) == U_UNASSIGNED)
        return true;
    // Digits, "#" and "*" are emoji only as keycaps or with the emoji
    // variation selector.
    if (u_hasBinaryProperty(UChar32(first), UCHAR_EMOJI))
        return character.contains(QChar(0xFE0F)) || character.contains(QChar(0x20E3));
    return false;
}

QStringList graphemes(const QString &text) { return NameKeys::characters(text); }

QString comparable(const QString &text) { return text.normalized(QString::NormalizationForm_C); }

} // namespace

bool hasForbiddenCharacter(const QString &text)
{
    for (const QString &character : graphemes(text)) {
        // Worked out at most once per grapheme, and only when a joiner or tag character shows up.
        std::optional<bool> emoji;
        for (const char32_t c : codePoints(character)) {
            if (c == loneSurrogate)
                return true;
            if (QChar::isNonCharacter(c))
                return true;
            switch (QChar::category(c)) {
            case QChar::Other_Control:
            case QChar::Other_Surrogate:
                return true;
            case QChar::Other_Format:
                // Any other format character is refused outright. A joiner or tag is allowed only
                // inside a grapheme that starts an emoji, so "a" followed by a joiner is refused.
                if (!isZeroWidthJoinerOrTag(c))
                    return true;
                if (!emoji)
                    emoji = startsEmoji(character);
                if (!*emoji)
                    return true;
                break;
            default:
                break;
            }
        }
    }
    return false;
}

bool isOneEmoji(const QString &text)
{
    const QStringList characters = graphemes(text);
    // Exactly one grapheme, and one that starts an emoji.
    return characters.size() == 1 && startsEmoji(characters.constFirst());
}

Refusal addPlayerType(QList<PlayerType> &catalog, const QString &text)
{
    // Checked first, so a full catalog refuses even empty or invalid text with full.
    if (catalog.size() >= maxPlayerTypes)
        return Refusal::full;
    const QString emoji = text.trimmed();
    if (emoji.isEmpty())
        return Refusal::empty;
    if (hasForbiddenCharacter(emoji))
        return Refusal::forbiddenCharacter;
    if (!isOneEmoji(emoji))
        return Refusal::notOneEmoji;
    // Duplicates are compared in NFC, but the trimmed text is stored as typed.
    const QString key = comparable(emoji);
    for (const PlayerType &existing : std::as_const(catalog))
        if (comparable(existing.emoji) == key)
            return Refusal::duplicate;
    catalog.append(PlayerType{emoji});
    return Refusal::none;
}

Refusal addPhraseTag(QStringList &catalog, const QString &text)
{
    if (catalog.size() >= maxPhraseTags)
        return Refusal::full;
    // simplified() trims the ends and turns every inner run of white space
    // into a single space.
    const QString tag = text.simplified();
    if (tag.isEmpty())
        return Refusal::empty;
    if (hasForbiddenCharacter(tag))
        return Refusal::forbiddenCharacter;
    const QString key = comparable(tag);
    // Length is measured on the NFC form, so composed and decomposed spellings count alike.
    if (NameKeys::characterCount(key) > maxPhraseTagLength)
        return Refusal::tooLong;
    // Case is folded only for the duplicate check; the tag is stored in its own case.
    const QString lower = key.toLower();
    for (const QString &existing : std::as_const(catalog))
        if (comparable(existing).toLower() == lower)
            return Refusal::duplicate;
    catalog.append(tag);
    return Refusal::none;
}

qsizetype keepPlayerTypesThatHold(QList<PlayerType> &catalog)
{
    QList<PlayerType> kept;
    for (const PlayerType &type : std::as_const(catalog)) {
        // Once the catalog is full, the remaining entries are skipped and counted among the
        // dropped.
        if (kept.size() >= maxPlayerTypes)
            break;
        // A refusal is not reported; the entry is simply left out.
        addPlayerType(kept, type.emoji);
    }
    const qsizetype dropped = catalog.size() - kept.size();
    catalog = std::move(kept);
    return dropped;
}

qsizetype keepPhraseTagsThatHold(QStringList &catalog)
{
    QStringList kept;
    for (const QString &tag : std::as_const(catalog)) {
        if (kept.size() >= maxPhraseTags)
            break;
        addPhraseTag(kept, tag);
    }
    const qsizetype dropped = catalog.size() - kept.size();
    catalog = std::move(kept);
    return dropped;
}

std::optional<QString> renamePhraseTag(QStringList &catalog, int position, const QString &text)
{
    if (position < 0 || position >= catalog.size())
        return std::nullopt;
    // The rules of adding, to the catalog without the tag being renamed.
    QStringList others = catalog;
    others.removeAt(position);
    // Adding appends the new tag to others, so last() is the name as stored.
    if (addPhraseTag(others, text) != Refusal::none)
        return std::nullopt;
    const QString renamed = others.last();
    // A name that simplifies to the same text, such as " Fast " for "Fast", is refused as
    // unchanged. "fast" to "Fast" is accepted, since the tag itself is not among the others.
    if (renamed == catalog.at(position))
        return std::nullopt;
    catalog[position] = renamed;
    return renamed;
}

std::optional<bool> setFlagColor(QSet<PlayerColor> &enabled, PlayerColor color, bool enable)
{
    if (enable) {
        if (enabled.contains(color))
            return false;
        enabled.insert(color);
        return true;
    }
    // Refuses disabling the only enabled colour. Disabling a colour that is not enabled returns
    // false.
    if (enabled.size() < 2 && enabled.contains(color))
        return std::nullopt;
    return enabled.remove(color);
}

} // namespace Catalogs
