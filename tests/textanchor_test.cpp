#include "core/textanchor.h"
#include "testsupport.h"

#include <QTest>

using testsupport::G;

class TextAnchorTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void makeAnchor_widensToWholeCharacters();
    void findAnchor_followsTheTextOrSaysLost_data();
    void findAnchor_followsTheTextOrSaysLost();
};

// "丙丁" is B1 FB B6 A1: a cut after B1 or before A1 would keep half a character, which the
// book read anew never holds, so the anchor takes the whole characters.
void TextAnchorTest::makeAnchor_widensToWholeCharacters()
{
    const QByteArray text = G("甲乙\n丙丁戊\n");
    const core::TextAnchor anchor = core::MakeAnchor(text, 6, 2);  // from inside 丙 to inside 丁
    QCOMPARE(anchor.offset, 5);
    QCOMPARE(anchor.text, G("丙丁"));
    QCOMPARE(anchor.before, G("甲乙\n"));
    QCOMPARE(anchor.after, G("戊\n"));
}

void TextAnchorTest::findAnchor_followsTheTextOrSaysLost_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<qint64>("found");  // -1: lost

    const QByteArray book = G("第1章 甲\n天下英雄，唯使君与操耳。\n第2章 乙\n青梅煮酒。\n");
    const qint64 hero = book.indexOf(G("唯使君"));
    QTest::newRow("unchanged") << book << hero << qint64(6) << book << hero;
    // A paragraph added before it moves it by the paragraph's length.
    const QByteArray added = G("新加的一段。\n");
    QTest::newRow("text added before") << book << hero << qint64(6) << added + book << hero + added.size();
    // Its own words gone: lost, not moved to a guess.
    QByteArray cut = book;
    cut.replace(G("唯使君与操耳"), G("另有其人"));
    QTest::newRow("its text deleted") << book << hero << qint64(6) << cut << qint64(-1);
    // The same words twice: the place nearest the old one, not the first in the book.
    const QByteArray twice = G("第1章 甲\n唯使君\n第2章 乙\n唯使君\n");
    const qint64 second = twice.lastIndexOf(G("唯使君"));
    const QByteArray twiceEdited = G("序\n") + twice;
    QTest::newRow("repeated text, nearest kept") << twice << second << qint64(6) << twiceEdited << second + 3;
    // The context changed on one side only: the other side still names the place.
    QByteArray oneSide = book;
    oneSide.replace(G("。\n第2章"), G("！\n第2章"));
    QTest::newRow("context changed after") << book << hero << qint64(6) << oneSide << hero;
    // A two-byte mark with no context left names no place: lost rather than any "甲" in the book.
    const QByteArray small = G("甲\n");
    QTest::newRow("short text, context gone") << small << qint64(0) << qint64(2) << G("乙乙甲乙乙") << qint64(-1);
}

void TextAnchorTest::findAnchor_followsTheTextOrSaysLost()
{
    QFETCH(QByteArray, before);
    QFETCH(qint64, offset);
    QFETCH(qint64, length);
    QFETCH(QByteArray, after);
    QFETCH(qint64, found);

    const core::TextAnchor anchor = core::MakeAnchor(before, offset, length);
    const std::optional<qint64> place = core::FindAnchor(after, anchor);
    QCOMPARE(place.value_or(-1), found);
    if (place)
        QCOMPARE(after.sliced(*place, anchor.text.size()), anchor.text);
}

QTEST_GUILESS_MAIN(TextAnchorTest)
#include "textanchor_test.moc"
