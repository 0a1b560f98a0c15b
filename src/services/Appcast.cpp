/*
 * Reads an RSS update feed and picks its newest item by version, with a version comparison that
 * splits texts into number groups, letter runs and separators. parse walks the XML in one pass,
 * collecting each item's fields and version values, and keeps the item whose version compares
 * highest; items without a version are dropped. compareVersions compares the parts the two
 * versions have in common, then looks at the leftover parts of the longer one.
 */
#include "Appcast.h"

#include <QList>
#include <QXmlStreamReader>

namespace Appcast {

namespace {
// The namespace URI that version elements and enclosure attributes must carry to be read as
// version fields.
constexpr auto sparkleNamespace = "http://www.andymatuschak.org/xml-namespaces/sparkle";

enum class PartType { number, letters, separator };

PartType typeOf(QChar c)
{
    if (c.isDigit())
        return PartType::number;
    // Anything that is neither a digit nor punctuation, space or symbol counts as letters,
    // non-Latin letters included.
    if (c.isPunct() || c.isSpace() || c.isSymbol())
        return PartType::separator;
    return PartType::letters;
}

// A version read as a list of parts. Numbers joined by single separators
// ("3.3.0", "1.0 2") make one number group, compared element by element with
// missing trailing elements counting as 0; this is what makes "3.3 (5847)"
// equal "3.3.0 (5847)" and "1.0pre1" equal "1.0.0pre1". Letter runs and the
// separators outside groups are parts of their own.
struct Part {
    PartType type;
    QStringView letters;
    QList<QStringView> numbers;
};

// Runs of digits and of letters; every separator character is a run of its
// own. A "-" after the first character ends the version (a commit hash or a
// channel follows it).
QList<QPair<PartType, QStringView>> runs(QStringView version)
{
    // The search starts at index 1, so a leading "-" stays; "2.1-beta" is read as "2.1".
    if (const qsizetype dash = version.indexOf(u'-', 1); dash > 0)
        version = version.left(dash);
    QList<QPair<PartType, QStringView>> result;
    qsizetype start = 0;
    for (qsizetype i = 1; i <= version.size(); ++i) {
        const PartType previous = typeOf(version.at(i - 1));
        // Separators never merge into one run: "3.10b" gives 3, ".", 10, "b", and ".." gives two
        // separator runs.
        if (i == version.size() || typeOf(version.at(i)) != previous || previous == PartType::separator) {
            result.append({previous, version.mid(start, i - start)});
            start = i;
        }
    }
    return result;
}

QList<Part> split(QStringView version)
{
    const auto tokens = runs(version);
    QList<Part> parts;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const auto &[type, text] = tokens.at(i);
        if (type != PartType::number) {
            parts.append({type, text, {}});
            continue;
        }
        Part group{PartType::number, {}, {text}};
        // A group grows only across one separator between numbers: "1.0 2" is one group of 1, 0,
        // 2, but "1..2" gives group 1, two separators, then group 2.
        while (i + 2 < tokens.size() && tokens.at(i + 1).first == PartType::separator
               && tokens.at(i + 2).first == PartType::number) {
            group.numbers.append(tokens.at(i + 2).second);
            i += 2;
        }
        parts.append(group);
    }
    return parts;
}

// Numbers of any length, without overflow.
int compareNumbers(QStringView a, QStringView b)
{
    auto trimmed = [](QStringView s) {
        qsizetype i = 0;
        // Leading zeros are dropped but the last digit is kept, so "007" becomes "7" and "000"
        // becomes "0".
        while (i + 1 < s.size() && s.at(i) == u'0')
            ++i;
        return s.mid(i);
    };
    a = trimmed(a);
    b = trimmed(b);
    // Without leading zeros, the longer digit string is the larger number; equal lengths compare
    // digit by digit.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

bool isZero(QStringView number)
{
    for (const QChar c : number) {
        if (c != u'0')
            return false;
    }
    return true;
}

bool isZero(const QList<QStringView> &numbers)
{
    for (const QStringView number : numbers) {
        if (!isZero(number))
            return false;
    }
    return true;
}

int compareGroups(const QList<QStringView> &a, const QList<QStringView> &b)
{
    const qsizetype size = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < size; ++i) {
        // The shorter group is padded with zeros, so 3.3 and 3.3.0 compare equal.
        const QStringView x = i < a.size() ? a.at(i) : QStringView(u"0");
        const QStringView y = i < b.size() ? b.at(i) : QStringView(u"0");
        if (const int c = compareNumbers(x, y))
            return c;
    }
    return 0;
}

int sign(int value) { return (value > 0) - (value < 0); }
} // namespace

int compareVersions(const QString &a, const QString &b)
{
    const QList<Part> left = split(a);
    const QList<Part> right = split(b);
    const qsizetype common = std::min(left.size(), right.size());
    for (qsizetype i = 0; i < common; ++i) {
        const Part &l = left.at(i);
        const Part &r = right.at(i);
        if (l.type == r.type) {
            if (l.type == PartType::number) {
                // compare may return any magnitude, so sign brings each result to -1, 0 or 1.
                if (const int c = sign(compareGroups(l.numbers, r.numbers)))
                    return c;
            } else if (l.type == PartType::letters) {
                if (const int c = sign(l.letters.compare(r.letters)))
                    return c;
            }
            // Two separators match whatever their characters, so "a.b" equals "a b".
            continue;
        }
        // A number or a separator beats letters; a number beats a separator.
        if (r.type == PartType::letters)
            return 1;
        if (l.type == PartType::letters)
            return -1;
        // Neither side is letters here, so one is a number and the other a separator.
        return l.type == PartType::number ? 1 : -1;
    }
    if (left.size() == right.size())
        return 0;
    const bool leftLonger = left.size() > right.size();
    const QList<Part> &longer = leftLonger ? left : right;
    // Trailing separators are ignored, so "1.0." equals "1.0".
    for (qsizetype i = common; i < longer.size(); ++i) {
        const Part &part = longer.at(i);
        if (part.type == PartType::separator)
            continue;
        if (part.type == PartType::letters) // "1.0" is newer than "1.0b1"
            return leftLonger ? -1 : 1;
        // An all-zero extra group changes nothing, so "3.3 (0)" equals "3.3".
        if (!isZero(part.numbers)) // "1.0 (1)" is newer than "1.0"
            return leftLonger ? 1 : -1;
    }
    return 0;
}

std::optional<Feed> parse(const QByteArray &xml, QString *error)
{
    QXmlStreamReader reader(xml);
    const QString sparkle = QString::fromLatin1(sparkleNamespace);
    Feed feed;
    bool sawRss = false;

    // Engaged only between an item's start and end tags; fields outside an item are ignored.
    std::optional<Item> item;
    QString elementVersion;
    QString elementShortVersion;
    QString enclosureVersion;
    QString enclosureShortVersion;

    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const QStringView name = reader.name();
            const bool isSparkle = reader.namespaceUri() == sparkle;
            if (!sawRss) {
                // The first element must be rss; anything else fails at once.
                if (name != u"rss") {
                    if (error)
                        *error = QStringLiteral("not an RSS feed");
                    return std::nullopt;
                }
                sawRss = true;
            } else if (name == u"item" && reader.namespaceUri().isEmpty()) {
                item = Item{};
                elementVersion.clear();
                elementShortVersion.clear();
                enclosureVersion.clear();
                enclosureShortVersion.clear();
            } else if (item) {
                if (isSparkle && name == u"version") {
                    // readElementText also consumes the element's end tag, so the loop never sees
                    // it.
                    elementVersion = reader.readElementText().trimmed();
                } else if (isSparkle && name == u"shortVersionString") {
                    elementShortVersion = reader.readElementText().trimmed();
                } else if (!isSparkle && name == u"title") {
                    item->title = reader.readElementText().trimmed();
                } else if (!isSparkle && name == u"link") {
                    item->infoUrl = QUrl(reader.readElementText().trimmed());
                } else if (!isSparkle && name == u"enclosure") {
                    const QXmlStreamAttributes attributes = reader.attributes();
                    item->downloadUrl = QUrl(attributes.value(QLatin1String("url")).toString().trimmed());
                    // Attribute versions are kept apart from element versions because they take
                    // precedence when the item ends.
                    enclosureVersion = attributes.value(sparkle, QLatin1String("version")).toString().trimmed();
                    enclosureShortVersion = attributes.value(sparkle, QLatin1String("shortVersionString")).toString().trimmed();
                }
            }
        } else if (reader.isEndElement() && reader.name() == u"item" && item) {
            // An enclosure version "5847" wins over an element version "5846"; with no short
            // version anywhere, the display version is the chosen version.
            item->version = !enclosureVersion.isEmpty() ? enclosureVersion : elementVersion;
            item->displayVersion = !enclosureShortVersion.isEmpty() ? enclosureShortVersion
                                   : !elementShortVersion.isEmpty() ? elementShortVersion
                                                                    : item->version;
            // An item without a version cannot be compared: it is skipped.
            if (!item->version.isEmpty()
                && (!feed.newest || compareVersions(item->version, feed.newest->version) > 0))
                feed.newest = item;
            item.reset();
        }
    }
    // An XML error fails the whole parse, even after items were read.
    if (reader.hasError()) {
        if (error)
            *error = reader.errorString();
        return std::nullopt;
    }
    // Reached only when the reader reported no error yet no start element was read.
    if (!sawRss) {
        if (error)
            *error = QStringLiteral("the feed is empty");
        return std::nullopt;
    }
    return feed;
}

} // namespace Appcast
