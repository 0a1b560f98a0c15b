// The catalogs' rules on their own, without a store.
#include "store/Catalogs.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Registering these types lets the data tables below carry them in columns and lets QFETCH read
// them back.
Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(Catalogs::Refusal)

class TestCatalogs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row gives a starting catalog, the typed text, the catalog expected afterwards and the
    // expected refusal; every refused row expects the catalog unchanged.
    void addPhraseTag_data()
    {
        QTest::addColumn<QStringList>("catalog");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<Catalogs::Refusal>("refusal");
        const QStringList two{u"aggro"_s, u"station"_s};
        const auto none = Catalogs::Refusal::none;
        QTest::newRow("new") << two << u"bluffs"_s << QStringList{u"aggro"_s, u"station"_s, u"bluffs"_s} << none;
        // Leading and trailing white space is dropped and the inner run of spaces and a tab
        // becomes one space, so "calls wide" is what gets stored.
        QTest::newRow("white space simplified") << two << u"  calls \t wide "_s
                                                << QStringList{u"aggro"_s, u"station"_s, u"calls wide"_s} << none;
        // Duplicates are found regardless of case, and the entry already there is kept as it was
        // written.
        QTest::newRow("there in another case") << two << u"AGGRO"_s << two << Catalogs::Refusal::duplicate;
        QTest::newRow("blank") << two << u"  "_s << two << Catalogs::Refusal::empty;
        // Sixteen characters is the longest tag accepted; the next row shows seventeen refused as
        // tooLong.
        QTest::newRow("16 characters") << QStringList{} << u"abcdefghijklmnop"_s << QStringList{u"abcdefghijklmnop"_s} << none;
        QTest::newRow("17 characters") << QStringList{} << u"abcdefghijklmnopq"_s << QStringList{} << Catalogs::Refusal::tooLong;
        // Each of these emoji takes two UTF-16 units, so the text is 32 QChars long yet still
        // accepted: length is counted in characters, not code units.
        QTest::newRow("16 emoji count as 16") << QStringList{} << u"🐟"_s.repeated(16) << QStringList{u"🐟"_s.repeated(16)} << none;
        // A catalog of eight entries refuses a ninth, even one that would otherwise be valid.
        const QStringList full{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s, u"g"_s, u"h"_s};
        QTest::newRow("full") << full << u"i"_s << full << Catalogs::Refusal::full;

        // The same word composed and decomposed is one tag.
        const QString composed = u"caf\u00E9"_s;
        // The accented letter written as a base letter plus a combining accent must compare equal
        // to its precomposed form, in either order and in capitals.
        const QString decomposed = u"cafe\u0301"_s;
        QTest::newRow("decomposed after composed") << QStringList{composed} << decomposed << QStringList{composed}
                                                   << Catalogs::Refusal::duplicate;
        QTest::newRow("composed after decomposed") << QStringList{decomposed} << composed << QStringList{decomposed}
                                                   << Catalogs::Refusal::duplicate;
        QTest::newRow("decomposed in capitals") << QStringList{composed} << u"CAFE\u0301"_s << QStringList{composed}
                                                << Catalogs::Refusal::duplicate;
        // A letter with a combining accent is one character of the sixteen.
        QTest::newRow("16 decomposed letters") << QStringList{} << u"e\u0301"_s.repeated(16)
                                               << QStringList{u"e\u0301"_s.repeated(16)} << none;

        // Each row hides one control, direction, invisible or otherwise unusable character inside
        // or around ordinary text; the whole tag is refused, not cleaned.
        const auto forbidden = Catalogs::Refusal::forbiddenCharacter;
        QTest::newRow("NUL") << two << u"ag\u0000gro2"_s << two << forbidden;
        QTest::newRow("BEL") << two << u"\u0007"_s << two << forbidden;
        QTest::newRow("escape") << two << u"red\u001B[0m"_s << two << forbidden;
        QTest::newRow("right-to-left override") << two << u"\u202Eorgga"_s << two << forbidden;
        QTest::newRow("bidi isolate") << two << u"a\u2066b\u2069"_s << two << forbidden;
        QTest::newRow("left-to-right mark") << two << u"ab\u200E"_s << two << forbidden;
        QTest::newRow("zero-width space") << two << u"ag\u200Bgro"_s << two << forbidden;
        QTest::newRow("zero-width joiner between letters") << two << u"ag\u200Dgro"_s << two << forbidden;
        QTest::newRow("byte-order mark") << two << u"\uFEFFaggro"_s << two << forbidden;
        QTest::newRow("soft hyphen") << two << u"ag\u00ADgro"_s << two << forbidden;
        // A lone high surrogate cannot be written as a literal, so it is built from a single
        // QChar.
        QTest::newRow("lone surrogate") << two << QString(QChar(0xD800)) + u"x"_s << two << forbidden;
        QTest::newRow("non-character") << two << u"x\uFFFF"_s << two << forbidden;
        QTest::newRow("delete") << two << u"x\u007F"_s << two << forbidden;
        QTest::newRow("C1 control") << two << u"x\u009By"_s << two << forbidden;
        // The joiner inside a composed emoji is part of it.
        QTest::newRow("family emoji") << two << u"fam 👨‍👩‍👧"_s << QStringList{u"aggro"_s, u"station"_s, u"fam 👨‍👩‍👧"_s} << none;
        // The tag characters after the flag are invisible, yet they belong to the emoji, so the
        // flag is accepted whole rather than refused like the invisible characters above.
        QTest::newRow("subdivision flag") << two << u"🏴\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F"_s
                                          << two + QStringList{u"🏴\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F"_s}
                                          << none;
    }
    // Both the returned refusal and the catalog, changed in place, are checked, so a refusal that
    // still altered the list would fail.
    void addPhraseTag()
    {
        QFETCH(QStringList, catalog);
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QFETCH(Catalogs::Refusal, refusal);
        QCOMPARE(Catalogs::addPhraseTag(catalog, text), refusal);
        QCOMPARE(catalog, expected);
    }

    // Every row is tried against a catalog already holding one fish emoji.
    void addPlayerType_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Catalogs::Refusal>("refusal");
        const auto none = Catalogs::Refusal::none;
        QTest::newRow("one emoji, trimmed") << u" 🦈 "_s << none;
        QTest::newRow("already there") << u"🐟"_s << Catalogs::Refusal::duplicate;
        QTest::newRow("two characters") << u"🦈🦈"_s << Catalogs::Refusal::notOneEmoji;
        QTest::newRow("empty") << QString() << Catalogs::Refusal::empty;
        QTest::newRow("composed family") << u"👨‍👩‍👧"_s << none;
        QTest::newRow("skin tone") << u"👍🏽"_s << none;
        QTest::newRow("flag") << u"🇫🇷"_s << none;
        // Digit, variation selector and enclosing keycap form one emoji, while the bare digit
        // further down is refused.
        QTest::newRow("keycap") << u"1\uFE0F\u20E3"_s << none;
        QTest::newRow("text-style emoji") << u"\u2665"_s << none;
        QTest::newRow("letter") << u"A"_s << Catalogs::Refusal::notOneEmoji;
        QTest::newRow("digit") << u"7"_s << Catalogs::Refusal::notOneEmoji;
        // A letter with a combining accent is one character but not an emoji.
        QTest::newRow("accented letter") << u"e\u0301"_s << Catalogs::Refusal::notOneEmoji;
        QTest::newRow("CJK") << u"\u732B"_s << Catalogs::Refusal::notOneEmoji;
        QTest::newRow("BEL") << u"\u0007"_s << Catalogs::Refusal::forbiddenCharacter;
        QTest::newRow("NUL") << u"\u0000"_s << Catalogs::Refusal::forbiddenCharacter;
        QTest::newRow("right-to-left override") << u"\u202E"_s << Catalogs::Refusal::forbiddenCharacter;
        // With an emoji present, the forbidden character still decides the refusal, here and in
        // the next row.
        QTest::newRow("emoji after an override") << u"\u202E🦈"_s << Catalogs::Refusal::forbiddenCharacter;
        QTest::newRow("emoji before a zero-width space") << u"🦈\u200B"_s << Catalogs::Refusal::forbiddenCharacter;
        // The emoji-style form of a text-style emoji, with its variation
        // selector, is one emoji too.
        QTest::newRow("emoji-style heart") << u"\u2665\uFE0F"_s << none;
    }
    void addPlayerType()
    {
        QFETCH(QString, text);
        QFETCH(Catalogs::Refusal, refusal);
        QList<PlayerType> catalog{{u"🐟"_s}};
        QCOMPARE(Catalogs::addPlayerType(catalog, text), refusal);
        // Success appends exactly one entry, stored trimmed; any refusal leaves the single fish
        // alone.
        const bool added = refusal == Catalogs::Refusal::none;
        QCOMPARE(catalog.size(), added ? 2 : 1);
        if (added)
            QCOMPARE(catalog.last().emoji, text.trimmed());
        // A catalog already at maxPlayerTypes entries refuses even a new emoji; this check runs in
        // every row, apart from the row's data.
        QList<PlayerType> full(Catalogs::maxPlayerTypes, PlayerType{u"x"_s});
        QCOMPARE(Catalogs::addPlayerType(full, u"🦈"_s), Catalogs::Refusal::full);
    }

    // A catalog read from a file keeps what adding its entries one by one
    // would have kept: the rules, the limits, the first of equal entries.
    void keepThatHold()
    {
        // After the prepends the list reads tag0, the override text, TAG0, the spaced words, then
        // tag0 to tag9999.
        QStringList tags;
        for (int i = 0; i < 10000; ++i)
            tags.append(u"tag%1"_s.arg(i));
        tags.prepend(u"  two   words "_s);
        tags.prepend(u"TAG0"_s);
        tags.prepend(u"\u202Eevil"_s);
        tags.prepend(u"tag0"_s);
        // Kept are tag0, "two words" and tag1 to tag6, eight in all: the override is forbidden,
        // TAG0 and the second tag0 are duplicates, and the limit of eight drops everything after
        // tag6; the return value counts the removed entries, 10004 - 8.
        QCOMPARE(Catalogs::keepPhraseTagsThatHold(tags), 10004 - 8);
        QCOMPARE(tags, (QStringList{u"tag0"_s, u"two words"_s, u"tag1"_s, u"tag2"_s, u"tag3"_s, u"tag4"_s, u"tag5"_s,
                                    u"tag6"_s}));

        // The fish stays, "A" is no emoji, BEL is forbidden, the second fish is a duplicate, the
        // shark is kept trimmed and the pair is not one emoji, so four are removed.
        QList<PlayerType> types{{u"🐟"_s}, {u"A"_s}, {u"\u0007"_s}, {u"🐟"_s}, {u" 🦈"_s}, {u"🐢🐢"_s}};
        QCOMPARE(Catalogs::keepPlayerTypesThatHold(types), 4);
        QCOMPARE(types, (QList<PlayerType>{{u"🐟"_s}, {u"🦈"_s}}));

        // An empty list removes nothing and stays empty.
        QStringList empty;
        QCOMPARE(Catalogs::keepPhraseTagsThatHold(empty), 0);
        QVERIFY(empty.isEmpty());
    }

    // The returned optional is true when the set changed, false when the colour was already in the
    // requested state, and empty when the change is refused.
    void setFlagColor_data()
    {
        QTest::addColumn<QSet<PlayerColor>>("enabled");
        QTest::addColumn<PlayerColor>("color");
        QTest::addColumn<bool>("enable");
        QTest::addColumn<std::optional<bool>>("changed");
        QTest::addColumn<QSet<PlayerColor>>("expected");
        const QSet<PlayerColor> redGreen{PlayerColor::red, PlayerColor::green};
        QTest::newRow("enable new") << redGreen << PlayerColor::blue << true << std::optional(true)
                                    << QSet<PlayerColor>{PlayerColor::red, PlayerColor::green, PlayerColor::blue};
        QTest::newRow("enable again") << redGreen << PlayerColor::red << true << std::optional(false) << redGreen;
        QTest::newRow("disable") << redGreen << PlayerColor::red << false << std::optional(true)
                                 << QSet<PlayerColor>{PlayerColor::green};
        QTest::newRow("disable one not enabled") << redGreen << PlayerColor::blue << false << std::optional(false) << redGreen;
        // Disabling the only enabled colour is refused with an empty optional, so at least one
        // colour always stays enabled.
        QTest::newRow("the last stays") << QSet<PlayerColor>{PlayerColor::red} << PlayerColor::red << false
                                        << std::optional<bool>() << QSet<PlayerColor>{PlayerColor::red};
    }
    void setFlagColor()
    {
        QFETCH(QSet<PlayerColor>, enabled);
        QFETCH(PlayerColor, color);
        QFETCH(bool, enable);
        QFETCH(std::optional<bool>, changed);
        QFETCH(QSet<PlayerColor>, expected);
        QCOMPARE(Catalogs::setFlagColor(enabled, color, enable), changed);
        QCOMPARE(enabled, expected);
    }
};

// The test needs no window system, so it runs under a core application.
QTEST_GUILESS_MAIN(TestCatalogs)
#include "tst_catalogs.moc"
