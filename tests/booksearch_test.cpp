#include "core/booksearch.h"
#include "core/booksplitter.h"
#include "core/bytesearch.h"
#include "testsupport.h"
#include "windowsearch.h"

#include <QTest>

#include <atomic>

using namespace testsupport;

namespace {

QList<qsizetype> Starts(const QList<core::TextHit> &hits)
{
    QList<qsizetype> starts;
    for (const core::TextHit &hit : hits)
        starts.append(hit.start);
    return starts;
}

// Hits per page, found by laying the pages out and searching each: what the window does.
QList<QList<qsizetype>> PerPage(const core::BookPages &pages, const core::SearchQuery &query)
{
    QList<QList<qsizetype>> found;
    for (int page = 0; page < pages.PageCount(); ++page)
        found.append(Starts(core::FindInText(pages.Page(page), query)));
    return found;
}

QList<QList<qsizetype>> PerPage(const QList<core::PageHits> &hits, int pageCount)
{
    QList<QList<qsizetype>> found(pageCount);
    for (const core::PageHits &page : hits)
        found[page.page] = Starts(page.hits);
    return found;
}

} // namespace

class BookSearchTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void findBytes_findsWhatMemmemFinds();
    void findInText_hitsOnCharacterBoundaries_data();
    void findInText_hitsOnCharacterBoundaries();
    void queryError_saysWhyInPlace();
    void searchBook_findsEveryPage_data();
    void searchBook_findsEveryPage();
    void searchBook_manyHitsAcrossBlocks();
    void searchBook_textEndsAtAZeroByte();
    void searchBook_lineLongerThanABlockCountsEveryHitOnce_data();
    void searchBook_lineLongerThanABlockCountsEveryHitOnce();
    void findInText_costlyExpressionIsTooComplexNeverAMiss_data();
    void findInText_costlyExpressionIsTooComplexNeverAMiss();
    void searchBook_costlyExpressionIsTooComplex();
    void contextsOf_stayOnTheHitsLine_data();
    void contextsOf_stayOnTheHitsLine();
    void contextsOf_manyHitsOnOneLongLine();
};

void BookSearchTest::findBytes_findsWhatMemmemFinds()
{
    // The search looks at 16 or 32 places at a time and checks the needle's first and last
    // bytes there: a text of three letters makes those bytes stand everywhere, and every start
    // and end around the widths of a look catches a place missed or found past the end.
    QByteArray text;
    quint32 seed = 7;
    for (int i = 0; i < 300; ++i) {
        seed = seed * 1103515245 + 12345;
        text += "abc"[(seed >> 16) % 3];
    }
    for (const QByteArray &needle : {QByteArray("a"), QByteArray("ab"), QByteArray("cab"), QByteArray("abca"),
                                     QByteArray("bcabc"), QByteArray("ccc"), QByteArray("abcabcabcabc")}) {
        for (int from = 0; from < 70; ++from) {
            for (const int size : {0, 1, 15, 16, 17, 31, 32, 33, 48, 64, 65, 230}) {
                const char *begin = text.constData() + from;
                const char *end = begin + size;
                const void *expected = memmem(begin, size_t(size), needle.constData(), size_t(needle.size()));
                QCOMPARE(static_cast<const void *>(core::FindBytes(begin, end, needle)), expected);
            }
        }
    }
}

void BookSearchTest::findInText_hitsOnCharacterBoundaries_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<bool>("ignoreCase");
    QTest::addColumn<QList<qsizetype>>("starts");

    // 第 is B5 DA and 谷 is B9 C8: in "…B5 [DA B9] C8" the middle pair spells 诠 (DA B9)
    // across two characters.
    QTest::newRow("a word") << G("天下大势，天下") << G("天下") << false << false << QList<qsizetype>{0, 10};
    QTest::newRow("trail byte + lead byte spell the word") << G("第谷") << QByteArray("\xDA\xB9") << false << false
                                                           << QList<qsizetype>{};
    QTest::newRow("the same bytes on a boundary") << G("第谷诠") << QByteArray("\xDA\xB9") << false << false
                                                  << QList<qsizetype>{4};
    QTest::newRow("ASCII inside a trail byte") << QByteArray("\x81" "A A") << QByteArray("A") << false << false
                                               << QList<qsizetype>{3};
    QTest::newRow("not overlapping, left to right") << QByteArray("aaaaa") << QByteArray("aa") << false << false
                                                    << QList<qsizetype>{0, 2};
    QTest::newRow("Latin letters in either case") << G("Qt与qt与QT") << QByteArray("qt") << false << true
                                                  << QList<qsizetype>{0, 4, 8};
    QTest::newRow("case kept by default") << G("Qt与qt") << QByteArray("qt") << false << false << QList<qsizetype>{4};
    QTest::newRow("regular expression") << G("第一章 甲\n第二十章 乙\n") << G("第.+?章") << true << false
                                        << QList<qsizetype>{0, 10};
    QTest::newRow("regex text is literal in plain mode") << G("a.c abc") << QByteArray("a.c") << false << true
                                                         << QList<qsizetype>{0};
    QTest::newRow("empty matches are no hits") << QByteArray("abc") << QByteArray("x*") << true << false
                                               << QList<qsizetype>{};
    QTest::newRow("invalid expression") << QByteArray("abc") << QByteArray("(") << true << false << QList<qsizetype>{};
    QTest::newRow("empty query") << QByteArray("abc") << QByteArray() << false << false << QList<qsizetype>{};
    // A byte that forms no character is one U+FFFD when decoded, but U+FFFD is four bytes in
    // GB18030: offsets taken by encoding the decoded text again land three bytes too far for
    // each such byte before a hit (and past the text's end for a hit on the byte itself).
    QTest::newRow("expression after a bad byte") << (QByteArray("\xFF") + G("甲乙")) << G("乙") << true << false
                                                 << QList<qsizetype>{3};
    QTest::newRow("expression on a bad byte") << QByteArray("\xFF") << QByteArray("\xFF+") << true << true
                                              << QList<qsizetype>{0};
}

void BookSearchTest::findInText_hitsOnCharacterBoundaries()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, query);
    QFETCH(bool, regex);
    QFETCH(bool, ignoreCase);
    QFETCH(QList<qsizetype>, starts);
    const QList<core::TextHit> hits = core::FindInText(text, {query, regex, ignoreCase});
    QCOMPARE(Starts(hits), starts);
    for (const core::TextHit &hit : hits)
        QVERIFY(hit.length > 0 && hit.start + hit.length <= text.size());
}

void BookSearchTest::queryError_saysWhyInPlace()
{
    QVERIFY(!core::QueryError({"(", true, false}).isEmpty());
    QVERIFY(core::QueryError({"(", false, false}).isEmpty());
    QVERIFY(core::QueryError({G("第.+章"), true, false}).isEmpty());
}

void BookSearchTest::searchBook_findsEveryPage_data()
{
    QTest::addColumn<QByteArray>("encoding");
    QTest::newRow("GBK, read from the book") << QByteArray("GBK");
    QTest::newRow("UTF-8, read from the cache") << QByteArray("UTF-8");
}

void BookSearchTest::searchBook_findsEveryPage()
{
    QFETCH(QByteArray, encoding);
    // The word in the front matter, in chapter 1 and in the last chapter's last line without a
    // line break; "尾第" runs from chapter 2 into chapter 3, whose heading starts mid-line.
    const QByteArray gbk = G("简介：风起\r\n第1章 甲\r\n风起云涌\r\n第2章 乙\r\n末尾第3章 丙\r\n第4章 丁\r\n又是风起");
    DataFolder data;
    const QString book = data.Book(u"书.txt"_qs, encoding == "GBK" ? gbk : core::FromGbk(gbk).toUtf8());
    QList<QByteArray> titles;
    const core::SplitResult split = SplitInto(book, data.Root(), titles);
    QCOMPARE(split.chapterCount, 4);
    const core::SearchQuery query{G("风起"), false, false};
    const QList<core::PageHits> hits = SearchAsTheWindow(book, data.Root(), split, query);
    QCOMPARE(hits.size(), 3);
    QCOMPARE(hits[0].page, 0);
    QCOMPARE(hits[1].page, 1);
    QCOMPARE(hits[2].page, 4);
    const core::BookPages pages = core::LayOutPages(book, core::PageLayout::Of(split));
    QCOMPARE(pages.PageCount(), 5);
    QCOMPARE(pages.Page(0).toByteArray(), G("简介：风起\r\n"));
    QCOMPARE(PerPage(hits, 5), PerPage(pages, query));
    // A hit's place is the place in the page's cache file, which the window shows.
    QCOMPARE(QByteArrayView(ReadFile(split.bookDir + split.chapterFiles[3])).sliced(hits[2].hits[0].start, 4),
             G("风起"));
    // A word across a chapter's start is in neither chapter.
    QCOMPARE(core::FindInText(gbk, {G("尾第"), false, false}).size(), 1);
    QVERIFY(SearchAsTheWindow(book, data.Root(), split, {G("尾第"), false, false}).isEmpty());
}

void BookSearchTest::searchBook_textEndsAtAZeroByte()
{
    // The text ends at the book's first zero byte, as the split ends it: the word after it is
    // no hit, though its bytes are in the file.
    const QByteArray gbk = G("第1章 甲\n风起\n第2章 乙\n风起") + QByteArray("\0", 1) + G("风起\n风起\n");
    DataFolder data;
    const QString book = data.Book(u"书.txt"_qs, gbk);
    const core::SplitResult split = core::SplitBook(book, data.Root());
    QCOMPARE(split.chapterCount, 2);
    const QList<core::PageHits> hits = SearchAsTheWindow(book, data.Root(), split, {G("风起"), false, false});
    QCOMPARE(hits.size(), 2);
    QCOMPARE(hits[0].hits.size(), 1);
    QCOMPARE(hits[1].hits.size(), 1);
}

void BookSearchTest::searchBook_manyHitsAcrossBlocks()
{
    // 100,000 hits in a book of about 2.6 MB, so that hits fall on both sides of the edges of
    // the blocks the book is read in; the search must find what the decoded pages hold.
    QByteArray text;
    for (int k = 1; k <= 50; ++k) {
        text += G("第") + QByteArray::number(k) + G("章 题\r\n");
        for (int line = 0; line < 1000; ++line)
            text += G("他说：好，我说：好。") + QByteArray(line % 7, 'x') + "\r\n";
    }
    DataFolder data;
    const QString book = data.Book(u"书.txt"_qs, text);
    QList<QByteArray> titles;
    const core::SplitResult split = SplitInto(book, data.Root(), titles);
    const core::SearchQuery query{G("说：好"), false, false};
    const QList<core::PageHits> hits = SearchAsTheWindow(book, data.Root(), split, query);
    qsizetype total = 0;
    for (const core::PageHits &page : hits)
        total += page.hits.size();
    QCOMPARE(total, 100000);
    QCOMPARE(PerPage(hits, 50), PerPage(core::LayOutPages(book, core::PageLayout::Of(split)), query));
}

void BookSearchTest::searchBook_lineLongerThanABlockCountsEveryHitOnce_data()
{
    QTest::addColumn<QByteArray>("lead");
    QTest::addColumn<QByteArray>("lineEnd");
    // The book is read in blocks of 1 MB. A line of 1.5 million 。 (3 MB) holds no line feed,
    // so blocks end at arbitrary bytes: with an odd number of ASCII bytes in front, a search
    // that started on a block's edge would start inside a character and lose every hit after
    // it. The CR-only book has its line breaks only at its chapters' ends.
    QTest::newRow("even start") << QByteArray() << QByteArray("\n");
    QTest::newRow("odd start") << QByteArray("x") << QByteArray("\n");
    QTest::newRow("odd start, CR-only line ends") << QByteArray("x") << QByteArray("\r");
}

void BookSearchTest::searchBook_lineLongerThanABlockCountsEveryHitOnce()
{
    QFETCH(QByteArray, lead);
    QFETCH(QByteArray, lineEnd);
    constexpr qsizetype Stops = 1'500'000;
    const QByteArray text = G("第1章 题") + lineEnd + lead + G("。").repeated(Stops) + lineEnd + G("第2章 题") + lineEnd
                            + G("正文。") + lineEnd;
    DataFolder data;
    const QString book = data.Book(u"书.txt"_qs, text);
    QList<QByteArray> titles;
    const core::SplitResult split = SplitInto(book, data.Root(), titles);
    QCOMPARE(split.chapterCount, 2);
    const QList<core::PageHits> hits = SearchAsTheWindow(book, data.Root(), split, {G("。"), false, false});
    QCOMPARE(hits.size(), 2);
    QCOMPARE(hits[0].hits.size(), Stops);
    QCOMPARE(hits[1].hits.size(), 1);
    // Every hit once, in order, on a character boundary.
    for (qsizetype k = 1; k < hits[0].hits.size(); ++k)
        QCOMPARE(hits[0].hits[k].start, hits[0].hits[k - 1].start + 2);
    // A needle of two characters across the pieces' edges: one hit per pair, none doubled.
    const QList<core::PageHits> pairs = SearchAsTheWindow(book, data.Root(), split, {G("。。"), false, false});
    QCOMPARE(pairs.size(), 1);
    QCOMPARE(pairs[0].hits.size(), Stops / 2);
}

void BookSearchTest::findInText_costlyExpressionIsTooComplexNeverAMiss_data()
{
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<int>("answer");
    // Ten lines that start with 第 and end in Chinese: the first branch backtracks without end
    // on each (nested repeats, no Latin letter to end on), the second matches every line. An
    // engine that takes its limit for a miss answers 0.
    QTest::newRow("limit, then 第") << QByteArray("(?:(.+)+[a-z]$|第)") << 10;
    QTest::newRow("nested repeat") << QByteArray("^(.+)+[a-z]$") << 0;
    QTest::newRow("plausible heading rule") << G("^(\\s*\\S+)*章 |^楔子") << 0;
}

void BookSearchTest::findInText_costlyExpressionIsTooComplexNeverAMiss()
{
    QFETCH(QByteArray, pattern);
    QFETCH(int, answer);
    QByteArray text;
    for (int k = 1; k <= 10; ++k)
        text += G("第") + QByteArray::number(k) + G("回 话说天下大势分久必合合久必分周末七国分争并入于秦及秦灭之后楚汉分争又并入于汉\n");
    core::RegexOutcome outcome;
    const QList<core::TextHit> hits = core::FindInText(text, {pattern, true, true}, &outcome);
    QVERIFY2(outcome.status == core::RegexStatus::TooComplex || (outcome.IsOk() && hits.size() == answer),
             qPrintable(QString::number(hits.size())));
    if (!outcome.IsOk()) {
        QVERIFY(hits.isEmpty());
        QCOMPARE(outcome.reason, u"表达式太复杂"_qs);
    }
}

void BookSearchTest::searchBook_costlyExpressionIsTooComplex()
{
    // The same trap over a split book: the book's answer is unknown, and says so.
    DataFolder data;
    BookShape shape;
    shape.chapters = 10;
    shape.bodyFill = G("话说天下大势分久必合合久必分周末七国分争并入于秦及秦灭之后楚汉分争");
    const QString book = data.Book(u"书.txt"_qs, MadeBook(shape));
    QList<QByteArray> titles;
    const core::SplitResult split = SplitInto(book, data.Root(), titles);
    core::RegexOutcome outcome;
    SearchAsTheWindow(book, data.Root(), split, {"(?:(.+)+[a-z]$|" + G("第") + ")", true, false}, {}, &outcome);
    // The pages searched before the budget ran out may have given hits; the count is unknown
    // all the same, and says so.
    QCOMPARE(outcome.status, core::RegexStatus::TooComplex);
}

void BookSearchTest::contextsOf_stayOnTheHitsLine_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    // The context is the hit's own line: a CR on its own ends a line as a LF does (books with
    // CR-only line ends), so the line before must not show up in front of the hit.
    QTest::newRow("LF") << G("上一行\n他说风起了\n下一行") << G("他说") << G("了");
    QTest::newRow("CR LF") << G("上一行\r\n他说风起了\r\n下一行") << G("他说") << G("了");
    QTest::newRow("CR only") << G("上一行\r他说风起了\r下一行") << G("他说") << G("了");
}

void BookSearchTest::contextsOf_stayOnTheHitsLine()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    const QList<core::TextHit> hits = core::FindInText(text, {G("风起"), false, false});
    QCOMPARE(hits.size(), 1);
    const core::HitContext context = core::ContextOf(text, hits[0]);
    QCOMPARE(context.before, before);
    QCOMPARE(context.hit, G("风起"));
    QCOMPARE(context.after, after);
}

void BookSearchTest::contextsOf_manyHitsOnOneLongLine()
{
    // Many hits on one line, an odd ASCII byte in front so that a context cut at a byte count
    // would land inside a character: each context is the bytes around its hit, cut at character
    // boundaries, exactly what one hit asked alone gets.
    const QByteArray line = "x" + G("甲乙丙丁。").repeated(2000);
    const QByteArray text = G("前一行\r") + line + G("\r后一行");
    const QList<core::TextHit> hits = core::FindInText(text, {G("。"), false, false});
    QCOMPARE(hits.size(), 2000);
    const QList<core::HitContext> contexts = core::ContextsOf(text, hits, 9);
    QCOMPARE(contexts.size(), hits.size());
    QCOMPARE(contexts[0].before, "x" + G("甲乙丙丁"));
    for (qsizetype k = 1; k < hits.size(); ++k) {
        QCOMPARE(contexts[k].before, G("甲乙丙丁"));
        QCOMPARE(contexts[k].hit, G("。"));
        const core::HitContext alone = core::ContextOf(text, hits[k], 9);
        QCOMPARE(contexts[k].before, alone.before);
        QCOMPARE(contexts[k].after, alone.after);
    }
    QCOMPARE(contexts.back().after, QByteArray());
}

QTEST_GUILESS_MAIN(BookSearchTest)
#include "booksearch_test.moc"
