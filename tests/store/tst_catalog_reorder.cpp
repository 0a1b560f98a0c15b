/*
 * Tests the drop rules of CatalogReorder: playerTypeDrop for a tile dropped onto another tile, and
 * phraseTagDrop for a tag dropped onto a row at a vertical offset. Each returns an optional Move;
 * applied runs it through Catalogs::moveToOffset on a copy of the list. Each row therefore checks
 * both whether a drop is accepted and the order it leaves, and a rejected drop must leave the list
 * as it was.
 */
#include "store/CatalogReorder.h"
#include "store/Catalogs.h"

#include <QTest>

using namespace Qt::StringLiterals;
using CatalogReorder::Move;

Q_DECLARE_METATYPE(std::optional<Move>)

namespace {
// The list is taken by value, so the caller's catalog stays unchanged for comparison.
QStringList applied(QStringList list, const std::optional<Move> &move)
{
    if (move)
        Catalogs::moveToOffset(list, move->from, move->offset);
    return list;
}
} // namespace

class TestCatalogReorder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A tile dropped on another takes its place; anything else is rejected.
    void playerTypeDrop_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("accepted");
        const QStringList abc{u"🐟"_s, u"🦈"_s, u"🔥"_s};
        // The dragged tile takes the target's place: the first tile dropped on the last moves to
        // the end.
        QTest::newRow("A on C") << QStringList{u"🐟"_s} << u"🔥"_s << QStringList{u"🦈"_s, u"🔥"_s, u"🐟"_s} << true;
        QTest::newRow("C on A") << QStringList{u"🔥"_s} << u"🐟"_s << QStringList{u"🔥"_s, u"🐟"_s, u"🦈"_s} << true;
        QTest::newRow("B on C") << QStringList{u"🦈"_s} << u"🔥"_s << QStringList{u"🐟"_s, u"🔥"_s, u"🦈"_s} << true;
        QTest::newRow("on itself") << QStringList{u"🦈"_s} << u"🦈"_s << abc << false;
        QTest::newRow("nothing dropped") << QStringList{} << u"🦈"_s << abc << false;
        QTest::newRow("text from elsewhere") << QStringList{u"hello"_s} << u"🦈"_s << abc << false;
        // Only the first dragged item counts; the rest are ignored.
        QTest::newRow("first item decides") << QStringList{u"🔥"_s, u"🐟"_s} << u"🦈"_s
                                            << QStringList{u"🐟"_s, u"🔥"_s, u"🦈"_s} << true;
        QTest::newRow("target gone") << QStringList{u"🐟"_s} << u"🪨"_s << abc << false;
    }
    void playerTypeDrop()
    {
        QFETCH(QStringList, items);
        QFETCH(QString, target);
        QFETCH(QStringList, expected);
        QFETCH(bool, accepted);
        const QStringList catalog{u"🐟"_s, u"🦈"_s, u"🔥"_s};
        const std::optional<Move> move = CatalogReorder::playerTypeDrop(catalog, items, target);
        QCOMPARE(move.has_value(), accepted);
        QCOMPARE(applied(catalog, move), expected);
    }

    // The upper 16 points of a row drop before it, the rest after it; a
    // drop that would leave the tag where it is is rejected.
    void phraseTagDrop_data()
    {
        QTest::addColumn<QString>("dragged");
        QTest::addColumn<int>("row");
        QTest::addColumn<double>("y");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("accepted");
        const QStringList xyz{u"x"_s, u"y"_s, u"z"_s};
        // y 20 is in the lower part of row 1, so x goes after y.
        QTest::newRow("x on lower y") << u"x"_s << 1 << 20.0 << QStringList{u"y"_s, u"x"_s, u"z"_s} << true;
        QTest::newRow("x on upper y") << u"x"_s << 1 << 4.0 << xyz << false;
        QTest::newRow("z on upper x") << u"z"_s << 0 << 4.0 << QStringList{u"z"_s, u"x"_s, u"y"_s} << true;
        QTest::newRow("x on lower z: last") << u"x"_s << 2 << 17.0 << QStringList{u"y"_s, u"z"_s, u"x"_s} << true;
        // Exactly 16 points is still the upper part, so z goes before y.
        QTest::newRow("16 points is still upper") << u"z"_s << 1 << 16.0 << QStringList{u"x"_s, u"z"_s, u"y"_s} << true;
        // 16.5 points falls below that, so z would go after y, which is where it already is, and
        // the drop is rejected.
        QTest::newRow("just below 16 points is lower") << u"z"_s << 1 << 16.5 << xyz << false;
        QTest::newRow("y on itself") << u"y"_s << 1 << 4.0 << xyz << false;
        QTest::newRow("y on lower x") << u"y"_s << 0 << 20.0 << xyz << false;
        // Tags match case-sensitively, so Y is not y.
        QTest::newRow("case differs") << u"Y"_s << 0 << 4.0 << xyz << false;
        QTest::newRow("row out of range") << u"x"_s << 3 << 4.0 << xyz << false;
    }
    void phraseTagDrop()
    {
        QFETCH(QString, dragged);
        QFETCH(int, row);
        QFETCH(double, y);
        QFETCH(QStringList, expected);
        QFETCH(bool, accepted);
        const QStringList tags{u"x"_s, u"y"_s, u"z"_s};
        const std::optional<Move> move = CatalogReorder::phraseTagDrop(tags, {dragged}, row, y);
        QCOMPARE(move.has_value(), accepted);
        QCOMPARE(applied(tags, move), expected);
        // A drag with no tags is refused for every row and offset.
        QVERIFY(!CatalogReorder::phraseTagDrop(tags, {}, row, y));
    }
};

QTEST_GUILESS_MAIN(TestCatalogReorder)
#include "tst_catalog_reorder.moc"
