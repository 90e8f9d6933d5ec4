/*
 * Checks regular-expression matching and replacing over GBK bytes, and searching and cutting in a
 * plain byte buffer. Questions about matches, groups and replaced text are answered from what the
 * last Create found, so a test calls Create again for each new pattern or text. Matches and groups
 * are numbered from 1 while their positions are byte offsets from 0; the buffer instead counts its
 * bytes from 1. The two table-driven tests run once for each row that the slot of the same name
 * ending in _data has built.
 */
#include "core/regexmatcher.h"
#include "core/textbuffer.h"
#include "testsupport.h"

#include <QTest>

using namespace testsupport;

class RegexMatcherTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void create_headingPatternMatchesToLineEnd();
    void create_options_data();
    void create_options();
    void create_invalidPatternGivesEmptyResults();
    void matchText_positionsCountBytes();
    void matchText_keepsInvalidBytesAsTheyAre();
    void subMatches_numberFromOne();
    void patternText_quoteEscape();
    void replaceMatches_expandsReferences();
    void textBuffer_findAndExtract_data();
    void textBuffer_findAndExtract();
};

void RegexMatcherTest::create_headingPatternMatchesToLineEnd()
{
    core::RegexMatcher matcher;
    const QByteArray text = G("第一章 开始\r\n正文\r\n第二章 续\n第一章 上 第二章 下\n第三章\n第四章　全角\n");
    // Three lines have an ASCII space after 章 and match. 第三章 has nothing after it and 第四章 a
    // full-width space, so neither counts. Multiline is off, yet a dot still stops at \n.
    QVERIFY(matcher.Create(G("第.*章 .*"), text, false, false, true, true));
    QCOMPARE(matcher.MatchCount(), 3);
    // A dot takes \r, so a match on a CRLF line ends with it; whoever wants the bare heading has
    // to trim it.
    QCOMPARE(matcher.MatchText(1), G("第一章 开始\r"));
    QCOMPARE(matcher.MatchText(2), G("第二章 续"));
    // The first .* is greedy and runs to the last 章 of the line, so two headings on one line are
    // one match.
    QCOMPARE(matcher.MatchText(3), G("第一章 上 第二章 下"));
    QCOMPARE(matcher.MatchText(0), QByteArray());
    QCOMPARE(matcher.MatchText(4), QByteArray());
}

void RegexMatcherTest::create_options_data()
{
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<bool>("multiline");
    QTest::addColumn<bool>("global");
    QTest::addColumn<int>("count");
    QTest::newRow("ignores case by default") << QByteArray("abc") << QByteArray("ABC abc") << false << true << true << 2;
    QTest::newRow("case sensitive") << QByteArray("abc") << QByteArray("ABC abc") << true << true << true << 1;
    QTest::newRow("multiline anchors") << QByteArray("^x") << QByteArray("x\nx") << false << true << true << 2;
    QTest::newRow("anchors at text start only") << QByteArray("^x") << QByteArray("x\nx") << false << false << true << 1;
    QTest::newRow("first match only") << QByteArray("x") << QByteArray("xxx") << false << true << false << 1;
    // The length is passed because a plain literal would be cut at the zero byte before the
    // matcher saw it. Only the b in front of the zero is counted.
    QTest::newRow("zero byte ends the text") << QByteArray("b") << QByteArray("ab\0b", 4) << false << true << true << 1;
}

void RegexMatcherTest::create_options()
{
    QFETCH(QByteArray, pattern);
    QFETCH(QByteArray, text);
    QFETCH(bool, caseSensitive);
    QFETCH(bool, multiline);
    QFETCH(bool, global);
    QFETCH(int, count);
    core::RegexMatcher matcher;
    QVERIFY(matcher.Create(pattern, text, caseSensitive, multiline, global));
    QCOMPARE(matcher.MatchCount(), count);
}

void RegexMatcherTest::create_invalidPatternGivesEmptyResults()
{
    core::RegexMatcher matcher;
    QCOMPARE(matcher.MatchCount(), 0);
    QCOMPARE(matcher.PatternText(), QByteArray());
    QVERIFY(matcher.Create("x", "x"));
    // This follows a Create that found a match, so the empty answers below show that a failed
    // Create leaves nothing of the earlier result behind.
    QVERIFY(!matcher.Create("(", "(((", false));
    QCOMPARE(matcher.MatchCount(), 0);
    QCOMPARE(matcher.MatchText(1), QByteArray());
    QCOMPARE(matcher.SubMatchCount(), 0);
    QCOMPARE(matcher.ReplaceMatches("y"), QByteArray());
}

void RegexMatcherTest::matchText_positionsCountBytes()
{
    core::RegexMatcher matcher;
    QVERIFY(matcher.Create("abc", G("一二abc")));
    // A value that is neither an offset nor the -1 of an unmatched group, so a position left
    // unwritten would show.
    qsizetype position = -2;
    QCOMPARE(matcher.MatchText(1, &position), QByteArray("abc"));
    // 一 and 二 take two bytes each, so abc starts at offset 4, not at 2 as a count of characters
    // would give.
    QCOMPARE(position, 4);
    // A character outside the BMP is one four-byte sequence and two UTF-16 units.
    QVERIFY(matcher.Create("x", G("😀x")));
    QCOMPARE(matcher.MatchText(1, &position), QByteArray("x"));
    QCOMPARE(position, 4);
}

void RegexMatcherTest::matchText_keepsInvalidBytesAsTheyAre()
{
    core::RegexMatcher matcher;
    // A lone lead byte, 0x80 and 0xFF are no characters; matches and positions stay exact.
    const QByteArray text = "\x81 \x80" + G("第一章 甲") + "\xFF\x81";
    QVERIFY(matcher.Create(G("第.*章 .*"), text));
    qsizetype position = -1;
    QCOMPARE(matcher.MatchText(1, &position), G("第一章 甲") + "\xFF\x81");
    // The three stray bytes 0x81, space and 0x80 count one each, which puts 第 at offset 3.
    QCOMPARE(position, 3);
}

void RegexMatcherTest::subMatches_numberFromOne()
{
    core::RegexMatcher matcher;
    // In 中ab the a is at byte 2 and the b at byte 3; the optional middle group takes part in no
    // match but keeps its number, so b is still group 3.
    QVERIFY(matcher.Create("(a)(x)?(b)", G("中ab")));
    QCOMPARE(matcher.SubMatchCount(), 3);
    qsizetype position = -1;
    QCOMPARE(matcher.SubMatchText(1, 3, &position), QByteArray("b"));
    QCOMPARE(position, 3);
    QCOMPARE(matcher.SubMatchText(1, 2, &position), QByteArray());
    // The variable held 3 from the call before: an unmatched group writes -1 over it.
    QCOMPARE(position, -1);
    QCOMPARE(matcher.SubMatchText(1, 0), QByteArray());
    QCOMPARE(matcher.SubMatchText(1, 4), QByteArray());
    QVERIFY(matcher.Create("(a)", "zzz"));
    // The pattern is valid and has a group, but without a match the count is 0.
    QCOMPARE(matcher.SubMatchCount(), 0);
}

void RegexMatcherTest::patternText_quoteEscape()
{
    core::RegexMatcher matcher;
    // With the last flag on, each #引号 in the pattern stands for a double quote, and PatternText
    // gives the pattern after that exchange.
    matcher.Create(G("#引号(.*)#引号"), "say \"hi\"", false, true, true, true);
    QCOMPARE(matcher.PatternText(), QByteArray("\"(.*)\""));
    QCOMPARE(matcher.SubMatchText(1, 1), QByteArray("hi"));
    matcher.Create(G("#引号(.*)#引号"), "x", false, true, true, false);
    QCOMPARE(matcher.PatternText(), G("#引号(.*)#引号"));
}

void RegexMatcherTest::replaceMatches_expandsReferences()
{
    core::RegexMatcher matcher;
    QVERIFY(matcher.Create("(\\d+)", G("第12章和第3章")));
    // $1 is the first group, $& the whole match and $$ a single dollar sign; text outside the
    // matches is copied as it is.
    QCOMPARE(matcher.ReplaceMatches("<$1|$&|$$>"), G("第<12|12|$>章和第<3|3|$>章"));
    // With no argument the replacement is empty, so the matches are cut out.
    QCOMPARE(matcher.ReplaceMatches(), G("第章和第章"));
}

void RegexMatcherTest::textBuffer_findAndExtract_data()
{
    QTest::addColumn<QByteArray>("needle");
    // One start serves both Find and Extract, so each row checks that the two read positions
    // alike.
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("found");
    QTest::addColumn<int>("length");
    QTest::addColumn<QByteArray>("extracted");
    // Content "abcabc": positions 1..6.
    QTest::newRow("from 1") << QByteArray("bc") << 1 << 2 << 2 << QByteArray("ab");
    QTest::newRow("start 0 is byte 1") << QByteArray("a") << 0 << 1 << 3 << QByteArray("abc");
    // The search includes the start byte itself, and a length of 99 is cut to the four bytes left.
    QTest::newRow("at the start position") << QByteArray("ca") << 3 << 3 << 99 << QByteArray("cabc");
    // -1 is the last byte, position 6; -7 below is one before the first and finds nothing.
    QTest::newRow("negative counts from the end") << QByteArray("c") << -1 << 6 << 1 << QByteArray("c");
    QTest::newRow("case differs") << QByteArray("B") << 1 << -1 << 0 << QByteArray();
    QTest::newRow("past the end") << QByteArray("a") << 7 << -1 << 1 << QByteArray();
    QTest::newRow("before the start") << QByteArray("a") << -7 << -1 << 1 << QByteArray();
    QTest::newRow("needle does not fit") << QByteArray("bcx") << 5 << -1 << 1 << QByteArray("b");
    QTest::newRow("empty needle") << QByteArray() << 1 << -1 << 1 << QByteArray("a");
}

void RegexMatcherTest::textBuffer_findAndExtract()
{
    QFETCH(QByteArray, needle);
    QFETCH(int, start);
    QFETCH(int, found);
    QFETCH(int, length);
    QFETCH(QByteArray, extracted);
    core::TextBuffer buffer;
    QCOMPARE(buffer.Find("a", 1), -1);
    // Nine bytes go in, but the text ends at the zero byte, so the size is 6 and negative starts
    // count back from there.
    buffer.SetText(QByteArray("abcabc\0zz", 9));
    QCOMPARE(buffer.Size(), 6);
    QCOMPARE(buffer.Find(needle, start), found);
    QCOMPARE(buffer.Extract(start, length), extracted);
    buffer.Clear();
    QCOMPARE(buffer.Extract(1, 1), QByteArray());
}

QTEST_GUILESS_MAIN(RegexMatcherTest)
#include "regexmatcher_test.moc"
