#include "core/booksplitter.h"
#include "core/headingrules.h"
#include "core/headingscanner.h"
#include "core/linewalker.h"
#include "core/regexmatcher.h"
#include "testsupport.h"

#include <QTemporaryDir>
#include <QTest>

using namespace testsupport;

namespace {

QList<QByteArray> Titles(const QByteArray &text, const QList<core::Heading> &headings)
{
    QList<QByteArray> titles;
    for (const core::Heading &heading : headings)
        titles.append(text.mid(heading.start, heading.titleEnd - heading.start));
    return titles;
}

// The lines LineFrom gives, walked from the text's start: what LineWalker must give.
QList<QPair<qsizetype, qsizetype>> LinesByLineFrom(const QByteArray &text)
{
    QList<QPair<qsizetype, qsizetype>> lines;
    for (qsizetype from = 0; from < text.size();) {
        const core::LineSpan span = core::LineFrom(text, from);
        lines.append({from, span.end});
        from = span.next;
    }
    return lines;
}

} // namespace

class HeadingRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lineWalker_cutsLinesAsLineFromDoes_data();
    void lineWalker_cutsLinesAsLineFromDoes();
    void patternHeadings_startWhereTheEnginesMatchStarts_data();
    void patternHeadings_startWhereTheEnginesMatchStarts();
    void volumeCandidates_areTheVolumeLinesOfAllCandidates_data();
    void volumeCandidates_areTheVolumeLinesOfAllCandidates();
    void fallback_findsHeadingsThePatternMisses_data();
    void fallback_findsHeadingsThePatternMisses();
    void fallback_proseIsNeverAHeading();
    void fallback_leavesPatternBooksAlone();
    void bookHeadings_crOnlyLineEndsGiveTheCrLfChapters_data();
    void bookHeadings_crOnlyLineEndsGiveTheCrLfChapters();
    void splitBook_fallbackChaptersRunFromHeadingToHeading();
    void realBooks_splitIntoTheirChapters_data();
    void realBooks_splitIntoTheirChapters();
};

void HeadingRulesTest::lineWalker_cutsLinesAsLineFromDoes_data()
{
    QTest::addColumn<QByteArray>("text");
    // The walker takes 64 bytes at a time: the breaks that matter stand on either side of
    // byte 64, where a CR LF is cut between two loads.
    const QByteArray pad63(63, 'x');
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("no break") << QByteArray(200, 'x');
    QTest::newRow("LF, last line ends") << QByteArray("one\ntwo\n");
    QTest::newRow("CR LF and empty lines") << QByteArray("one\r\n\r\ntwo\r\nlast");
    QTest::newRow("CR only") << QByteArray("one\rtwo\r\rthree");
    QTest::newRow("CR CR LF") << QByteArray("one\r\r\ntwo");
    QTest::newRow("CR LF cut at 64") << pad63 + "\r\nnext";
    QTest::newRow("CR at 64") << pad63 + "x\rnext\n";
    QTest::newRow("break at the end of a load") << pad63 + "\n\n";
    // Every mix of the three bytes over many loads; the seed keeps it the same each run.
    QByteArray mixed;
    quint32 seed = 12345;
    for (int i = 0; i < 4000; ++i) {
        seed = seed * 1103515245 + 12345;
        mixed += "ab\r\n"[(seed >> 16) % 4];
    }
    QTest::newRow("random mix") << mixed;
}

void HeadingRulesTest::lineWalker_cutsLinesAsLineFromDoes()
{
    QFETCH(QByteArray, text);
    QList<QPair<qsizetype, qsizetype>> walked;
    core::LineWalker walker(text);
    qsizetype start = 0;
    qsizetype end = 0;
    while (walker.Next(&start, &end))
        walked.append({start, end});
    QCOMPARE(walked, LinesByLineFrom(text));
}

void HeadingRulesTest::patternHeadings_startWhereTheEnginesMatchStarts_data()
{
    QTest::addColumn<QByteArray>("line");
    // The search reads a line made of ASCII and double-byte pairs alone by walking its
    // characters, and asks the engine about the others: both must find the heading where the
    // engine, run over the line decoded, finds its match.
    QTest::newRow("heading") << G("第1章 开端");
    QTest::newRow("after prose") << G("　　他第三次说：第二章 不是开头");
    QTest::newRow("two 章") << G("第一章第二章 乙");
    QTest::newRow("no space after 章") << G("第一章　甲");
    QTest::newRow("章 before 第") << G("章 第一");
    QTest::newRow("第 bytes across a pair") << QByteArray("\xB0\xB5\xDA") + G("章 甲");
    QTest::newRow("four-byte character before") << QByteArray("\x81\x30\x81\x30") + G("第1章 甲");
    QTest::newRow("four-byte character between") << G("第1") + QByteArray("\x95\x32\x82\x36") + G("章 甲");
    QTest::newRow("0x80 before") << QByteArray("\x80") + G("第1章 甲");
    QTest::newRow("0xFF before") << QByteArray("\xFF") + G("第1章 甲");
    QTest::newRow("lead byte before a space") << QByteArray("\x81 ") + G("第1章 甲");
    QTest::newRow("lead byte at the end") << G("第1章 甲") + "\x81";
    QTest::newRow("lead byte before 第") << QByteArray("\xB5") + G("第1章 甲");
    // The engine's text ends at a zero byte, the walk's does not.
    QTest::newRow("zero byte before") << QByteArray("x\0", 2) + G("第1章 甲");
    QTest::newRow("zero byte between 第 and 章") << G("第1") + QByteArray("\0", 1) + G("章 甲");
}

void HeadingRulesTest::patternHeadings_startWhereTheEnginesMatchStarts()
{
    QFETCH(QByteArray, line);
    core::RegexMatcher engine;
    QVERIFY(engine.Create(core::HeadingPattern(), line, false, false, true, true));
    qsizetype expected = -1;
    engine.MatchText(1, &expected);
    const QList<core::Heading> found = core::FindPatternHeadings(line);
    QCOMPARE(found.isEmpty() ? qsizetype(-1) : found.front().start, expected);
    if (!found.isEmpty())
        QCOMPARE(found.front().titleEnd, line.size());
}

void HeadingRulesTest::volumeCandidates_areTheVolumeLinesOfAllCandidates_data()
{
    QTest::addColumn<QByteArray>("text");
    // Volume lines in every form and indent, beside lines that only look like them: 第 and
    // 卷 inside prose, V in a word, a volume word after text on its line, a volume line too
    // long to be a heading, and two GBK characters whose second bytes are 'V' and 'v'.
    const QByteArray lines = G("第一卷 风起\n"
                               "　　第1章 开始\n"
                               "　　他第三次来到卷帘门前。\n"
                               "  卷二 云涌\n"
                               "\t【第三卷】\n"
                               "〔第四部 终〕\n"
                               "「第五集」\n"
                               "[第六篇 尾]\n"
                               "Volume 7: The End\n"
                               "vol. IV\n"
                               "A TV show 第八卷 不是\n"
                               "　　第九卷这一句话写得太长了，不是卷的标题，它是一句完整的叙述。\n")
                             + QByteArray("\xD1\x56\xCE\x76 Volume 9\n");
    QTest::newRow("LF") << lines;
    QTest::newRow("CR LF") << QByteArray(lines).replace("\n", "\r\n");
    QTest::newRow("CR only") << QByteArray(lines).replace('\n', '\r');
    QTest::newRow("no line end at the end") << lines + G("第十卷");
    // Past the sixteen bytes the scan looks at in one go.
    QTest::newRow("after a long line") << QByteArray(100, 'x') + "\n" + lines;
    // The scan takes 64 bytes at a time and carries a line's start through its blanks from
    // one load to the next: every line here starts, has its blanks cut and its first two
    // bytes stand on each side of a load's edge in one row or another. The lines add runs
    // of blanks longer than a load, an odd number of A1 bytes before a bracket (the pair
    // walk leaves the last A1 as the bracket's first byte), a lone A1 before a space, and
    // lines whose first two bytes pass a first look but hold no volume word.
    const QByteArray edges = lines + QByteArray(70, ' ') + G("第十一卷 远行\n") + "\t \xA1\xA1" + QByteArray(80, ' ')
                             + G("卷十二\n") + "\xA1\xA1\xA1" + G("【第十三卷】\n") + "\xA1 " + G("第十四卷\n")
                             + G("第十五章 部下\n　　第一个人\n") + "\xA1" + G("卷十六\n") + G("　　") + "[" + G("第十七部]\n");
    for (int shift = 0; shift < 64; ++shift)
        QTest::newRow(("shifted by " + QByteArray::number(shift)).constData()) << QByteArray(shift, 'x') + "\n" + edges;
    QTest::newRow("blanks to the end") << edges + QByteArray(100, ' ');
    // Volume lines, blanks and breaks in every order, over many loads; the seed keeps it the
    // same each run.
    const QList<QByteArray> pieces = {"\n", "\r", "\r\n", " ", "\t", "\xA1", G("　"), G("第二卷"), G("卷三"), G("【第四集】"),
                                      "Vol. 5", "[", G("第"), G("的"), "x"};
    QByteArray mixed;
    quint32 seed = 4242;
    for (int i = 0; i < 6000; ++i) {
        seed = seed * 1103515245 + 12345;
        mixed += pieces[(seed >> 16) % pieces.size()];
    }
    QTest::newRow("random mix") << mixed;
}

void HeadingRulesTest::volumeCandidates_areTheVolumeLinesOfAllCandidates()
{
    QFETCH(QByteArray, text);
    QList<QByteArray> expected;
    for (const core::HeadingCandidate &candidate : core::FindHeadingCandidates(text)) {
        if (core::IsVolumeHeading(candidate.kind))
            expected.append(text.mid(candidate.heading.start, candidate.heading.titleEnd - candidate.heading.start));
    }
    const auto lines = [&text](const QList<core::HeadingCandidate> &candidates) {
        QList<QByteArray> found;
        for (const core::HeadingCandidate &candidate : candidates) {
            if (!core::IsVolumeHeading(candidate.kind))
                found.append("not a volume: ");
            found.append(text.mid(candidate.heading.start, candidate.heading.titleEnd - candidate.heading.start));
        }
        return found;
    };
    QCOMPARE(lines(core::FindVolumeCandidates(text)), expected);
    QCOMPARE(lines(core::FindVolumeCandidatesNarrow(text)), expected);
    QVERIFY(expected.size() >= 8);
}

void HeadingRulesTest::fallback_findsHeadingsThePatternMisses_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<QByteArray>>("titles");
    QTest::newRow("full-width space, no space, end of line")
        << G("楔子\r\n引言\r\n　　第一章　序\r\n甲\r\n第九章大团圆\r\n乙\r\n第十章\r\n  第２０章 末\n尾声 归来\n")
        << QList<QByteArray>{G("楔子"), G("第一章　序"), G("第九章大团圆"), G("第十章"), G("第２０章 末"), G("尾声 归来")};
    QTest::newRow("classic chapters, financial numerals")
        << G("第壹回　开篇\n正文\n第一百零二回　结局\n第两千回 x\n")
        << QList<QByteArray>{G("第壹回　开篇"), G("第一百零二回　结局"), G("第两千回 x")};
    QTest::newRow("the rule with most headings wins")
        << G("第一节 上\n第一章　甲\n第二章　乙\n第三章　丙\n")
        << QList<QByteArray>{G("第一节 上"), G("第一章　甲"), G("第二章　乙"), G("第三章　丙")};
    // A volume line groups the chapters; it used to be a chapter of its own, and empty.
    QTest::newRow("a volume is no chapter where there are chapters")
        << G("第一卷 上\n第一章　甲\n第二章　乙\n第三章　丙\n")
        << QList<QByteArray>{G("第一章　甲"), G("第二章　乙"), G("第三章　丙")};
    QTest::newRow("one heading is not enough") << G("第一章　孤\n正文\n") << QList<QByteArray>{};
    QTest::newRow("separators, brackets and digits")
        << G("第一章：初入江湖\n甲\n第1章：\n乙\n【第三章】重逢\n丙\n〔第四章〕别\n丁\n「第五章」终\n戊\n第六章·尾声\n己\n")
        << QList<QByteArray>{G("第一章：初入江湖"), G("第1章："), G("【第三章】重逢"), G("〔第四章〕别"), G("「第五章」终"),
                             G("第六章·尾声")};
    QTest::newRow("English chapters") << QByteArray("Chapter 1\nx\nCHAPTER 2: The Road\ny\nchapter iii\nz\n")
                                      << QList<QByteArray>{"Chapter 1", "CHAPTER 2: The Road", "chapter iii"};
    QTest::newRow("a heading written twice is one chapter")
        << G("第一回 甲\n\n第一回　甲\n正文\n第二回 乙\n正文\n第二回 乙\n")
        << QList<QByteArray>{G("第一回 甲"), G("第二回 乙"), G("第二回 乙")};
    QTest::newRow("a sentence after the number word is no heading")
        << G("第一章：初入江湖\n他读到第三章：心里一惊，说不出话来，便放下了书，走到窗前。\n第二章：再会\n")
        << QList<QByteArray>{G("第一章：初入江湖"), G("第二章：再会")};
}

void HeadingRulesTest::fallback_findsHeadingsThePatternMisses()
{
    QFETCH(QByteArray, text);
    QFETCH(QList<QByteArray>, titles);
    QCOMPARE(Titles(text, core::FindBookHeadings(text)), titles);
}

void HeadingRulesTest::fallback_proseIsNeverAHeading()
{
    // Paragraphs from 阿Q正传 and 红楼梦, and lines made to look like headings in prose.
    const QByteArray text = G(
        "第一章　序\r\n"
        "　　我要给阿Q做正传，已经不止一两年了。但一面要做，一面又往回想，这足见我不是一个“立言”的人。\r\n"
        "第一次见面，他便说了许多话。\r\n"
        "第三名是赵太爷的儿子。\r\n"
        "次第说来，却也有趣。\r\n"
        "他说书里的第三章写得最好，大家都笑了。\r\n"
        "第三章的故事讲的是未庄的一个人，他的名字叫阿Q，大家都不知道他姓什么，也没有人去问他。\r\n"
        "第五章说，“你是谁？”\r\n"
        "后来他又去了城里，一直到年关才回来，人们都说他发了财。\r\n"
        "第二章　优胜记略\r\n");
    QCOMPARE(Titles(text, core::FindBookHeadings(text)), (QList<QByteArray>{G("第一章　序"), G("第二章　优胜记略")}));
}

void HeadingRulesTest::fallback_leavesPatternBooksAlone()
{
    // The pattern finds these; the fallback would find the volume lines and the full-width
    // heading too, but not twice as many, so the pattern's split stands.
    const QByteArray text = G("第一卷　风起\n第一章 甲\n一\n第二章 乙\n二\n第三章　丙\n三\n");
    QCOMPARE(Titles(text, core::FindBookHeadings(text)), Titles(text, core::FindPatternHeadings(text)));
    // A book whose only pattern heading is one line among many full-width ones.
    const QByteArray mixed = G("第一章　甲\n一\n第二章　乙\n二\n第三章 丙\n三\n");
    QCOMPARE(Titles(mixed, core::FindBookHeadings(mixed)), (QList<QByteArray>{G("第一章　甲"), G("第二章　乙"), G("第三章 丙")}));
}

void HeadingRulesTest::bookHeadings_crOnlyLineEndsGiveTheCrLfChapters_data()
{
    QTest::addColumn<QByteArray>("crLf");
    // A book saved with CR-only line ends (old Mac editors) is one line to a scan that only
    // ends lines at LF: one chapter, or none. Both the heading pattern and the fallback rules
    // must see its lines.
    QTest::newRow("heading pattern") << G("简介\r\n第1章 甲\r\n一\r\n第2章 乙\r\n二\r\n第3章 丙\r\n三\r\n");
    QTest::newRow("fallback rules") << G("简介\r\n第一章　甲\r\n一\r\n第二章　乙\r\n二\r\n楔子\r\n三\r\n");
}

void HeadingRulesTest::bookHeadings_crOnlyLineEndsGiveTheCrLfChapters()
{
    QFETCH(QByteArray, crLf);
    QByteArray crOnly = crLf;
    crOnly.replace("\r\n", "\r");
    const QList<QByteArray> titles = Titles(crLf, core::FindBookHeadings(crLf));
    QCOMPARE(titles.size(), 3);
    QCOMPARE(Titles(crOnly, core::FindBookHeadings(crOnly)), titles);
}

void HeadingRulesTest::splitBook_fallbackChaptersRunFromHeadingToHeading()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"book.txt"_qs);
    WriteFile(path, G("前言\n　第一回　甲\n一\n　第二回　乙\n二"));
    QList<QByteArray> titles;
    const core::SplitResult result = SplitInto(path, dir.filePath(u"data"_qs), titles);
    QCOMPARE(titles, (QList<QByteArray>{G("前言"), G("第一回　甲"), G("第二回　乙")}));
    QCOMPARE(ReadFile(result.bookDir + result.chapterFiles[0]), G("前言\n　"));
    QCOMPARE(ReadFile(result.bookDir + result.chapterFiles[1]), G("第一回　甲\n一\n　"));
    QCOMPARE(ReadFile(result.bookDir + result.chapterFiles[2]), G("第二回　乙\n二"));
}

void HeadingRulesTest::realBooks_splitIntoTheirChapters_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("chapters");
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("last");
    QTest::newRow("阿Q正传") << u"aq-zhengzhuan.utf8-crlf.txt"_qs << 9 << G("第一章　序") << G("第九章大团圆");
    // 第三十五回 stands twice in this transcription.
    QTest::newRow("三国演义") << u"sanguo.gbk-lf.txt"_qs << 121 << G("第一回　宴桃园豪杰三结义　斩黄巾英雄首立功")
                          << G("第一百二十回　荐杜预老将献新谋　降孙皓三分归一统");
    QTest::newRow("红楼梦") << u"hongloumeng.gb18030-lf.txt"_qs << 120 << G("第一回  甄士隐梦幻识通灵 贾雨村风尘怀闺秀 ")
                         << G("第一百二十回 甄士隐详说太虚情 贾雨村归结红楼梦 ");
    // Every heading twice in a row, but 第十三回 and 第六十八回 only once: the pairs are one
    // chapter each, the same line with or without its blanks; the pair of 第二十三回 differs in
    // its text ("说风情" and "说FengQing") but not in its number, so it is one chapter too.
    QTest::newRow("水浒传") << u"shuihu.utf8-crlf.txt"_qs << 120 << G("第一回 王教头私走延安府 九纹龙大闹史家村")
                         << G("第一百二十回 宋公明神聚蓼儿 徽宗帝梦游梁山泊");
}

void HeadingRulesTest::realBooks_splitIntoTheirChapters()
{
    QFETCH(QString, file);
    QFETCH(int, chapters);
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, last);
    const QString path = QStringLiteral(MOYEXUAN_BOOKS_DIR "/") + file;
    SKIP_WITHOUT_REAL_BOOK(path);
    QTemporaryDir dir;
    QList<QByteArray> titles;
    SplitInto(path, dir.filePath(u"data"_qs), titles);
    QCOMPARE(titles.size(), chapters);
    QCOMPARE(titles.front(), first);
    QCOMPARE(titles.back(), last);
}

QTEST_GUILESS_MAIN(HeadingRulesTest)
#include "headingrules_test.moc"
