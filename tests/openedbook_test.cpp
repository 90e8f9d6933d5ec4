#include "testsupport.h"

#include "reader/openedbook.h"

#include <QTest>

using namespace testsupport;

// The open book gives a page's text the same whichever way it is read: from its cache file
// (showing it), or straight through the book (a search), which only some books allow.
class OpenedBookTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pageStream_givesEveryPageAsItsCacheFile_data();
    void pageStream_givesEveryPageAsItsCacheFile();
    void textOffset_placeComesBackAsItWas();
    void cacheNotWritten_pagesFromTheBookInTheChosenEncoding();
};

void OpenedBookTest::pageStream_givesEveryPageAsItsCacheFile_data()
{
    QTest::addColumn<QByteArray>("book");
    const QByteArray chapters = G("第1章 甲\n他说\n第2章 乙\n她说\n第3章 丙\n完");
    QTest::newRow("GBK, front matter a page") << G("序言\n") + chapters;
    QTest::newRow("GBK, no front matter") << chapters;
    // Blanks before the first heading stand in no page: the book is longer than its pages.
    QTest::newRow("GBK, blanks before the first heading") << QByteArray("\n\n  \n") + chapters;
    // Volume lines alone before chapter 1: a front matter that is no page.
    QTest::newRow("GBK, volume line alone in front") << G("第一卷 风\n") + chapters;
    QTest::newRow("text ended by a zero byte") << chapters + QByteArray("\0", 1) + G("第4章 丁\n");
    QTest::newRow("UTF-8") << core::FromGbk(G("序言\n") + chapters).toUtf8();
}

void OpenedBookTest::pageStream_givesEveryPageAsItsCacheFile()
{
    QFETCH(QByteArray, book);
    DataFolder data;
    const QString path = data.Book(u"书.txt"_qs, book);
    const reader::OpenedBook opened(path, data.Root(), core::SplitBook(path, data.Root()));
    QVERIFY(opened.PageCount() >= 3);
    const reader::SearchWorker::PageReader stream = opened.PageStream();
    const reader::SearchWorker::PageReader files = opened.PageReader();
    for (int page = 0; page < opened.PageCount(); ++page)
        QCOMPARE(stream(page), files(page));
}

void OpenedBookTest::textOffset_placeComesBackAsItWas()
{
    // A front matter that is no page still counts in the text, so that a place keeps its spot
    // when another split makes it a page.
    DataFolder data;
    const QByteArray volume = G("第一卷 风\n");
    const QString path = data.Book(u"书.txt"_qs, volume + G("第1章 甲\n他说\n第2章 乙\n她说\n"));
    const reader::OpenedBook opened(path, data.Root(), core::SplitBook(path, data.Root()));
    QVERIFY(!opened.HasFrontMatter());
    QCOMPARE(opened.TextOffsetOf(0, 0), volume.size());
    QCOMPARE(opened.TextOffsetOf(1, 3), opened.PageSize(0) + volume.size() + 3);
    QCOMPARE(opened.PlaceAtTextOffset(opened.TextOffsetOf(1, 3)), std::make_pair(1, qsizetype(3)));
    // A place in the front matter that is no page is the top of chapter 1; past the end, the
    // last page's end.
    QCOMPARE(opened.PlaceAtTextOffset(2), std::make_pair(0, qsizetype(0)));
    QCOMPARE(opened.PlaceAtTextOffset(1 << 20), std::make_pair(1, qsizetype(opened.PageSize(1))));
}

void OpenedBookTest::cacheNotWritten_pagesFromTheBookInTheChosenEncoding()
{
    // A book whose cache could not be written whole is read from the book itself, in the
    // encoding the reader chose, as the split read it. The book is GBK; the reader chose
    // UTF-16LE, which gives other text for the same bytes.
    DataFolder data;
    const QString path = data.Book(u"书.txt"_qs, G("第1章 甲\n他说\n第2章 乙\n她说\n"));
    core::SplitResult split = core::SplitBook(path, data.Root(), {.chosenEncoding = u"UTF-16LE"_qs});
    QCOMPARE(split.outcome, core::SplitOutcome::Done);
    const QByteArray asCached = ReadFile(split.bookDir + split.frontMatterFile);
    QVERIFY(!asCached.startsWith(G("第1章")));
    split.outcome = core::SplitOutcome::NotWritten;
    reader::OpenedBook opened(path, data.Root(), split);
    QVERIFY(!opened.CacheComplete());
    QCOMPARE(opened.StoredPageText(0), asCached);
    QCOMPARE(opened.PageReader()(0), asCached);
}

QTEST_GUILESS_MAIN(OpenedBookTest)
#include "openedbook_test.moc"
