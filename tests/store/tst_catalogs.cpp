// The catalogs' rules on their own, without a store.
#include "store/Catalogs.h"

#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(std::optional<bool>)

class TestCatalogs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void addPhraseTag_data()
    {
        QTest::addColumn<QStringList>("catalog");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        const QStringList two{u"aggro"_s, u"station"_s};
        QTest::newRow("new") << two << u"bluffs"_s << QStringList{u"aggro"_s, u"station"_s, u"bluffs"_s};
        QTest::newRow("white space simplified") << two << u"  calls \t wide "_s
                                                << QStringList{u"aggro"_s, u"station"_s, u"calls wide"_s};
        QTest::newRow("there in another case") << two << u"AGGRO"_s << two;
        QTest::newRow("blank") << two << u"  "_s << two;
        QTest::newRow("16 characters") << QStringList{} << u"abcdefghijklmnop"_s << QStringList{u"abcdefghijklmnop"_s};
        QTest::newRow("17 characters") << QStringList{} << u"abcdefghijklmnopq"_s << QStringList{};
        QTest::newRow("16 emoji count as 16") << QStringList{} << u"🐟"_s.repeated(16) << QStringList{u"🐟"_s.repeated(16)};
        const QStringList full{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s, u"g"_s, u"h"_s};
        QTest::newRow("full") << full << u"i"_s << full;
    }
    void addPhraseTag()
    {
        QFETCH(QStringList, catalog);
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        const qsizetype before = catalog.size();
        QCOMPARE(Catalogs::addPhraseTag(catalog, text), expected.size() > before);
        QCOMPARE(catalog, expected);
    }

    void addPlayerType_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("added");
        QTest::newRow("one emoji, trimmed") << u" 🦈 "_s << true;
        QTest::newRow("already there") << u"🐟"_s << false;
        QTest::newRow("two characters") << u"🦈🦈"_s << false;
        QTest::newRow("empty") << QString() << false;
    }
    void addPlayerType()
    {
        QFETCH(QString, text);
        QFETCH(bool, added);
        QList<PlayerType> catalog{{u"🐟"_s}};
        QCOMPARE(Catalogs::addPlayerType(catalog, text), added);
        QCOMPARE(catalog.size(), added ? 2 : 1);
        if (added)
            QCOMPARE(catalog.last().emoji, text.trimmed());
        QList<PlayerType> full(Catalogs::maxPlayerTypes, PlayerType{u"x"_s});
        QVERIFY(!Catalogs::addPlayerType(full, u"🦈"_s));
    }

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

QTEST_GUILESS_MAIN(TestCatalogs)
#include "tst_catalogs.moc"
