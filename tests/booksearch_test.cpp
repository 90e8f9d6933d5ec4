#include "core/booksearch.h"
#include "core/booksplitter.h"
#include "testsupport.h"

#include <QTest>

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
    void findInText_hitsOnCharacterBoundaries_data();
    void findInText_hitsOnCharacterBoundaries();
    void queryError_saysWhyInPlace();
    void searchBook_findsEveryPage_data();
    void searchBook_findsEveryPage();
    void searchBook_manyHitsAcrossPieces();
};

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
        QVERIFY(hit.length > 0);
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
    QTest::newRow("GBK, read in pieces") << QByteArray("GBK");
    QTest::newRow("UTF-8, decoded whole") << QByteArray("UTF-8");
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
    const core::SplitResult split = core::SplitBook(book, data.Root(), titles);
    QCOMPARE(split.chapterCount, 4);
    const core::SearchQuery query{G("风起"), false, false};
    const QList<core::PageHits> hits = core::SearchBook(book, split, query);
    QCOMPARE(hits.size(), 3);
    QCOMPARE(hits[0].page, 0);
    QCOMPARE(hits[1].page, 1);
    QCOMPARE(hits[2].page, 4);
    const core::BookPages pages = core::LayOutPages(book, split);
    QCOMPARE(pages.PageCount(), 5);
    QCOMPARE(pages.Page(0).toByteArray(), G("简介：风起\r\n"));
    QCOMPARE(PerPage(hits, 5), PerPage(pages, query));
    // A hit's place is the place in the page's cache file, which the window shows.
    QCOMPARE(QByteArrayView(ReadFile(split.bookDir + split.chapterFiles[3])).sliced(hits[2].hits[0].start, 4),
             G("风起"));
    // A word across a chapter's start is in neither chapter.
    QCOMPARE(core::FindInText(gbk, {G("尾第"), false, false}).size(), 1);
    QVERIFY(core::SearchBook(book, split, {G("尾第"), false, false}).isEmpty());
}

void BookSearchTest::searchBook_manyHitsAcrossPieces()
{
    // 100,000 hits in a book of about 2.6 MB, so that hits fall on both sides of the pieces'
    // edges; the pieces must find what the decoded pages find.
    QByteArray text;
    for (int k = 1; k <= 50; ++k) {
        text += G("第") + QByteArray::number(k) + G("章 题\r\n");
        for (int line = 0; line < 1000; ++line)
            text += G("他说：好，我说：好。") + QByteArray(line % 7, 'x') + "\r\n";
    }
    DataFolder data;
    const QString book = data.Book(u"书.txt"_qs, text);
    QList<QByteArray> titles;
    const core::SplitResult split = core::SplitBook(book, data.Root(), titles);
    const core::SearchQuery query{G("说：好"), false, false};
    const QList<core::PageHits> hits = core::SearchBook(book, split, query);
    qsizetype total = 0;
    for (const core::PageHits &page : hits)
        total += page.hits.size();
    QCOMPARE(total, 100000);
    QCOMPARE(PerPage(hits, 50), PerPage(core::LayOutPages(book, split), query));
}

QTEST_GUILESS_MAIN(BookSearchTest)
#include "booksearch_test.moc"
