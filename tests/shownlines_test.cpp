#include "core/shownlines.h"

#include "testsupport.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace testsupport;

class ShownLinesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lines_endAtEveryLineEndAndBreakLongOnes_data();
    void lines_endAtEveryLineEndAndBreakLongOnes();
    void places_mapOffsetsBothWays();
};

void ShownLinesTest::lines_endAtEveryLineEndAndBreakLongOnes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // Lines of at most three characters; 甲乙丙 are two bytes each, so a break counted in
    // bytes would fall inside 乙.
    QTest::newRow("CR LF and lone CR, one line each") << G("ab\r\ncd\ref\n") << u"ab\ncd\nef\n"_s;
    QTest::newRow("a blank line between CR and CR LF") << G("a\r\r\nb") << u"a\n\nb"_s;
    QTest::newRow("long line broken by characters") << G("甲乙丙丁戊") << u"甲乙丙\n丁戊"_s;
    // A line end right after the third character ends the line; no empty line is added.
    QTest::newRow("line end at the limit") << G("甲乙丙\r\n丁") << u"甲乙丙\n丁"_s;
    QTest::newRow("empty") << QByteArray() << QString();
}

void ShownLinesTest::lines_endAtEveryLineEndAndBreakLongOnes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const core::ShownLines lines(bytes, 3);
    QCOMPARE(lines.Text(), text);
    QCOMPARE(lines.LineCount(), int(text.count(u'\n')) + 1);
}

// 甲乙丙丁 CR LF ab CR CR LF 戊, three characters a line: lines 甲乙丙 | 丁 | ab | (blank) | 戊,
// starting at bytes 0, 6, 10, 13 and 15.
void ShownLinesTest::places_mapOffsetsBothWays()
{
    const QByteArray bytes = G("甲乙丙丁\r\nab\r\r\n戊");
    const core::ShownLines lines(bytes, 3);
    QCOMPARE(lines.LineCount(), 5);
    const struct
    {
        qsizetype offset;
        int line;
        qsizetype character;
    } places[] = {
        {0, 0, 0}, {4, 0, 2}, {6, 1, 0},  // the break: 丁 starts the next line
        {8, 1, 1}, {9, 1, 1},             // CR and LF are the end of 丁's line
        {11, 2, 1}, {13, 3, 0}, {15, 4, 0}, {17, 4, 1},
        {100, 4, 1},                      // past the end: the end
    };
    for (const auto &place : places) {
        const core::ShownLines::Place found = lines.PlaceOf(place.offset);
        QCOMPARE(found.line, place.line);
        QCOMPARE(found.character, place.character);
    }
    // Back from every character boundary outside a line end, to the same byte.
    for (const qsizetype offset : {0, 2, 4, 6, 8, 10, 11, 12, 13, 15, 17}) {
        const core::ShownLines::Place place = lines.PlaceOf(offset);
        QCOMPARE(lines.OffsetOf(place.line, place.character), std::optional<qsizetype>(offset));
    }
    QCOMPARE(lines.OffsetOf(1, 9), std::optional<qsizetype>(8));  // past the line's end: its end
    QCOMPARE(lines.OffsetOf(5, 0), std::nullopt);
    QCOMPARE(lines.OffsetOf(-1, 0), std::nullopt);
}

QTEST_GUILESS_MAIN(ShownLinesTest)
#include "shownlines_test.moc"
