#include "core/booksplitter.h"
#include "core/booktext.h"
#include "core/codepage.h"
#include "core/reflow.h"
#include "core/scriptconverter.h"
#include "testsupport.h"

#include <QFile>
#include <QTest>

using namespace testsupport;

namespace {

QByteArray WithoutBlanks(QByteArray text)
{
    QString shown = core::FromGbk(text);
    shown.remove(u' ').remove(u'\t').remove(u'\r').remove(u'\n').remove(u'\u3000');
    return shown.toUtf8();
}

} // namespace

class ReflowTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void join_linesThatRunOn_data();
    void join_linesThatRunOn();
    void offsets_mapBothWays();
    void realBook_keepsEveryCharacter();
    void banners_hiddenInEveryWidthAndNothingElse();
    void script_convertsWithOpenCC();
    void layout_indentsAndSpacesParagraphs_data();
    void layout_indentsAndSpacesParagraphs();
    void join_headingStaysALineOfItsOwn();
};

void ReflowTest::join_linesThatRunOn_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("shown");
    QTest::newRow("mid-sentence joins the next") << G("他走到门口，\r\n回头看了一眼。\r\n") << G("他走到门口，回头看了一眼。\r\n");
    QTest::newRow("a sentence's end stays") << G("他走了。\n她也走了。\n") << G("他走了。\n她也走了。\n");
    QTest::newRow("an indented line starts a paragraph") << G("他说，\n　　不去。\n") << G("他说，\n　　不去。\n");
    QTest::newRow("a blank line stays") << G("他说，\n\n不去。\n") << G("他说，\n\n不去。\n");
    // A book's title line over its author's: 》 closes a bracket as ） does.
    QTest::newRow("a closing book-title mark stays")
        << G("《道德经》\n作者：老子。\n他拿起〈序〉\n又放下") << G("《道德经》\n作者：老子。\n他拿起〈序〉\n又放下");
    QTest::newRow("blanks at a joined line's end go") << G("他说，  \n不去。") << G("他说，不去。");
    QTest::newRow("the last line keeps its break") << G("他说，\n") << G("他说，\n");
    // Lines that are no prose were glued to the prose beside them: a site's separator line
    // after a line that runs on, and a page number cut over two lines.
    QTest::newRow("a separator line stays a line")
        << G("他走到门口，\n-----更多TXT电子书下载\n回头看了一眼，\n") << G("他走到门口，\n-----更多TXT电子书下载\n回头看了一眼，\n");
    QTest::newRow("==== and ****") << G("他说，\n====\n不去，\n****\n好") << G("他说，\n====\n不去，\n****\n好");
    QTest::newRow("a page number cut in two") << G("他说，\nPage\n215-----更多\n不去。\n")
                                              << G("他说，\nPage\n215-----更多\n不去。\n");
    QTest::newRow("a page number") << G("他说，\n第215页\n不去，\n- 216 -\n好。") << G("他说，\n第215页\n不去，\n- 216 -\n好。");
    QTest::newRow("a site's address") << G("他说，\nwww.example.com\n不去。") << G("他说，\nwww.example.com\n不去。");
    QTest::newRow("prose with a dash still joins") << G("他说——\n不去。") << G("他说——不去。");
    // Heading lines inside a page (the built-in rules' 尾声, a volume's line) are no prose.
    QTest::newRow("an epilogue line") << G("他走了，\n尾声\n许多年后，他回来了，\n不再走了。")
                                      << G("他走了，\n尾声\n许多年后，他回来了，不再走了。");
    QTest::newRow("a volume line") << G("他说，\n第二卷 风起\n不去，\n好。") << G("他说，\n第二卷 风起\n不去，好。");
}

void ReflowTest::join_linesThatRunOn()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, shown);
    QCOMPARE(core::JoinHardWrappedLines(text).text, shown);
}

void ReflowTest::offsets_mapBothWays()
{
    const QByteArray text = G("甲乙，  \r\n丙丁，\n戊。\n");
    const core::ShownText shown = core::JoinHardWrappedLines(text);
    QCOMPARE(shown.text, G("甲乙，丙丁，戊。\n"));
    const qsizetype stored = text.indexOf(G("丙"));
    QCOMPARE(shown.FromStored(stored), shown.text.indexOf(G("丙")));
    QCOMPARE(shown.ToStored(shown.text.indexOf(G("丙"))), stored);
    QCOMPARE(shown.ToStored(shown.text.indexOf(G("戊"))), text.indexOf(G("戊")));
    // A removed byte maps to where its range was.
    QCOMPARE(shown.FromStored(text.indexOf('\r')), shown.text.indexOf(G("丙")));
    QCOMPARE(core::Unchanged(text).FromStored(5), 5);
}

void ReflowTest::realBook_keepsEveryCharacter()
{
    const QString path = QStringLiteral(MOYEXUAN_BOOKS_DIR "/hongloumeng.gb18030-lf.txt");
    SKIP_WITHOUT_REAL_BOOK(path);
    DataFolder data;
    QList<QByteArray> titles;
    const core::SplitResult split = SplitInto(path, data.Root(), titles);
    const QByteArray chapter = ReadFile(split.bookDir + split.chapterFiles[2]);
    QVERIFY(core::LooksHardWrapped(chapter));
    const core::ShownText shown = core::JoinHardWrappedLines(chapter);
    QCOMPARE(WithoutBlanks(shown.text), WithoutBlanks(chapter));
    // Every line left is followed by a paragraph's start, or ends a sentence.
    const QList<QByteArray> lines = shown.text.split('\n');
    QVERIFY(lines.size() * 3 < chapter.count('\n'));
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QString line = core::FromGbk(lines[i]).trimmed();
        const QString next = core::FromGbk(lines[i + 1]);
        const bool paragraph = next.trimmed().isEmpty() || next.startsWith(u' ') || next.startsWith(u'\u3000');
        QVERIFY2(paragraph || line.isEmpty() || QStringLiteral("。！？!?…”’」』）)】》〉〕］]｝}").contains(line.back()),
                 qPrintable(line));
    }
    // A book of short, whole lines is not hard-wrapped.
    QVERIFY(!core::LooksHardWrapped(MadeBook({.chapters = 30, .linesPerChapter = 5})));
}

void ReflowTest::banners_hiddenInEveryWidthAndNothingElse()
{
    const QList<QByteArray> banners = {G("本书由ABC整理"), G("本书由ＡＢＣ整理"), G("本 书 由 ABC 整 理")};
    QList<QByteArray> pages;
    for (int k = 0; k < 6; ++k) {
        pages.append(G("第") + QByteArray::number(k + 1) + G("章 题\r\n") + banners[k % 3] + G("\r\n他说：好的。") + QByteArray::number(k) + "\r\n"
                     + G("只在这一章的一句话") + QByteArray::number(k) + "\r\n");
    }
    const QSet<QByteArray> repeated = core::RepeatedLines(pages);
    QCOMPARE(repeated.size(), 1);
    QVERIFY(repeated.contains(core::FoldedLine(G("本书由abc整理"))));
    for (int k = 0; k < 6; ++k) {
        core::DisplayOptions options;
        options.hidden = &repeated;
        const core::ShownText shown = core::ShowText(pages[k], options);
        QCOMPARE(shown.hiddenLines, QList<QByteArray>{banners[k % 3]});
        QByteArray expected = pages[k];
        expected.remove(expected.indexOf(banners[k % 3]), banners[k % 3].size() + 2);
        QCOMPARE(shown.text, expected);
        // The place maps around the hidden line.
        QCOMPARE(shown.ToStored(shown.text.indexOf(G("他说"))), pages[k].indexOf(G("他说")));
    }
}

void ReflowTest::script_convertsWithOpenCC()
{
    const core::ScriptConverter toTraditional(core::ScriptConverter::Direction::SimplifiedToTraditional);
    QVERIFY(toTraditional.IsOpen());
    QCOMPARE(toTraditional.Convert(G("贾母")), G("賈母"));
    const core::ScriptConverter toSimplified(core::ScriptConverter::Direction::TraditionalToSimplified);
    QCOMPARE(toSimplified.Convert(G("賈母說")), G("贾母说"));
    // Shown converted, the offsets still map by character.
    core::DisplayOptions options;
    options.converter = &toTraditional;
    const core::ShownText shown = core::ShowText(G("贾母道：来了\n"), options);
    QCOMPARE(shown.text, G("賈母道：來了\n"));
    QCOMPARE(shown.FromStored(G("贾母道：").size()), G("賈母道：").size());
    // A long text is converted in pieces on several threads: the same bytes as line by line,
    // with the lines of every piece in their order.
    QByteArray text, expected;
    for (int k = 0; k < 3000; ++k) {
        const QByteArray line = G("第") + QByteArray::number(k) + G("行，贾母说头发乱了") + (k % 7 ? "\n" : "\r\n");
        text += line;
        expected += toTraditional.Convert(line);
    }
    QVERIFY(text.size() > 64 * 1024);
    QCOMPARE(toTraditional.Convert(text), expected);
    QVERIFY(expected.contains(G("頭髮")));
}

void ReflowTest::layout_indentsAndSpacesParagraphs_data()
{
    QTest::addColumn<bool>("headingFirst");
    QTest::addColumn<QByteArray>("expected");
    // Front matter's first line is a paragraph like any other; a chapter's is its heading,
    // which an indent would push out of line with the list's titles.
    QTest::newRow("front matter") << false << G("　　第1章 甲\r\n\r\n　　他说。\r\n\r\n　　她笑。\r\n\r\n　　末了\r\n");
    QTest::newRow("chapter with its heading") << true << G("第1章 甲\r\n\r\n　　他说。\r\n\r\n　　她笑。\r\n\r\n　　末了\r\n");
}

void ReflowTest::layout_indentsAndSpacesParagraphs()
{
    QFETCH(bool, headingFirst);
    QFETCH(QByteArray, expected);
    core::DisplayOptions options;
    options.indent = 2;
    options.paragraphGap = 1;
    options.headingFirst = headingFirst;
    const QByteArray text = G("第1章 甲\r\n他说。\r\n　　她笑。\r\n\r\n末了\r\n");
    const core::ShownText shown = core::ShowText(text, options);
    QCOMPARE(shown.text, expected);
    // Nothing of the book is lost, and its places map through what was put in.
    QCOMPARE(WithoutBlanks(shown.text), WithoutBlanks(text));
    QCOMPARE(shown.ToStored(shown.text.indexOf(G("她笑"))), text.indexOf(G("她笑")));
    QCOMPARE(shown.FromStored(text.indexOf(G("末了"))), shown.text.indexOf(G("末了")));
}

// Web novels often put the text right under the heading, not indented and with no blank
// line; a heading ends in no sentence mark, so joining took it for a line that runs on and
// showed "第1章 甲他走到门口，...". A page's first line is its heading whatever it reads (a
// rule of the reader's may take 楼兰); the front matter has none, so there it joins.
void ReflowTest::join_headingStaysALineOfItsOwn()
{
    core::DisplayOptions options;
    options.join = true;
    options.headingFirst = true;
    QCOMPARE(core::ShowText(G("第1章 甲\n他走到门口，\n回头看了一眼。\n"), options).text,
             G("第1章 甲\n他走到门口，回头看了一眼。\n"));
    const QByteArray text = G("楼兰\n他走到门口，\n回头看了一眼。\n");
    QCOMPARE(core::ShowText(text, options).text, G("楼兰\n他走到门口，回头看了一眼。\n"));
    options.headingFirst = false;
    QCOMPARE(core::ShowText(text, options).text, G("楼兰他走到门口，回头看了一眼。\n"));
}

QTEST_GUILESS_MAIN(ReflowTest)
#include "reflow_test.moc"
