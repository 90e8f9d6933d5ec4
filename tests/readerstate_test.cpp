#include "core/codepage.h"
#include "core/inifile.h"
#include "core/paths.h"
#include "core/tableofcontents.h"
#include "fakeviews.h"
#include "reader/readerstate.h"
#include "testsupport.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace testsupport;
using Answer = reader::ReaderView::Answer;

class ReaderStateTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void openBook_showsFirstPageWithoutRecord_data();
    void openBook_showsFirstPageWithoutRecord();
    void arrows_pageAndStopAtBothEnds();
    void volumes_groupTheListAndOpenTheirChapter();
    void volumes_frontMatterOfVolumeLinesAloneIsNoPage_data();
    void volumes_lineMovesToItsChapterWhateverTheLineEnds_data();
    void volumes_lineMovesToItsChapterWhateverTheLineEnds();
    void volumes_frontMatterOfVolumeLinesAloneIsNoPage();
    void cleaning_perBookUnlessForEveryBook();
    void openBook_showsSavedChapterAtItsLine();
    void openBook_savedChapterBeyondTheEndShowsFirstPage();
    void openBook_refusesWhatIsNoBook_data();
    void openBook_refusesWhatIsNoBook();
    void openBook_noHeadingsIsOnePageAndSaysSo();
    void openBook_almostUtf8BookIsReadAsUtf8AndSaysSo();
    void openBook_zeroByteEndsTheTextAndSaysSo_data();
    void openBook_zeroByteEndsTheTextAndSaysSo();
    void showChapter_zeroByteEndsTextAndMissingFileIsWrittenAgain();
    void jumpToRow_withAndWithoutSelection();
    void readOn_crossesChapterEnds();
    void confirmClose_answers_data();
    void confirmClose_answers();
    void confirmClose_failedWriteKeepsWindowOpen();
    void openBook_leavingABookAsksForItsRecord_data();
    void openBook_leavingABookAsksForItsRecord();
    void reopenLastBook_opensAtSavedPlace();
    void reopenLastBook_missingBookIsNamed();
    void openBook_stoppedSplitKeepsPreviousBook();
    void openBook_firstReadingShowsTheBookStartWhileSplitting();
    void openBook_refusesReentryDuringSplit();
    void recentBooks_newestFirstAndMissingOnesOffered();
    void search_hitsInOrderAndNextFromThePlaceShown();
    void longPage_shownInAWindowThatMovesWithTheReader();
    void longPage_placesAndHitsShowInAWindowAroundThem();
    void longPage_endOfALineLongerThanTheWindowShowsItsLastPart_data();
    void longPage_endOfALineLongerThanTheWindowShowsItsLastPart();
    void reflow_joinsShownLinesAndKeepsThePlace();
    void script_shownConvertedAndSearchedAsTyped();
    void search_joinedLinesFindTheWordCutByABreakWhole();
    void hideRepeated_foundOnceAndKeptWithTheCache();
    void applyHeadingRule_ruleTheIndexWouldCutIsRefused();
    void applyHeadingRule_unusableRuleLeavesTheBookAsItWas_data();
    void applyHeadingRule_unusableRuleLeavesTheBookAsItWas();
    void openBook_unusableStoredRuleSplitsByDefaultsAndSaysSo();
    void progress_figuresFromTheBooksSizes_data();
    void progress_figuresFromTheBooksSizes();
    void chapterNumbers_firstRowOfARepeatedNumber();
    void keepPlace_nextStartIsBackWithoutTheQuestion();
    void keepPlace_placeFollowsItsTextThroughChanges_data();
    void keepPlace_placeFollowsItsTextThroughChanges();
    void keepPlace_samePlaceNumbersInANewSplitAreAnchoredAnew();
    void keepPlace_placeOutlastsABookCutShortUntilItComesBack_data();
    void keepPlace_placeOutlastsABookCutShortUntilItComesBack();
    void keepPlace_unmovedPlaceIsNotWrittenAgain();
    void keepPlace_brokenValueFallsBackToTheRecord_data();
    void keepPlace_brokenValueFallsBackToTheRecord();
    void confirmClose_declinedPlaceIsOfferedOnce_data();
    void confirmClose_declinedPlaceIsOfferedOnce();
    void confirmClose_recordFollowsItsTextThroughAChange_data();
    void confirmClose_recordFollowsItsTextThroughAChange();
    void confirmClose_dontAskAgainIsRememberedAndUndone_data();
    void confirmClose_dontAskAgainIsRememberedAndUndone();
    void reopenLastBook_declinedOtherBookIsOfferedBeforeTheRecord_data();
    void reopenLastBook_declinedOtherBookIsOfferedBeforeTheRecord();
    void search_costlyExpressionEndsTooComplexAndANewOneStartsAtOnce();

    void applyHeadingRule_placeFollowsTheTextIntoItsNewChapter();
    void openBook_changedCacheFileIsMadeWholeWhenRead_data();
    void openBook_changedCacheFileIsMadeWholeWhenRead();
    void search_changedCacheFileSearchedAsTheBooksText_data();
    void search_changedCacheFileSearchedAsTheBooksText();
    void search_volumeLineFoundWhereItIsShown();
    void search_changedCacheFileOfABookWithoutFrontMatterPage();
    void search_firstVolumeLineFoundAtTheTopOfChapter1();

private:
    QString MakeBook(const QString &name, int chapters, const QByteArray &front = {});
    QStringList DataRootEntries() const;

    std::unique_ptr<DataFolder> m_data;
    FakeReaderView m_view;
};

void ReaderStateTest::init()
{
    m_data = std::make_unique<DataFolder>();
    m_view = FakeReaderView();
}

// Starts the search and runs it to its end, as the panel's timer does; false when it did not
// start.
static bool SearchToTheEnd(reader::ReaderState &state, const core::SearchQuery &query)
{
    if (!state.StartSearch(query))
        return false;
    while (state.SearchRunning())
        state.ContinueSearch(10);
    return true;
}

// Chapter k has k lines of text.
QString ReaderStateTest::MakeBook(const QString &name, int chapters, const QByteArray &front)
{
    return m_data->Book(name, MadeBook({.chapters = chapters, .front = front, .growing = true}));
}

QStringList ReaderStateTest::DataRootEntries() const
{
    return QDir(m_data->Root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

void ReaderStateTest::openBook_showsFirstPageWithoutRecord_data()
{
    QTest::addColumn<QByteArray>("front");
    QTest::addColumn<QByteArray>("caption");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("chapter 1 first") << QByteArray() << G("长夜[第1章 题1]") << G("第1章 题1\r\n正文1.1\r\n");
    QTest::newRow("front matter first") << G("内容简介\r\n") << G("长夜[卷首]") << G("内容简介\r\n");
}

void ReaderStateTest::openBook_showsFirstPageWithoutRecord()
{
    QFETCH(QByteArray, front);
    QFETCH(QByteArray, caption);
    QFETCH(QByteArray, text);
    reader::ReaderState state(m_view, m_data->Root(), m_data->Settings());
    m_view.path = MakeBook(u"长夜.txt"_qs, 3, front);
    state.OpenBook();
    QCOMPARE(state.ChapterCount(), 3);
    QCOMPARE(state.BookName(), G("长夜"));
    QCOMPARE(m_view.rows.size(), front.isEmpty() ? 3 : 4);
    QCOMPARE(m_view.rows.last(), (QList<QByteArray>{"3", G("第3章 题3")}));
    if (!front.isEmpty())
        QCOMPARE(m_view.rows.first(), (QList<QByteArray>{QByteArray(), G("卷首")}));
    QCOMPARE(m_view.caption, caption);
    QCOMPARE(m_view.chapterText, text);
    QCOMPARE(m_view.selected, 0);
    QVERIFY(m_view.messages.isEmpty());
    // From the front matter, the next page is chapter 1 in the row after it.
    state.NextChapter();
    QCOMPARE(state.CurrentChapter(), front.isEmpty() ? 2 : 1);
}

void ReaderStateTest::openBook_changedCacheFileIsMadeWholeWhenRead_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("chapter removed") << u"remove"_qs;
    QTest::newRow("chapter cut") << u"cut"_qs;
    QTest::newRow("chapter grown") << u"grow"_qs;
    QTest::newRow("front matter cut") << u"front"_qs;
    QTest::newRow("sizes record removed") << u"record"_qs;
    QTest::newRow("sizes record of another split") << u"other record"_qs;
}

// A book opens on the sizes its split recorded, without a look at each cache file; a file
// changed since is found when it is read, and the page still shows the book's own text.
// "other record" keeps the record's length but not its sizes, so only the index's hash of the
// sizes can tell it is not this split's.
void ReaderStateTest::openBook_changedCacheFileIsMadeWholeWhenRead()
{
    QFETCH(QString, damage);
    const QString book = MakeBook(u"长夜.txt"_qs, 3, G("内容简介\r\n"));
    const QByteArray second = G("第2章 题2\r\n正文2.1\r\n正文2.2\r\n");
    QString chapterFile;
    QString bookDir;
    {
        FakeReaderView view;
        reader::ReaderState state(view, m_data->Root(), m_data->Settings());
        view.path = book;
        state.OpenBook();
        bookDir = state.BookDir();
        chapterFile = bookDir + u"第2章 题2.txt"_qs;
    }
    QCOMPARE(ReadFile(chapterFile), second);
    const QString record = bookDir + u".sizes"_qs;
    QVERIFY(QFileInfo::exists(record));
    if (damage == u"remove"_qs)
        QVERIFY(QFile::remove(chapterFile));
    else if (damage == u"cut"_qs)
        WriteFile(chapterFile, second.left(5));
    else if (damage == u"grow"_qs)
        WriteFile(chapterFile, second + "xx");
    else if (damage == u"front"_qs)
        WriteFile(bookDir + u"卷首.txt"_qs, "x");
    else if (damage == u"record"_qs)
        QVERIFY(QFile::remove(record));
    else
        WriteFile(record, ReadFile(record).replace(9, 8, QByteArray(8, '\x01')));
    if (damage == u"record"_qs || damage == u"other record"_qs)
        QVERIFY(QFile::remove(chapterFile));

    reader::ReaderState state(m_view, m_data->Root(), m_data->Settings());
    m_view.path = book;
    state.OpenBook();
    QCOMPARE(state.ChapterCount(), 3);
    // The front matter is the first page: a cut one is made whole as the book opens.
    QCOMPARE(m_view.chapterText, G("内容简介\r\n"));
    state.ShowChapter(2);
    QCOMPARE(m_view.chapterText, second);
    QCOMPARE(ReadFile(chapterFile), second);
    QCOMPARE(ReadFile(bookDir + u"卷首.txt"_qs), G("内容简介\r\n"));
    QVERIFY(QFileInfo::exists(record));
    QVERIFY(m_view.messages.isEmpty());
}

void ReaderStateTest::search_changedCacheFileSearchedAsTheBooksText_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("chapter removed") << u"remove"_qs;
    QTest::newRow("chapter cut") << u"cut"_qs;
    QTest::newRow("chapter grown") << u"grow"_qs;
}

// The search reads the cache files on its own thread, on the sizes the split recorded; a
// chapter file changed after the book opened must still be searched as the book's text. The
// damage leaves out (or adds) hits of 正文 in chapter 2, so a search of the damaged bytes
// counts other than the book's 1 + 2 + 3.
void ReaderStateTest::search_changedCacheFileSearchedAsTheBooksText()
{
    QFETCH(QString, damage);
    reader::ReaderState state(m_view, m_data->Root(), m_data->Settings());
    m_view.path = MakeBook(u"长夜.txt"_qs, 3, G("内容简介\r\n"));
    state.OpenBook();
    const QString chapterFile = state.BookDir() + u"第2章 题2.txt"_qs;
    const QByteArray second = ReadFile(chapterFile);
    if (damage == u"remove"_qs)
        QVERIFY(QFile::remove(chapterFile));
    else if (damage == u"cut"_qs)
        WriteFile(chapterFile, second.left(5));
    else
        WriteFile(chapterFile, second + G("正文正文"));
    QVERIFY(SearchToTheEnd(state, {G("正文"), false, false}));
    QCOMPARE(state.Hits().size(), 6);
    QCOMPARE(state.Hits()[1].page, 2);
    state.ShowHit(2);
    QCOMPARE(m_view.chapterText, second);
    QCOMPARE(m_view.selection, G("正文"));
}

// A front matter of a volume line alone is no page, so the pages begin at chapter 1; when a
// chapter file changed after the open, the search reads the book's text instead, and its
// pages must begin at chapter 1 too. Chapter 1 holds 正文 once and chapter 2 twice: pages
// laid out with the front matter first would give chapter 2 the text of chapter 1.
void ReaderStateTest::search_changedCacheFileOfABookWithoutFrontMatterPage()
{
    reader::ReaderState state(m_view, m_data->Root(), m_data->Settings());
    m_view.path = m_data->Book(u"卷.txt"_qs, G("第一卷 风起\n第1章 甲\n正文\n第2章 乙\n正文正文\n"));
    state.OpenBook();
    QCOMPARE(state.PageCount(), 2);
    WriteFile(state.BookDir() + u"第2章 乙.txt"_qs, G("第2章 乙\n"));
    QVERIFY(SearchToTheEnd(state, {G("正文"), false, false}));
    QCOMPARE(state.Hits().size(), 3);
    QCOMPARE(state.Hits()[0].page, 0);
    QCOMPARE(state.Hits()[1].page, 1);
    QCOMPARE(state.Hits()[2].page, 1);
}

// The cache keeps a volume's line at the end of the chapter before it; the view shows it at
// the top of the chapter it opens. 风起 stands in the volume line and once in chapter 2's
// text, so a search of the cache files as they are puts one hit in chapter 1, where it is not
// shown, and none in the volume line chapter 2 shows.
void ReaderStateTest::search_volumeLineFoundWhereItIsShown()
{
    reader::ReaderState state(m_view, m_data->Root(), m_data->Settings());
    m_view.path = m_data->Book(u"卷.txt"_qs, G("第1章 甲\n一\n第二卷 风起\n第2章 乙\n又风起\n第3章 丙\n三\n"));
    state.OpenBook();
    QVERIFY(SearchToTheEnd(state, {G("风起"), false, false}));
    QCOMPARE(state.Hits().size(), 2);
    QCOMPARE(state.Hits()[0].page, 1);
    QCOMPARE(state.Hits()[1].page, 1);
    // From the top of chapter 2, the next hit is the one in its volume line.
    state.ShowChapter(2);
    QCOMPARE(m_view.chapterText, G("第二卷 风起\n\n第2章 乙\n又风起\n"));
    state.NextHit();
    QCOMPARE(state.CurrentHit(), 0);
    QCOMPARE(m_view.selectionStart, m_view.chapterText.indexOf(G("风起")));
    QCOMPARE(m_view.selection, G("风起"));
    const core::HitContext context = state.HitContextOf(0);
    QCOMPARE(context.before + context.hit + context.after, G("第二卷 风起"));
    state.NextHit();
    QCOMPARE(m_view.selectionStart, m_view.chapterText.lastIndexOf(G("风起")));
    QCOMPARE(state.HitContextOf(1).before, G("又"));
}

// A book that opens with its first volume's line has no front matter page: the line stands
// in 卷首.txt, which is no page, and is shown at the top of chapter 1. The search has no page
// before chapter 1 to end in the line, and looked for it nowhere.
void ReaderStateTest::search_firstVolumeLineFoundAtTheTopOfChapter1()
{
    reader::ReaderState state(m_view, m_data->Root(), m_data->Settings());
    m_view.path = m_data->Book(u"卷.txt"_qs, G("第一卷 风起\n第1章 甲\n又风起\n第2章 乙\n二\n"));
    state.OpenBook();
    QCOMPARE(state.PageCount(), 2);
    QVERIFY(SearchToTheEnd(state, {G("风起"), false, false}));
    QCOMPARE(state.Hits().size(), 2);
    QCOMPARE(state.Hits()[0].page, 0);
    QCOMPARE(state.Hits()[1].page, 0);
    state.ShowChapter(1);
    QVERIFY(m_view.chapterText.startsWith(G("第一卷 风起")));
    state.ShowHit(0);
    QCOMPARE(m_view.selectionStart, m_view.chapterText.indexOf(G("风起")));
    QCOMPARE(m_view.selection, G("风起"));
}

void ReaderStateTest::cleaning_perBookUnlessForEveryBook()
{
    // Readers of other programs complain that a rule meant for one book changes every book:
    // a book's rule stays with it, and only a rule for every book reaches the other.
    const QByteArray text = G("第1章 甲\n他走了。本章未完，请翻页\n");
    const QString a = m_data->Book(u"甲书.txt"_qs, text);
    const QString b = m_data->Book(u"乙书.txt"_qs, text);
    reader::ReaderState state(m_view, m_data->Root(), m_data->Settings());
    m_view.path = a;
    state.OpenBook();
    QVERIFY(state.SetCleaningRules({{u"本章未完，请翻页"_qs, QByteArray()}}, {}));
    QCOMPARE(m_view.chapterText, G("第1章 甲\n他走了。\n"));
    QCOMPARE(state.CleanedOnPage().size(), 1);
    m_view.answer = reader::ReaderView::Answer::No;
    m_view.path = b;
    state.OpenBook();
    QCOMPARE(m_view.chapterText, text);
    QVERIFY(state.CleanedOnPage().isEmpty());
    // For every book: kept in Configure.ini, so B is cleaned too.
    QVERIFY(state.SetCleaningRules({}, {{u"他走了"_qs, G("他来了")}}));
    QCOMPARE(m_view.chapterText, G("第1章 甲\n他来了。本章未完，请翻页\n"));
    // Both kinds come back at the next open; the cache is never changed.
    reader::ReaderState again(m_view, m_data->Root(), m_data->Settings());
    m_view.path = a;
    again.OpenBook();
    QCOMPARE(m_view.chapterText, G("第1章 甲\n他来了。\n"));
    QCOMPARE(again.Options().BookCleaningRules().size(), 1);
    QCOMPARE(again.Options().EveryBookCleaningRules().size(), 1);
    QCOMPARE(ReadFile(m_data->Root() + S("甲书/第1章 甲.txt")), text);
}

void ReaderStateTest::volumes_groupTheListAndOpenTheirChapter()
{
    // The cache keeps each volume's line at the end of the page before (the heading pattern
    // splits at chapters alone); shown, it stands at the top of the chapter it opens, and
    // the list groups the chapters under it.
    reader::ReaderState state(m_view, m_data->Root(), m_data->Settings());
    m_view.path = m_data->Book(u"卷.txt"_qs, G("第一卷 风起\n\n第1章 甲\n一\n第二卷 风起2\n第2章 乙\n二\n"));
    state.OpenBook();
    // The front matter holds the first volume's line alone, so it is no row of its own.
    QCOMPARE(m_view.volumes, (QList<std::pair<int, QByteArray>>{{0, G("第一卷 风起")}, {1, G("第二卷 风起2")}}));
    state.ShowChapter(1);
    QCOMPARE(m_view.chapterText, G("第一卷 风起\n\n第1章 甲\n一\n"));
    state.NextChapter();
    QCOMPARE(m_view.chapterText, G("第二卷 风起2\n\n第2章 乙\n二\n"));
    QCOMPARE(state.CurrentChapter(), 2);
    // A volume line with text after it stays where it stands and is not shown twice.
    m_view.answer = reader::ReaderView::Answer::No;
    m_view.path = m_data->Book(u"卷2.txt"_qs, G("第1章 甲\n一\n第二卷 风起2\n卷首语。\n第2章 乙\n二\n"));
    state.OpenBook();
    QCOMPARE(m_view.volumes.size(), 1);
    state.ShowChapter(1);
    QCOMPARE(m_view.chapterText, G("第1章 甲\n一\n第二卷 风起2\n卷首语。\n"));
    state.NextChapter();
    QCOMPARE(m_view.chapterText, G("第2章 乙\n二\n"));
}

void ReaderStateTest::volumes_frontMatterOfVolumeLinesAloneIsNoPage_data()
{
    QTest::addColumn<QByteArray>("book");
    QTest::addColumn<QList<QList<QByteArray>>>("rows");
    QTest::addColumn<QByteArray>("first");   // the first page as shown
    QTest::addColumn<int>("volumeRow");
    const QList<QByteArray> one{"1", G("第1章 甲")};
    const QList<QByteArray> two{"2", G("第2章 乙")};
    const QList<QByteArray> front{QByteArray(), G("卷首")};
    // Once the volume line moves to the top of chapter 1, a front matter of it and blanks
    // alone would show an empty page: the book then has no front matter row.
    QTest::newRow("first line, LF") << G("第一卷 风起\n第1章 甲\n一\n第2章 乙\n二\n") << QList{one, two}
                                    << G("第一卷 风起\n\n第1章 甲\n一\n") << 0;
    QTest::newRow("blanks around, CR LF")
        << G("\r\n  \r\n第一卷 风起\r\n\r\n第1章 甲\r\n一\r\n第2章 乙\r\n二\r\n") << QList{one, two}
        << G("第一卷 风起\r\n\r\n第1章 甲\r\n一\r\n") << 0;
    QTest::newRow("CR only") << G("第一卷 风起\r\r第1章 甲\r一\r第2章 乙\r二\r") << QList{one, two}
                             << G("第一卷 风起\r\r第1章 甲\r一\r") << 0;
    // Text of the front matter's own keeps its page; the volume line still moves.
    QTest::newRow("text before the volume") << G("简介\n\n第一卷 风起\n第1章 甲\n一\n第2章 乙\n二\n")
                                            << QList{front, one, two} << G("简介\n\n") << 1;
}

void ReaderStateTest::volumes_frontMatterOfVolumeLinesAloneIsNoPage()
{
    QFETCH(QByteArray, book);
    QFETCH(QList<QList<QByteArray>>, rows);
    QFETCH(QByteArray, first);
    QFETCH(int, volumeRow);
    reader::ReaderState state(m_view, m_data->Root(), m_data->Settings());
    m_view.path = m_data->Book(u"卷.txt"_qs, book);
    state.OpenBook();
    QCOMPARE(m_view.rows, rows);
    QCOMPARE(m_view.volumes, (QList<std::pair<int, QByteArray>>{{volumeRow, G("第一卷 风起")}}));
    QCOMPARE(m_view.chapterText, first);
    state.PreviousChapter();
    QCOMPARE(m_view.chapterText, first);
    state.LastPage();
    state.PreviousChapter();
    QCOMPARE(state.CurrentPage(), volumeRow);
    QCOMPARE(state.CurrentChapter(), 1);
    QVERIFY(m_view.chapterText.startsWith(G("第一卷 风起")));
    // The cache keeps its bytes: the front matter's file still holds the volume line.
    QVERIFY(ReadFile(m_data->Root() + S("卷/卷首.txt")).contains(G("第一卷 风起")));
    // The record names chapter 2 and opens it again at the next start.
    state.ShowChapter(2);
    const QByteArray second = m_view.chapterText;
    m_view.answer = Answer::Yes;
    QVERIFY(state.ConfirmClose());
    reader::ReaderState again(m_view, m_data->Root(), m_data->Settings());
    again.ReopenLastBook();
    QCOMPARE(again.CurrentChapter(), 2);
    QCOMPARE(m_view.chapterText, second);
    QVERIFY(second.startsWith(G("第2章 乙")));
    // Split again by a rule that makes the volume line a chapter, the place stays in the text
    // of 第2章: the bytes of the front matter that was no page count before it.
    again.ShowChapter(2);
    again.ApplyHeadingRule(u"^第.+[卷章]"_qs);
    QCOMPARE(again.ChapterCount(), 3);
    QCOMPARE(again.CurrentChapter(), 3);
    QCOMPARE(m_view.chapterText, second);
}

void ReaderStateTest::volumes_lineMovesToItsChapterWhateverTheLineEnds_data()
{
    QTest::addColumn<QByteArray>("end");
    QTest::newRow("LF") << QByteArray("\n");
    QTest::newRow("CR LF") << QByteArray("\r\n");
    // A line ended by CR alone is a line too: the volume line is not the tail of the line "一".
    QTest::newRow("CR only") << QByteArray("\r");
}

void ReaderStateTest::volumes_lineMovesToItsChapterWhateverTheLineEnds()
{
    QFETCH(QByteArray, end);
    reader::ReaderState state(m_view, m_data->Root(), m_data->Settings());
    m_view.path = m_data->Book(u"卷.txt"_qs, G("第1章 甲") + end + G("一") + end + G("第二卷 风起2") + end + end
                                               + G("第2章 乙") + end + G("二") + end);
    state.OpenBook();
    QCOMPARE(m_view.volumes, (QList<std::pair<int, QByteArray>>{{1, G("第二卷 风起2")}}));
    QCOMPARE(m_view.chapterText, G("第1章 甲") + end + G("一") + end);
    state.NextChapter();
    QCOMPARE(m_view.chapterText, G("第二卷 风起2") + end + end + G("第2章 乙") + end + G("二") + end);
}

void ReaderStateTest::arrows_pageAndStopAtBothEnds()
{
    reader::ReaderState state(m_view, m_data->Root(), m_data->Settings());
    m_view.path = MakeBook(u"长夜.txt"_qs, 2);
    state.OpenBook();
    state.PreviousChapter();
    QCOMPARE(state.CurrentChapter(), 1);
    QCOMPARE(m_view.chapterText, G("第1章 题1\r\n正文1.1\r\n"));
    state.NextChapter();
    state.NextChapter();
    QCOMPARE(state.CurrentChapter(), 2);
    QCOMPARE(m_view.caption, G("长夜[第2章 题2]"));
    QCOMPARE(m_view.selected, 1);
    state.PreviousChapter();
    state.PreviousChapter();
    QCOMPARE(state.CurrentChapter(), 1);
    QCOMPARE(m_view.selected, 0);
}

void ReaderStateTest::openBook_showsSavedChapterAtItsLine()
{
    const QString book = MakeBook(u"长夜.txt"_qs, 12);
    const QByteArray chapter = ReadFile(book).mid(ReadFile(book).indexOf(G("第9章")));
    const qsizetype fourthLine = chapter.indexOf(G("正文9.3"));
    QVERIFY(core::WriteIniValues(m_data->Settings(), {{G("阅读记录"), G("长夜"), "9"},
                                              {G("阅读位置"), G("长夜"), QByteArray::number(fourthLine)}}));
    reader::ReaderState state(m_view, m_data->Root(), m_data->Settings());
    m_view.path = book;
    state.OpenBook();
    QCOMPARE(state.CurrentChapter(), 9);
    QCOMPARE(m_view.selected, 8);
    QCOMPARE(m_view.caption, G("长夜[第9章 题9]"));
    QCOMPARE(m_view.top, 3);
    QCOMPARE(m_view.TopLineOffset(), fourthLine);
}

void ReaderStateTest::openBook_savedChapterBeyondTheEndShowsFirstPage()
{
    QVERIFY(core::WriteIniValues(m_data->Settings(), {{G("阅读记录"), G("长夜"), "5"}, {G("阅读位置"), G("长夜"), "30"}}));
    reader::ReaderState state(m_view, m_data->Root(), m_data->Settings());
    m_view.path = MakeBook(u"长夜.txt"_qs, 3);
    state.OpenBook();
    QCOMPARE(state.CurrentChapter(), 1);
    QCOMPARE(m_view.top, 0);
}

void ReaderStateTest::openBook_refusesWhatIsNoBook_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("missing") << u"无.txt"_qs << QByteArray("<none>") << G("找不到这本书：");
    QTest::newRow("two paths from a multiple pick") << u"a.txt\r\n/tmp/b.txt"_qs << QByteArray("<none>") << G("找不到这本书：");
    QTest::newRow("directory") << u"folder.txt"_qs << QByteArray("<dir>") << G("这是一个文件夹");
    QTest::newRow("FIFO") << u"pipe.txt"_qs << QByteArray("<fifo>") << G("这不是普通文件");
    QTest::newRow("empty") << u"空.txt"_qs << QByteArray() << G("这本书是空的");
    QTest::newRow("blanks") << u"白.txt"_qs << G("\r\n　　\r\n ") << G("这本书是空的");
    QTest::newRow("a UTF-16 mark alone") << u"标记.txt"_qs << QByteArray("\xFF\xFE", 2) << G("这本书是空的");
    QTest::newRow("UTF-16 blanks") << u"白16.txt"_qs << QByteArray("\xFE\xFF\0 \0\r\0\n\x30\0", 10) << G("这本书是空的");
    QTest::newRow("program") << u"prog.txt"_qs << QByteArray("\x7F" "ELF\x02\x01\x01\0\0\0\0", 12) << G("这不是文本文件");
}

void ReaderStateTest::openBook_refusesWhatIsNoBook()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, message);
    reader::ReaderState state(m_view, m_data->Root(), m_data->Settings());
    m_view.path = MakeBook(u"长夜.txt"_qs, 2);
    state.OpenBook();
    const QStringList before = DataRootEntries();
    const QString path = m_data->Path(name);
    if (bytes == "<dir>")
        QVERIFY(QDir().mkpath(path));
    else if (bytes == "<fifo>")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    else if (bytes != "<none>")
        WriteFile(path, bytes);
    m_view.path = path;
    m_view.calls.clear();
    state.OpenBook();
    QCOMPARE(m_view.calls, QStringList{u"ShowMessage"_qs});
    QVERIFY2(m_view.messages.last().startsWith(message), m_view.messages.last().constData());
    QVERIFY(m_view.messages.last().contains(core::ToGbk(path)));
    QCOMPARE(state.BookName(), G("长夜"));
    QCOMPARE(DataRootEntries(), before);
}

void ReaderStateTest::openBook_noHeadingsIsOnePageAndSaysSo()
{
    reader::ReaderState state(m_view, m_data->Root(), m_data->Settings());
    m_view.path = m_data->Path(u"散文.txt"_qs);
    WriteFile(m_view.path, G("一段话。\r\n又一段话。\r\n"));
    state.OpenBook();
    QCOMPARE(state.ChapterCount(), 0);
    QCOMPARE(m_view.rows, (QList<QList<QByteArray>>{{QByteArray(), G("卷首")}}));
    QCOMPARE(m_view.chapterText, G("一段话。\r\n又一段话。\r\n"));
    QCOMPARE(m_view.messages, QList<QByteArray>{reader::ReaderState::NoHeadingsMessage()});
}

// A UTF-8 book with one stray byte, cut inside its last character as an interrupted download
// leaves it: read as GBK it would lose its chapters to mojibake; it is UTF-8 with U+FFFD where
// the bytes fail, and the reader is told once.
void ReaderStateTest::openBook_almostUtf8BookIsReadAsUtf8AndSaysSo()
{
    // Two bad places among some hundred characters: a few in a real book's many.
    const QString paragraph = QStringLiteral("话说天下大势，分久必合，合久必分。").repeated(4) + u'\n';
    QByteArray book = (u"第1章 甲\n"_qs + paragraph + u"第2章 乙\n"_qs + paragraph + u"二"_qs).toUtf8();
    book.insert(book.indexOf("\n"), '\xff');
    book += QStringLiteral("段").toUtf8().first(2);
    reader::ReaderState state(m_view, m_data->Root(), m_data->Settings());
    m_view.path = m_data->Path(u"下载.txt"_qs);
    WriteFile(m_view.path, book);
    state.OpenBook();
    QCOMPARE(state.ChapterCount(), 2);
    QCOMPARE(state.ChapterTitles().value(1), G("第2章 乙"));
    QCOMPARE(m_view.messages, QList<QByteArray>{reader::ReaderState::DamagedTextMessage(m_view.path, u"UTF-8"_qs)});
    FakeReaderView again;
    reader::ReaderState reopened(again, m_data->Root(), m_data->Settings());
    again.path = m_view.path;
    reopened.OpenBook();
    QVERIFY(again.messages.isEmpty());
}

// A stray zero byte, as a damaged download leaves one, ends the book's text: the chapter after
// it is not read, and the reader is told once rather than finding half a book in silence.
void ReaderStateTest::openBook_zeroByteEndsTheTextAndSaysSo_data()
{
    QTest::addColumn<QByteArray>("book");
    // Past the head that tells text from a program's bytes, where a zero byte is no text.
    const QString before = u"第1章 甲\n"_qs + u"话说天下大势，分久必合。\n"_qs.repeated(400);
    const QString after = u"第2章 乙\n合久必分。\n"_qs;
    QTest::newRow("GBK") << core::ToGbk(before) + QByteArray(1, '\0') + core::ToGbk(after);
    QTest::newRow("UTF-8") << before.toUtf8() + QByteArray(1, '\0') + after.toUtf8();
}

void ReaderStateTest::openBook_zeroByteEndsTheTextAndSaysSo()
{
    QFETCH(QByteArray, book);
    reader::ReaderState state(m_view, m_data->Root(), m_data->Settings());
    m_view.path = m_data->Path(u"残缺.txt"_qs);
    WriteFile(m_view.path, book);
    state.OpenBook();
    QCOMPARE(state.ChapterTitles(), QList<QByteArray>{G("第1章 甲")});
    QCOMPARE(m_view.messages, QList<QByteArray>{reader::ReaderState::CutAtZeroMessage(m_view.path)});
    FakeReaderView again;
    reader::ReaderState reopened(again, m_data->Root(), m_data->Settings());
    again.path = m_view.path;
    reopened.OpenBook();
    QVERIFY(again.messages.isEmpty());
}

void ReaderStateTest::applyHeadingRule_unusableRuleLeavesTheBookAsItWas_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<int>("status");
    // Enter in the workbench applies the field's rule before the preview has looked at it:
    // an invalid rule split the book into no chapters and the index kept it.
    QTest::newRow("invalid") << u"^\\d("_qs << int(core::RegexStatus::Invalid);
    QTest::newRow("too complex") << u"(?:(.+)+[a-z]$|第)"_qs << int(core::RegexStatus::TooComplex);
}

void ReaderStateTest::applyHeadingRule_unusableRuleLeavesTheBookAsItWas()
{
    QFETCH(QString, rule);
    QFETCH(int, status);
    reader::ReaderState state(m_view, m_data->Root(), m_data->Settings());
    m_view.path = m_data->Book(u"长夜.txt"_qs, MadeBook({.chapters = 3, .bodyFill = G("话说天下大势分久必合合久必分周末七国分争并入于秦及秦灭之后")}));
    state.OpenBook();
    state.ApplyHeadingRule(u"^第"_qs);
    QCOMPARE(state.ChapterCount(), 3);
    const QString index = state.BookDir() + S("长夜_Data.ini");
    const QByteArray before = ReadFile(index);
    QVERIFY(before.contains(G("规则=^第")));
    m_view.messages.clear();
    state.ApplyHeadingRule(rule);
    QCOMPARE(state.ChapterCount(), 3);
    QCOMPARE(state.HeadingRule(), u"^第"_qs);
    QCOMPARE(ReadFile(index), before);
    QCOMPARE(m_view.rows.size(), 3);
    core::RegexOutcome outcome;
    outcome.status = core::RegexStatus(status);
    if (outcome.status == core::RegexStatus::Invalid)
        outcome.reason = core::CheckRule(rule).reason;
    QCOMPARE(m_view.messages, QList<QByteArray>{reader::ReaderState::RuleRefusedMessage(outcome, true)});
    QVERIFY(m_view.messages[0].contains(G(status == int(core::RegexStatus::TooComplex) ? "表达式太复杂" : "表达式有误")));
}

// A rule that makes a chapter before the place (here "正文1.1" becomes a heading) moves the
// chapter being read one row down: the place stays on its line of text, not on its number.
void ReaderStateTest::applyHeadingRule_placeFollowsTheTextIntoItsNewChapter()
{
    reader::ReaderState state(m_view, m_data->Root(), m_data->Settings());
    m_view.path = MakeBook(u"长夜.txt"_qs, 3);
    m_view.pageLines = 1;
    state.OpenBook();
    state.ShowChapter(3);
    m_view.ScrollText(reader::ReaderView::Scroll::LineDown);
    m_view.ScrollText(reader::ReaderView::Scroll::LineDown);
    const QByteArray topLine = G("正文3.2\r\n");
    QCOMPARE(m_view.chapterText.mid(m_view.TopLineOffset(), topLine.size()), topLine);
    state.ApplyHeadingRule(u"^第|^正文1\\.1"_qs);
    QCOMPARE(state.ChapterCount(), 4);
    QCOMPARE(state.CurrentChapter(), 4);
    QCOMPARE(m_view.caption, G("长夜[第3章 题3]"));
    QCOMPARE(m_view.chapterText.mid(m_view.TopLineOffset(), topLine.size()), topLine);
}

void ReaderStateTest::openBook_unusableStoredRuleSplitsByDefaultsAndSaysSo()
{
    // An index holding a rule that backtracks without end (written by hand, or kept from
    // before this rule was refused): opening the book splits it by the default rules, in
    // bounded time, and tells the reader why.
    reader::ReaderState state(m_view, m_data->Root(), m_data->Settings());
    m_view.path = m_data->Book(u"长夜.txt"_qs, MadeBook({.chapters = 3, .bodyFill = G("话说天下大势分久必合合久必分周末七国分争并入于秦及秦灭之后")}));
    state.OpenBook();
    const QString index = state.BookDir() + S("长夜_Data.ini");
    QByteArray kept = ReadFile(index);
    kept.replace("[Data]\r\n", "[Data]\r\n" + G("规则=^(.+)+[a-z]$\r\n"));
    QVERIFY(kept.contains(G("规则=")));
    WriteFile(index, kept);
    WriteFile(m_view.path, ReadFile(m_view.path) + G("第4章 题4\r\n"));
    m_view.messages.clear();
    state.OpenBook();
    QCOMPARE(state.ChapterCount(), 4);
    QVERIFY(state.HeadingRule().isEmpty());
    QVERIFY(!ReadFile(index).contains(G("规则")));
    core::RegexOutcome outcome;
    outcome.status = core::RegexStatus::TooComplex;
    outcome.reason = core::TooComplexMessage();
    QCOMPARE(m_view.messages, QList<QByteArray>{reader::ReaderState::RuleRefusedMessage(outcome, false)});
}

void ReaderStateTest::showChapter_zeroByteEndsTextAndMissingFileIsWrittenAgain()
{
    reader::ReaderState state(m_view, m_data->Root(), m_data->Settings());
    m_view.path = MakeBook(u"长夜.txt"_qs, 3);
    state.OpenBook();
    QVERIFY(QFile::remove(state.BookDir() + S("第3章 题3.txt")));
    // A file of the size written is shown as it stands, up to a zero byte.
    const QString second = state.BookDir() + S("第2章 题2.txt");
    QByteArray zeroed = ReadFile(second);
    zeroed[6] = '\0';
    WriteFile(second, zeroed);
    state.NextChapter();
    QCOMPARE(m_view.chapterText, zeroed.left(6));
    // A missing one is written again from the book.
    state.NextChapter();
    QCOMPARE(m_view.chapterText, G("第3章 题3\r\n正文3.1\r\n正文3.2\r\n正文3.3\r\n"));
    QCOMPARE(ReadFile(state.BookDir() + S("第3章 题3.txt")), m_view.chapterText);
    QCOMPARE(m_view.caption, G("长夜[第3章 题3]"));
    QCOMPARE(m_view.selected, 2);
}

void ReaderStateTest::jumpToRow_withAndWithoutSelection()
{
    reader::ReaderState state(m_view, m_data->Root(), m_data->Settings());
    m_view.path = MakeBook(u"长夜.txt"_qs, 3);
    state.OpenBook();
    m_view.selected = 2;
    state.JumpToRow();
    QCOMPARE(state.CurrentChapter(), 3);
    QCOMPARE(m_view.chapterText, G("第3章 题3\r\n正文3.1\r\n正文3.2\r\n正文3.3\r\n"));
    m_view.selected = -1;
    m_view.calls.clear();
    state.JumpToRow();
    QCOMPARE(state.CurrentPage(), -1);
    QVERIFY(m_view.calls.isEmpty());
    // With no page asked for, closing asks nothing.
    QVERIFY(state.ConfirmClose());
    QVERIFY(m_view.questions.isEmpty());
}

void ReaderStateTest::readOn_crossesChapterEnds()
{
    // Pages of three lines: chapter 5 has six lines, so it ends after one page down.
    reader::ReaderState state(m_view, m_data->Root(), m_data->Settings());
    m_view.path = MakeBook(u"长夜.txt"_qs, 6, G("序\r\n"));
    state.OpenBook();
    QCOMPARE(state.CurrentPage(), 0);
    state.ReadOn(reader::ReaderView::Scroll::PageUp);
    QCOMPARE(state.CurrentPage(), 0);
    state.ReadOn(reader::ReaderView::Scroll::LineDown);
    QCOMPARE(state.CurrentChapter(), 1);
    m_view.selected = 5;
    state.JumpToRow();
    QCOMPARE(state.CurrentChapter(), 5);
    state.ReadOn(reader::ReaderView::Scroll::PageDown);
    QCOMPARE(state.CurrentChapter(), 5);
    QCOMPARE(m_view.top, 3);
    state.ReadOn(reader::ReaderView::Scroll::PageDown);
    QCOMPARE(state.CurrentChapter(), 6);
    QCOMPARE(m_view.top, 0);
    state.ReadOn(reader::ReaderView::Scroll::LineUp);
    QCOMPARE(state.CurrentChapter(), 5);
    QCOMPARE(m_view.top, 3);
    state.LastPage();
    state.ReadOn(reader::ReaderView::Scroll::PageDown);
    state.ReadOn(reader::ReaderView::Scroll::PageDown);
    state.ReadOn(reader::ReaderView::Scroll::PageDown);
    QCOMPARE(state.CurrentChapter(), 6);
    state.FirstPage();
    QCOMPARE(state.CurrentPage(), 0);
}

void ReaderStateTest::confirmClose_answers_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QByteArray>("lastBook");
    QTest::addColumn<QByteArray>("chapter");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("yes writes all three") << Answer::Yes << true << QByteArray("BOOK") << QByteArray("3") << QByteArray("LINE");
    QTest::newRow("no writes nothing") << Answer::No << true << QByteArray("old") << QByteArray("9") << QByteArray("7");
    QTest::newRow("cancel keeps the window") << Answer::Cancel << false << QByteArray("old") << QByteArray("9") << QByteArray("7");
}

void ReaderStateTest::confirmClose_answers()
{
    QFETCH(Answer, answer);
    QFETCH(bool, closes);
    QFETCH(QByteArray, lastBook);
    QFETCH(QByteArray, chapter);
    QFETCH(QByteArray, line);
    QVERIFY(core::WriteIniValues(m_data->Settings(), {{G("阅读记录"), G("上次阅读"), "old"}, {G("阅读记录"), G("长夜"), "9"},
                                              {G("阅读记录"), G("别的书"), "4"}, {G("阅读位置"), G("长夜"), "7"}}));
    reader::ReaderState state(m_view, m_data->Root(), m_data->Settings());
    QVERIFY(state.ConfirmClose());
    QVERIFY(m_view.questions.isEmpty());
    const QString book = MakeBook(u"长夜.txt"_qs, 3);
    m_view.path = book;
    state.OpenBook();
    m_view.selected = 2;
    state.JumpToRow();
    QCOMPARE(state.CurrentChapter(), 3);
    QVERIFY(m_view.ScrollText(reader::ReaderView::Scroll::LineDown));
    m_view.answer = answer;
    QCOMPARE(state.ConfirmClose(), closes);
    QCOMPARE(m_view.questions, QList<QByteArray>{G("是否保存[长夜]阅读记录？")});
    if (lastBook == "BOOK")
        lastBook = core::ToGbk(book);
    if (line == "LINE")
        line = QByteArray::number(G("第3章 题3\r\n").size());
    QCOMPARE(core::ReadIniText(m_data->Settings(), G("阅读记录"), G("上次阅读")), lastBook);
    QCOMPARE(core::ReadIniText(m_data->Settings(), G("阅读记录"), G("长夜")), chapter);
    QCOMPARE(core::ReadIniText(m_data->Settings(), G("阅读位置"), G("长夜")), line);
    QCOMPARE(core::ReadIniText(m_data->Settings(), G("阅读记录"), G("别的书")), QByteArray("4"));
    QVERIFY(m_view.messages.isEmpty());
}

void ReaderStateTest::confirmClose_failedWriteKeepsWindowOpen()
{
    reader::ReaderState state(m_view, m_data->Root(), m_data->Settings());
    m_view.path = MakeBook(u"长夜.txt"_qs, 3);
    state.OpenBook();
    QFile::remove(m_data->Settings());
    // A folder standing at the settings file's name: the record cannot be written.
    QDir().mkpath(m_data->Settings());
    m_view.answer = Answer::Yes;
    QVERIFY(!state.ConfirmClose());
    QCOMPARE(m_view.messages, QList<QByteArray>{reader::ReaderState::RecordFailedMessage()});
    QDir().rmdir(m_data->Settings());
    QVERIFY(state.ConfirmClose());
    QCOMPARE(core::ReadIniText(m_data->Settings(), G("阅读记录"), G("长夜")), QByteArray("1"));
}

void ReaderStateTest::openBook_leavingABookAsksForItsRecord_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QByteArray>("openBook");
    QTest::addColumn<QByteArray>("record");
    QTest::newRow("yes") << Answer::Yes << G("乙") << QByteArray("2");
    QTest::newRow("no") << Answer::No << G("乙") << QByteArray();
    QTest::newRow("cancel") << Answer::Cancel << G("甲") << QByteArray();
}

void ReaderStateTest::openBook_leavingABookAsksForItsRecord()
{
    QFETCH(Answer, answer);
    QFETCH(QByteArray, openBook);
    QFETCH(QByteArray, record);
    reader::ReaderState state(m_view, m_data->Root(), m_data->Settings());
    m_view.path = MakeBook(u"甲.txt"_qs, 3);
    state.OpenBook();
    state.NextChapter();
    // Opening the same book again asks nothing and keeps the place.
    state.OpenBook();
    QVERIFY(m_view.questions.isEmpty());
    QCOMPARE(state.CurrentChapter(), 2);
    m_view.answer = answer;
    m_view.path = MakeBook(u"乙.txt"_qs, 3);
    state.OpenBook();
    QCOMPARE(m_view.questions, QList<QByteArray>{G("是否保存[甲]阅读记录？")});
    QCOMPARE(state.BookName(), openBook);
    QCOMPARE(core::ReadIniText(m_data->Settings(), G("阅读记录"), G("甲")), record);
}

void ReaderStateTest::reopenLastBook_opensAtSavedPlace()
{
    const QString book = MakeBook(u"长夜.txt"_qs, 4);
    QVERIFY(core::WriteIniValues(m_data->Settings(), {{G("阅读记录"), G("上次阅读"), core::ToGbk(book)}, {G("阅读记录"), G("长夜"), "3"}}));
    reader::ReaderState state(m_view, m_data->Root(), m_data->Settings());
    state.ReopenLastBook();
    QCOMPARE(m_view.path, book);
    QCOMPARE(state.CurrentChapter(), 3);
    QCOMPARE(m_view.caption, G("长夜[第3章 题3]"));

    // No record: nothing opens and nothing is said.
    QFile::remove(m_data->Settings());
    FakeReaderView fresh;
    reader::ReaderState empty(fresh, m_data->Root(), m_data->Settings());
    empty.ReopenLastBook();
    QVERIFY(fresh.calls.isEmpty());
}

void ReaderStateTest::reopenLastBook_missingBookIsNamed()
{
    QVERIFY(core::WriteIniText(m_data->Settings(), G("阅读记录"), G("上次阅读"), G("/搬走了/长夜.txt")));
    reader::ReaderState state(m_view, m_data->Root(), m_data->Settings());
    state.ReopenLastBook();
    QCOMPARE(m_view.messages.size(), 1);
    QVERIFY(m_view.messages[0].contains(G("/搬走了/长夜.txt")));
    QVERIFY(DataRootEntries() == QStringList{u"Configure.ini"_qs});
}

void ReaderStateTest::openBook_stoppedSplitKeepsPreviousBook()
{
    reader::ReaderState state(m_view, m_data->Root(), m_data->Settings());
    const QString first = MakeBook(u"甲.txt"_qs, 3);
    m_view.path = first;
    state.OpenBook();
    state.NextChapter();
    m_view.pageLines = 1;
    QVERIFY(m_view.ScrollText(reader::ReaderView::Scroll::LineDown));
    const QByteArray shown = m_view.chapterText;
    m_view.path = MakeBook(u"乙.txt"_qs, 5);
    m_view.answer = Answer::No;
    m_view.calls.clear();
    // The new book's start showed while it was split, under its name and with no list of the
    // first book beside it; stopped, the first book's page and line come back, with its list,
    // its caption and its path.
    QByteArray shownWhileSplitting;
    QByteArray captionWhileSplitting;
    int rowsWhileSplitting = -1;
    m_view.onProgress = [&](int done, int) {
        shownWhileSplitting = m_view.chapterText;
        captionWhileSplitting = m_view.caption;
        rowsWhileSplitting = int(m_view.rows.size());
        return done < 2;
    };
    const QByteArray caption = m_view.caption;
    state.OpenBook();
    QCOMPARE(captionWhileSplitting, G("解析中[乙]"));
    QCOMPARE(rowsWhileSplitting, 0);
    QCOMPARE(m_view.caption, caption);
    QCOMPARE(m_view.rows.size(), 3);
    QCOMPARE(m_view.path, first);
    QCOMPARE(state.BookName(), G("甲"));
    QCOMPARE(state.ChapterCount(), 3);
    QCOMPARE(state.ChapterTitles().size(), 3);
    QCOMPARE(state.CurrentChapter(), 2);
    QVERIFY(shownWhileSplitting.startsWith(G("第1章 题1")));
    QCOMPARE(m_view.chapterText, shown);
    QCOMPARE(m_view.top, 1);
    QCOMPARE(m_view.calls.first(), u"AskYesNoCancel"_qs);
    m_view.answer = Answer::Yes;
    QVERIFY(state.ConfirmClose());
    QCOMPARE(core::ReadIniText(m_data->Settings(), G("阅读记录"), G("甲")), QByteArray("2"));
    QCOMPARE(core::ReadIniText(m_data->Settings(), G("阅读记录"), G("乙"), "none"), QByteArray("none"));
}

void ReaderStateTest::openBook_firstReadingShowsTheBookStartWhileSplitting()
{
    // The start shown while splitting is the book's first lines, whole: a book of 2,000
    // chapters is larger than what is shown, so the shown text ends at a line end inside it.
    reader::ReaderState state(m_view, m_data->Root(), m_data->Settings());
    m_view.path = MakeBook(u"长.txt"_qs, 2000);
    const QByteArray book = ReadFile(m_view.path);
    QByteArray shownWhileSplitting;
    m_view.onProgress = [&](int, int) {
        if (shownWhileSplitting.isEmpty())
            shownWhileSplitting = m_view.chapterText;
        return true;
    };
    state.OpenBook();
    QVERIFY(shownWhileSplitting.size() > 1000 && shownWhileSplitting.size() < book.size());
    QVERIFY(book.startsWith(shownWhileSplitting));
    QVERIFY(shownWhileSplitting.endsWith('\n'));
    QCOMPARE(state.ChapterCount(), 2000);
    QVERIFY(m_view.chapterText.startsWith(G("第1章 题1")));

    // Stopped with no book open before, the view says what it said before any book.
    m_view.path = MakeBook(u"短.txt"_qs, 5);
    reader::ReaderState fresh(m_view, m_data->Root(), m_data->Settings());
    m_view.chapterText = core::Gbk(reader::WelcomeText);
    m_view.onProgress = [](int, int) { return false; };
    fresh.OpenBook();
    QVERIFY(fresh.BookName().isEmpty());
    QCOMPARE(m_view.chapterText, core::Gbk(reader::WelcomeText));
}

void ReaderStateTest::openBook_refusesReentryDuringSplit()
{
    reader::ReaderState state(m_view, m_data->Root(), m_data->Settings());
    m_view.path = MakeBook(u"甲.txt"_qs, 3);
    state.OpenBook();
    m_view.path = MakeBook(u"乙.txt"_qs, 4);
    m_view.answer = Answer::No;
    // Another open while the split runs is refused; paging still sees the first book whole.
    QStringList seen;
    m_view.onProgress = [&](int done, int) {
        if (done == 1) {
            seen << (state.IsSplitting() ? u"splitting"_qs : u"idle"_qs);
            state.OpenBook();
            state.NextChapter();
            seen << core::FromGbk(state.BookName()) << QString::number(state.CurrentChapter());
        }
        return true;
    };
    state.OpenBook();
    QVERIFY(!state.IsSplitting());
    QCOMPARE(seen, (QStringList{u"splitting"_qs, S("甲"), u"2"_qs}));
    QCOMPARE(state.BookName(), G("乙"));
    QCOMPARE(state.ChapterCount(), 4);
    QCOMPARE(m_view.caption, G("乙[第1章 题1]"));
}

void ReaderStateTest::recentBooks_newestFirstAndMissingOnesOffered()
{
    reader::ReaderState state(m_view, m_data->Root(), m_data->Settings());
    m_view.answer = Answer::No;
    QStringList paths;
    for (int k = 0; k < 12; ++k) {
        paths.prepend(MakeBook(QString::number(k) + u".txt"_qs, 2));
        m_view.path = paths.first();
        state.OpenBook();
    }
    state.NextChapter();
    m_view.answer = Answer::Yes;
    QVERIFY(state.ConfirmClose());
    // Opening a book again moves it to the top.
    m_view.path = paths[3];
    state.OpenBook();
    QList<reader::RecentBook> books = state.RecentBooks();
    QCOMPARE(books.size(), reader::ReadingRecord::RecentBookLimit);
    QCOMPARE(books[0].path, paths[3]);
    QCOMPARE(books[1].path, paths[0]);
    QCOMPARE(books[1].label, G("11[第2章 题2]"));
    QCOMPARE(books[2].label, QByteArray("10"));

    QVERIFY(QFile::remove(paths[0]));
    QVERIFY(!state.RecentBooks()[1].exists);
    m_view.answer = Answer::Yes;
    state.OpenRecentBook(paths[0]);
    QVERIFY(m_view.questions.last().startsWith(G("找不到这本书：")));
    QCOMPARE(state.RecentBooks().size(), reader::ReadingRecord::RecentBookLimit - 1);
    QCOMPARE(state.BookName(), QByteArray("8"));
}

void ReaderStateTest::search_hitsInOrderAndNextFromThePlaceShown()
{
    reader::ReaderState state(m_view, m_data->Root(), m_data->Settings());
    QVERIFY(!state.StartSearch({G("正文"), false, false}));
    m_view.path = MakeBook(u"长夜.txt"_qs, 5, G("序：正文之前\r\n"));
    state.OpenBook();
    QString error;
    QVERIFY(!state.StartSearch({"(", true, false}, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(state.StartSearch({G("正文"), false, false}));
    QList<core::PageHits> found;
    while (state.SearchRunning())
        found += state.ContinueSearch(1);
    // The front matter's one, then k in chapter k.
    QCOMPARE(state.Hits().size(), 1 + 1 + 2 + 3 + 4 + 5);
    QCOMPARE(found.size(), 6);
    QCOMPARE(found[0].page, 0);
    QCOMPARE(state.PageTitle(0), G("卷首"));
    QCOMPARE(state.PageTitle(3), G("第3章 题3"));

    // From chapter 4 scrolled to its second line, the next hit is the first below the top.
    m_view.selected = 4;
    state.JumpToRow();
    QVERIFY(m_view.ScrollText(reader::ReaderView::Scroll::LineDown));
    QVERIFY(m_view.ScrollText(reader::ReaderView::Scroll::LineDown));
    state.NextHit();
    QCOMPARE(state.CurrentChapter(), 4);
    QCOMPARE(m_view.selection, G("正文"));
    QCOMPARE(state.Hits()[state.CurrentHit()].hit.start, ReadFile(state.BookDir() + S("第4章 题4.txt")).indexOf(G("正文4.2")));
    state.PreviousHit();
    QCOMPARE(state.Hits()[state.CurrentHit()].hit.start, ReadFile(state.BookDir() + S("第4章 题4.txt")).indexOf(G("正文4.1")));
    // Round from the last hit to the first.
    state.ShowHit(int(state.Hits().size()) - 1);
    state.NextHit();
    QCOMPARE(state.CurrentPage(), 0);
    state.StopSearch();
    QVERIFY(state.Hits().isEmpty());
}

void ReaderStateTest::search_costlyExpressionEndsTooComplexAndANewOneStartsAtOnce()
{
    // Pages of prose lines that start with 第 and hold no Latin letter: the first branch
    // backtracks without end on every line. The search runs on its own thread and ends with
    // TooComplex, not with a count of 0.
    reader::ReaderState state(m_view, m_data->Root(), m_data->Settings());
    m_view.path = m_data->Book(u"长夜.txt"_qs, MadeBook({.chapters = 5, .bodyFill = G("话说天下大势分久必合合久必分周末七国分争并入于秦及秦灭之后")}));
    state.OpenBook();
    QVERIFY(SearchToTheEnd(state, {"(?:(.+)+[a-z]$|" + G("第") + ")", true, false}));
    QCOMPARE(state.SearchOutcome().status, core::RegexStatus::TooComplex);
    QCOMPARE(state.SearchOutcome().reason, core::TooComplexMessage());
    // Started again while the costly one runs, a plain search drops it and finds every hit.
    QVERIFY(state.StartSearch({"(.+)+[a-z]$", true, false}));
    QVERIFY(SearchToTheEnd(state, {G("正文"), false, false}));
    QVERIFY(state.SearchOutcome().IsOk());
    QCOMPARE(state.Hits().size(), 5);
}

void ReaderStateTest::reflow_joinsShownLinesAndKeepsThePlace()
{
    // A chapter hard-wrapped at 16 characters: its paragraphs are one line each when joined.
    QByteArray chapter = G("第1章 甲\r\n");
    for (int paragraph = 0; paragraph < 6; ++paragraph) {
        chapter += G("　　这一段话写得很长很长，一直写到了") + QByteArray::number(paragraph) + "\r\n";
        chapter += G("这里才算完，又接着写了下去，直到这") + "\r\n";
        chapter += G("里结束。") + "\r\n";
    }
    m_view.path = m_data->Book(u"断行.txt"_qs, chapter + G("第2章 乙\r\n尾\r\n"));
    reader::ReaderState state(m_view, m_data->Root(), m_data->Settings());
    state.OpenBook();
    QVERIFY(state.LooksHardWrapped());
    QVERIFY(state.ReflowActive());
    QCOMPARE(m_view.LineCount(), 1 + 6);
    // The place is kept in the cache file's bytes, whatever the setting.
    QVERIFY(m_view.ScrollText(reader::ReaderView::Scroll::LineDown));
    QVERIFY(m_view.ScrollText(reader::ReaderView::Scroll::LineDown));
    state.SetReflow(reader::ReaderState::Reflow::Off);
    QCOMPARE(m_view.LineCount(), 1 + 18);
    QCOMPARE(m_view.top, 4);
    m_view.answer = Answer::Yes;
    QVERIFY(state.ConfirmClose());
    const QByteArray line = core::ReadIniText(m_data->Settings(), G("阅读位置"), G("断行"));
    QCOMPARE(line, QByteArray::number(chapter.indexOf(G("　　这一段话写得很长很长，一直写到了1"))));
    QCOMPARE(core::ReadIniText(m_data->Settings(), G("断行合并"), G("断行")), G("关"));
    state.SetReflow(reader::ReaderState::Reflow::Auto);
    QCOMPARE(m_view.top, 2);
}

// Hard-wrapped lines of 13 characters that cut 刘老老 after its first and after its second
// character: the stored bytes hold 2 of the 4 words whole, the joined page all 4.
void ReaderStateTest::search_joinedLinesFindTheWordCutByABreakWhole()
{
    m_view.path = m_data->Book(u"红楼.txt"_qs, G("第1章 甲\n天地玄黄宇宙洪荒日月盈昃刘\n老老天地玄黄刘老老宇宙洪荒\n日月盈昃辰宿列张寒来暑刘老\n老天地玄黄刘老老宇宙洪荒。\n"));
    reader::ReaderState state(m_view, m_data->Root(), m_data->Settings());
    state.OpenBook();
    const auto hitsNow = [&state] {
        if (!state.StartSearch({G("刘老老"), false, false}))
            return qsizetype(-1);
        while (state.SearchRunning())
            state.ContinueSearch(10);
        return state.Hits().size();
    };
    state.SetReflow(reader::ReaderState::Reflow::Off);
    QCOMPARE(hitsNow(), 2);
    state.SetReflow(reader::ReaderState::Reflow::On);
    QCOMPARE(hitsNow(), 4);
    // Each is selected whole in the joined page.
    for (int k = 0; k < 4; ++k) {
        state.ShowHit(k);
        QCOMPARE(m_view.selection, G("刘老老"));
    }
}

void ReaderStateTest::script_shownConvertedAndSearchedAsTyped()
{
    m_view.path = m_data->Book(u"红楼.txt"_qs, G("第1章 贾府\r\n贾母笑道：来了。\r\n第2章 乙\r\n贾母又来了。\r\n"));
    reader::ReaderState state(m_view, m_data->Root(), m_data->Settings());
    state.OpenBook();
    state.SetScript(reader::ReaderState::Script::ToTraditional);
    QCOMPARE(m_view.chapterText, G("第1章 賈府\r\n賈母笑道：來了。\r\n"));
    // The list and the caption show the titles in the same script.
    QCOMPARE(m_view.CellText(0, 1), G("第1章 賈府"));
    QCOMPARE(m_view.CellText(1, 1), G("第2章 乙"));
    QCOMPARE(m_view.caption, G("红楼[第1章 賈府]"));
    QCOMPARE(core::ReadIniText(m_data->Settings(), G("简繁转换"), G("红楼")), QByteArray("s2t"));
    // Typed as shown, found in the book as stored.
    QVERIFY(SearchToTheEnd(state, {G("賈母"), false, false}));
    QCOMPARE(state.Hits().size(), 2);
    state.NextHit();
    state.NextHit();
    QCOMPARE(state.CurrentChapter(), 2);
    QCOMPARE(m_view.selection, G("賈母"));
    // A new reader of the same settings shows the book converted; no key, no conversion.
    FakeReaderView again;
    reader::ReaderState reopened(again, m_data->Root(), m_data->Settings());
    again.path = m_view.path;
    reopened.OpenBook();
    QCOMPARE(reopened.ScriptSetting(), reader::ReaderState::Script::ToTraditional);
    QCOMPARE(again.CellText(0, 1), G("第1章 賈府"));
    reopened.SetScript(reader::ReaderState::Script::AsStored);
    QCOMPARE(again.chapterText, G("第1章 贾府\r\n贾母笑道：来了。\r\n"));
    QCOMPARE(again.CellText(0, 1), G("第1章 贾府"));
}

void ReaderStateTest::hideRepeated_foundOnceAndKeptWithTheCache()
{
    QByteArray book;
    for (int k = 1; k <= 6; ++k)
        book += G("第") + QByteArray::number(k) + G("章 题\r\n本书由某网整理\r\n正文") + QByteArray::number(k) + "\r\n";
    m_view.path = m_data->Book(u"长夜.txt"_qs, book);
    reader::ReaderState state(m_view, m_data->Root(), m_data->Settings());
    state.OpenBook();
    state.SetHideRepeated(true);
    QCOMPARE(m_view.chapterText, G("第1章 题\r\n正文1\r\n"));
    const QString kept = core::BookDirOf(m_data->Root(), u"长夜"_qs) + u"重复行.lst"_qs;
    QVERIFY(QFileInfo::exists(kept));

    // Opened again, the book takes the lines kept with its cache instead of reading its pages:
    // a line put there by hand is left out too.
    QFile file(kept);
    QVERIFY(file.open(QIODevice::Append));
    file.write(G("正文1") + '\n');
    file.close();
    const auto reopenedText = [this] {
        FakeReaderView view;
        view.path = m_view.path;
        reader::ReaderState reopened(view, m_data->Root(), m_data->Settings());
        reopened.OpenBook();
        return view.chapterText;
    };
    QCOMPARE(reopenedText(), G("第1章 题\r\n"));

    // A changed book finds its repeated lines again.
    m_data->Book(u"长夜.txt"_qs, book + G("第7章 题\r\n本书由某网整理\r\n"));
    QCOMPARE(reopenedText(), G("第1章 题\r\n正文1\r\n"));
}

void ReaderStateTest::applyHeadingRule_ruleTheIndexWouldCutIsRefused()
{
    reader::ReaderState state(m_view, m_data->Root(), m_data->Settings());
    m_view.path = MakeBook(u"长夜.txt"_qs, 3);
    state.OpenBook();
    // The index gives a value back cut after 10,239 bytes. This rule finds the three chapters
    // only by its end, so cut it finds none: the book would lose its chapters at the next
    // split (after the book is touched, say).
    const QString rule = QString(11000, u'x') + u"|^第.+章"_qs;
    state.ApplyHeadingRule(rule);
    QCOMPARE(m_view.messages.value(m_view.messages.size() - 1), reader::ReaderState::RuleTooLongMessage(11000 + G("|^第.+章").size()));
    QVERIFY(state.HeadingRule().isEmpty());
    QCOMPARE(state.ChapterCount(), 3);

    QFile book(m_view.path);
    QVERIFY(book.open(QIODevice::ReadWrite));
    QVERIFY(book.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    book.close();
    FakeReaderView view;
    reader::ReaderState again(view, m_data->Root(), m_data->Settings());
    view.path = m_view.path;
    again.OpenBook();
    QCOMPARE(again.ChapterCount(), 3);
}

// Reads chapter 3 of 长夜 to its third line and leaves the state as an ending by a signal or
// a crash would: no close question, only what was kept.
static QByteArray ReadToThirdLineOfChapter3(reader::ReaderState &state, FakeReaderView &view, const QString &book)
{
    view.path = book;
    state.OpenBook();
    state.ShowChapter(3);
    view.ScrollText(reader::ReaderView::Scroll::LineDown);
    view.ScrollText(reader::ReaderView::Scroll::LineDown);
    return view.chapterText.mid(view.TopLineOffset(), 16);
}

void ReaderStateTest::keepPlace_nextStartIsBackWithoutTheQuestion()
{
    const QString book = MakeBook(u"长夜.txt"_qs, 5);
    QByteArray top;
    {
        reader::ReaderState state(m_view, m_data->Root(), m_data->Settings());
        top = ReadToThirdLineOfChapter3(state, m_view, book);
        QVERIFY(state.KeepPlace());
    }
    // The record was never saved: only the kept place brings the reader back.
    QCOMPARE(core::ReadIniText(m_data->Settings(), G("阅读记录"), G("长夜")), QByteArray());
    FakeReaderView next;
    reader::ReaderState state(next, m_data->Root(), m_data->Settings());
    state.ReopenLastBook();
    QCOMPARE(next.path, book);
    QCOMPARE(state.CurrentChapter(), 3);
    QCOMPARE(next.chapterText.mid(next.TopLineOffset(), 16), top);
    QVERIFY(next.questions.isEmpty());
}

// The reader is at the third line of chapter 3 of a book whose chapter k holds k lines; then
// the book changes. What stands before the place moves it in the text, so the chapter and
// offset kept lead elsewhere: the place is found again by its text.
void ReaderStateTest::keepPlace_placeFollowsItsTextThroughChanges_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("chapter");
    QTest::addColumn<bool>("sameText");
    // Closed, a chapter put in before: chapter 3 is the fourth now.
    QTest::newRow("chapter inserted, reopened") << u"insert chapter"_qs << 4 << true;
    // Open, a line put into chapter 1 and the book split again (解析): same chapter, and the
    // offset in the whole text is no longer the place's.
    QTest::newRow("line inserted, split again") << u"insert line"_qs << 3 << true;
    // Read as UTF-8 (乱码, no chapters), then as detected again: back at the place.
    QTest::newRow("encoding tried and taken back") << u"encoding"_qs << 3 << true;
    // The place's text is gone: the kept chapter and offset stand, whatever is there now.
    QTest::newRow("text of the place deleted") << u"delete chapter"_qs << 3 << false;
}

void ReaderStateTest::keepPlace_placeFollowsItsTextThroughChanges()
{
    QFETCH(QString, change);
    QFETCH(int, chapter);
    QFETCH(bool, sameText);
    const QString book = MakeBook(u"长夜.txt"_qs, 5);
    const QByteArray bytes = ReadFile(book);
    auto state = std::make_unique<reader::ReaderState>(m_view, m_data->Root(), m_data->Settings());
    const QByteArray top = ReadToThirdLineOfChapter3(*state, m_view, book);
    QVERIFY(top.startsWith(G("正文3.")));
    QVERIFY(state->KeepPlace());
    FakeReaderView next;
    if (change == u"encoding"_qs) {
        state->SetBookEncoding(u"UTF-8"_qs);
        QVERIFY(state->KeepPlace());
        state->SetBookEncoding(QString());
    } else if (change == u"insert line"_qs) {
        WriteFile(book, QByteArray(bytes).replace(G("正文1.1\r\n"), G("正文1.1\r\n多出的一行\r\n")));
        m_view.path = book;
        state->OpenBook();
    } else {
        state.reset();
        const qsizetype second = bytes.indexOf(G("第2章")), third = bytes.indexOf(G("第3章")), fourth = bytes.indexOf(G("第4章"));
        WriteFile(book, change == u"insert chapter"_qs ? QByteArray(bytes).insert(second, G("第九章 插\r\n插入的一行\r\n"))
                                                      : QByteArray(bytes).remove(third, fourth - third));
        state = std::make_unique<reader::ReaderState>(next, m_data->Root(), m_data->Settings());
        state->ReopenLastBook();
    }
    const FakeReaderView &view = change == u"insert chapter"_qs || change == u"delete chapter"_qs ? next : m_view;
    QCOMPARE(state->CurrentChapter(), chapter);
    QCOMPARE(view.chapterText.mid(view.TopLineOffset(), 16) == top, sameText);
    QVERIFY(view.questions.isEmpty());
}

void ReaderStateTest::keepPlace_placeOutlastsABookCutShortUntilItComesBack_data()
{
    QTest::addColumn<bool>("closedWithSave");
    // Ended by a signal or a crash: only the kept place is written.
    QTest::newRow("ended without the question") << false;
    // Ended with 是: the record is written too, at the place shown in the short book.
    QTest::newRow("closed with the record saved") << true;
}

// A download half done, or a sync that puts an older copy back for a while: the book opens
// without the place's chapter, and the reader, not having moved, finds the place again once
// the whole book is back.
void ReaderStateTest::keepPlace_placeOutlastsABookCutShortUntilItComesBack()
{
    QFETCH(bool, closedWithSave);
    const QString book = MakeBook(u"长夜.txt"_qs, 5);
    const QByteArray whole = ReadFile(book);
    QByteArray top;
    {
        reader::ReaderState state(m_view, m_data->Root(), m_data->Settings());
        top = ReadToThirdLineOfChapter3(state, m_view, book);
        QVERIFY(state.KeepPlace());
        m_view.answer = Answer::Yes;
        QVERIFY(state.ConfirmClose());
    }
    WriteFile(book, whole.left(whole.indexOf(G("第3章"))));
    {
        FakeReaderView shortBook;
        shortBook.answer = Answer::Yes;
        reader::ReaderState state(shortBook, m_data->Root(), m_data->Settings());
        state.ReopenLastBook();
        QCOMPARE(state.ChapterCount(), 2);
        QVERIFY(state.KeepPlace());
        if (closedWithSave)
            QVERIFY(state.ConfirmClose());
    }
    WriteFile(book, whole);
    FakeReaderView next;
    next.answer = Answer::No;
    reader::ReaderState state(next, m_data->Root(), m_data->Settings());
    state.ReopenLastBook();
    QCOMPARE(state.CurrentChapter(), 3);
    QCOMPARE(next.chapterText.mid(next.TopLineOffset(), 16), top);
}

// Under a new rule the reader goes to chapter 3, the numbers of the place kept before it in
// the old split: that place is anchored anew, or the next start would look for the old text.
void ReaderStateTest::keepPlace_samePlaceNumbersInANewSplitAreAnchoredAnew()
{
    m_view.path = m_data->Book(u"长夜.txt"_qs, G("第1章 甲\r\n一\r\n小节\r\n二\r\n第2章 丙\r\n三\r\n第3章 丁\r\n四\r\n"));
    {
        reader::ReaderState state(m_view, m_data->Root(), m_data->Settings());
        state.OpenBook();
        state.ShowChapter(3);
        QVERIFY(state.KeepPlace());
        state.ApplyHeadingRule(u"^第\\d+章|^小节"_qs);
        QCOMPARE(state.ChapterCount(), 4);
        QCOMPARE(state.CurrentChapter(), 4);
        state.ShowChapter(3);
        QVERIFY(state.KeepPlace());
    }
    FakeReaderView next;
    reader::ReaderState state(next, m_data->Root(), m_data->Settings());
    state.ReopenLastBook();
    QCOMPARE(state.CurrentChapter(), 3);
    QVERIFY(next.chapterText.startsWith(G("第2章 丙")));
}

void ReaderStateTest::keepPlace_unmovedPlaceIsNotWrittenAgain()
{
    reader::ReaderState state(m_view, m_data->Root(), m_data->Settings());
    ReadToThirdLineOfChapter3(state, m_view, MakeBook(u"长夜.txt"_qs, 5));
    QVERIFY(state.KeepPlace());
    const QByteArray kept = core::ReadIniText(m_data->Settings(), G("自动位置"), G("长夜"));
    QVERIFY(kept.startsWith("3,"));
    // A value changed behind its back stays: an unmoved place writes nothing, however often
    // the window asks to keep it.
    QVERIFY(core::WriteIniText(m_data->Settings(), G("自动位置"), G("长夜"), "marker"));
    QVERIFY(state.KeepPlace());
    QCOMPARE(core::ReadIniText(m_data->Settings(), G("自动位置"), G("长夜")), QByteArray("marker"));
    m_view.ScrollText(reader::ReaderView::Scroll::LineUp);
    QVERIFY(state.KeepPlace());
    QVERIFY(core::ReadIniText(m_data->Settings(), G("自动位置"), G("长夜")).startsWith("3,"));
}

void ReaderStateTest::keepPlace_brokenValueFallsBackToTheRecord_data()
{
    QTest::addColumn<QByteArray>("kept");
    QTest::addColumn<int>("chapter");
    QTest::newRow("well formed, taken") << QByteArray("4,0") << 4;
    QTest::newRow("no line") << QByteArray("4") << 2;
    QTest::newRow("not a number") << QByteArray("x,0") << 2;
    QTest::newRow("negative chapter") << QByteArray("-4,0") << 2;
    QTest::newRow("beyond the last chapter") << QByteArray("9,0") << 2;
    QTest::newRow("unknown mark") << QByteArray("4,0,yes") << 2;
    QTest::newRow("too many fields") << QByteArray("4,0,,") << 2;
}

void ReaderStateTest::keepPlace_brokenValueFallsBackToTheRecord()
{
    QFETCH(QByteArray, kept);
    QFETCH(int, chapter);
    QVERIFY(core::WriteIniValues(m_data->Settings(), {{G("阅读记录"), G("长夜"), "2"}, {G("自动位置"), G("长夜"), kept}}));
    reader::ReaderState state(m_view, m_data->Root(), m_data->Settings());
    m_view.path = MakeBook(u"长夜.txt"_qs, 5);
    state.OpenBook();
    QCOMPARE(state.CurrentChapter(), chapter);
    QVERIFY(m_view.questions.isEmpty());
}

void ReaderStateTest::confirmClose_declinedPlaceIsOfferedOnce_data()
{
    QTest::addColumn<Answer>("atClose");
    QTest::addColumn<Answer>("toOffer");
    QTest::addColumn<QList<QByteArray>>("questions");
    QTest::addColumn<int>("chapter");
    QTest::addColumn<QByteArray>("record");
    const QByteArray offer = G("上次读到[长夜·第3章 题3]，是否继续？");
    // The record (chapter 1, as saved before) stays whatever the answer to the offer is.
    QTest::newRow("saved: back at the place, nothing offered") << Answer::Yes << Answer::Cancel << QList<QByteArray>{} << 3 << QByteArray("3");
    QTest::newRow("declined, offer taken") << Answer::No << Answer::Yes << QList<QByteArray>{offer} << 3 << QByteArray("1");
    QTest::newRow("declined, offer refused") << Answer::No << Answer::No << QList<QByteArray>{offer} << 1 << QByteArray("1");
    QTest::newRow("declined, offer box closed") << Answer::No << Answer::Cancel << QList<QByteArray>{offer} << 1 << QByteArray("1");
}

void ReaderStateTest::confirmClose_declinedPlaceIsOfferedOnce()
{
    QFETCH(Answer, atClose);
    QFETCH(Answer, toOffer);
    QFETCH(QList<QByteArray>, questions);
    QFETCH(int, chapter);
    QFETCH(QByteArray, record);
    const QString book = MakeBook(u"长夜.txt"_qs, 5);
    QVERIFY(core::WriteIniValues(m_data->Settings(), {{G("阅读记录"), G("上次阅读"), core::ToGbk(book)}, {G("阅读记录"), G("长夜"), "1"}}));
    QByteArray top;
    {
        reader::ReaderState state(m_view, m_data->Root(), m_data->Settings());
        top = ReadToThirdLineOfChapter3(state, m_view, book);
        m_view.answer = atClose;
        QVERIFY(state.ConfirmClose());
    }
    QCOMPARE(core::ReadIniText(m_data->Settings(), G("阅读记录"), G("长夜")), record);
    for (int start = 1; start <= 2; ++start) {
        FakeReaderView next;
        next.answer = toOffer;
        reader::ReaderState state(next, m_data->Root(), m_data->Settings());
        state.ReopenLastBook();
        // Whatever the reader chose at the first start holds at the second, unasked.
        QCOMPARE(next.questions, start == 1 ? questions : QList<QByteArray>{});
        QCOMPARE(state.CurrentChapter(), chapter);
        if (chapter == 3)
            QCOMPARE(next.chapterText.mid(next.TopLineOffset(), 16), top);
        QCOMPARE(core::ReadIniText(m_data->Settings(), G("阅读记录"), G("长夜")), record);
    }
}

// The record is saved in chapter 3; at the next start the reader goes elsewhere (or stays) and
// leaves the book unsaved; then a chapter is put in before chapter 2, so every place is a
// chapter further on. The offer names the kept place's chapter as it stands now, refusing it
// opens the record's text, and the settings file names the record's new chapter. Numbers
// alone offered the chapter before the kept one and opened the old chapter 2.
void ReaderStateTest::confirmClose_recordFollowsItsTextThroughAChange_data()
{
    QTest::addColumn<int>("recordLines");    // lines scrolled down in chapter 3 when saved
    QTest::addColumn<int>("keptChapter");    // where the unsaved place is left; 0: where it was
    QTest::addColumn<bool>("recordAnchor");  // the record's own anchor is there
    QTest::addColumn<QList<QByteArray>>("questions");
    QTest::addColumn<QByteArray>("recordAfter");
    QTest::newRow("record inside a chapter, kept two on")
        << 2 << 5 << true << QList<QByteArray>{G("上次读到[长夜·第5章 题5]，是否继续？")} << QByteArray("4");
    // Both at chapter tops: the record, moved to (4, 0), has the numbers the kept place had
    // before the change, whose anchor must not take it to the place refused.
    QTest::newRow("both at chapter tops")
        << 0 << 4 << true << QList<QByteArray>{G("上次读到[长夜·第4章 题4]，是否继续？")} << QByteArray("4");
    // Saved by an older copy (no anchor of its own), at the place kept: nothing to offer, and
    // the kept place's anchor, which held the record too, finds it.
    QTest::newRow("record without its anchor, kept the same")
        << 2 << 0 << false << QList<QByteArray>{} << QByteArray("3");
}

void ReaderStateTest::confirmClose_recordFollowsItsTextThroughAChange()
{
    QFETCH(int, recordLines);
    QFETCH(int, keptChapter);
    QFETCH(bool, recordAnchor);
    QFETCH(QList<QByteArray>, questions);
    QFETCH(QByteArray, recordAfter);
    const QString book = MakeBook(u"长夜.txt"_qs, 5);
    QByteArray bytes = ReadFile(book);
    QByteArray top;
    {
        reader::ReaderState state(m_view, m_data->Root(), m_data->Settings());
        m_view.path = book;
        state.OpenBook();
        state.ShowChapter(3);
        for (int k = 0; k < recordLines; ++k)
            m_view.ScrollText(reader::ReaderView::Scroll::LineDown);
        top = m_view.chapterText.mid(m_view.TopLineOffset(), 16);
        m_view.answer = Answer::Yes;
        QVERIFY(state.ConfirmClose());
    }
    {
        FakeReaderView later;
        later.answer = Answer::No;
        reader::ReaderState state(later, m_data->Root(), m_data->Settings());
        state.ReopenLastBook();
        QCOMPARE(state.CurrentChapter(), 3);
        if (keptChapter > 0)
            state.ShowChapter(keptChapter);
        QVERIFY(state.ConfirmClose());
    }
    QCOMPARE(core::ReadIniText(m_data->Settings(), G("阅读记录"), G("长夜")), QByteArray("3"));
    if (!recordAnchor)
        QVERIFY(QFile::remove(reader::KeptAnchorFile(m_data->Root() + S("长夜/"), reader::AnchoredPlace::Record)));
    WriteFile(book, bytes.insert(bytes.indexOf(G("第2章")), G("第九章 插\r\n插入的一行\r\n")));
    FakeReaderView next;
    next.answer = Answer::No;
    reader::ReaderState state(next, m_data->Root(), m_data->Settings());
    state.ReopenLastBook();
    QCOMPARE(next.questions, questions);
    QCOMPARE(state.CurrentChapter(), 4);
    QCOMPARE(next.chapterText.mid(next.TopLineOffset(), 16), top);
    QCOMPARE(core::ReadIniText(m_data->Settings(), G("阅读记录"), G("长夜")), recordAfter);
}

void ReaderStateTest::confirmClose_dontAskAgainIsRememberedAndUndone_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<bool>("remembered");
    QTest::addColumn<QByteArray>("record");
    QTest::newRow("yes remembered: saved unasked") << Answer::Yes << true << QByteArray("3");
    QTest::newRow("no remembered: left unasked") << Answer::No << true << QByteArray();
    // Cancel is no answer to remember: the next close asks again.
    QTest::newRow("cancel not remembered") << Answer::Cancel << false << QByteArray();
}

void ReaderStateTest::confirmClose_dontAskAgainIsRememberedAndUndone()
{
    QFETCH(Answer, answer);
    QFETCH(bool, remembered);
    QFETCH(QByteArray, record);
    reader::ReaderState state(m_view, m_data->Root(), m_data->Settings());
    ReadToThirdLineOfChapter3(state, m_view, MakeBook(u"长夜.txt"_qs, 5));
    m_view.answer = answer;
    m_view.tickDontAskAgain = true;
    state.ConfirmClose();
    QCOMPARE(m_view.questions.size(), 1);
    m_view.answer = Answer::Cancel;
    const bool closes = state.ConfirmClose();
    QCOMPARE(m_view.questions.size(), remembered ? 1 : 2);
    QCOMPARE(closes, remembered);
    QCOMPARE(state.RememberedCloseAnswer() != reader::ReaderState::CloseAnswer::Ask, remembered);
    QCOMPARE(core::ReadIniText(m_data->Settings(), G("阅读记录"), G("长夜")), record);
    // Undone from the menu: the question comes again.
    state.SetRememberedCloseAnswer(reader::ReaderState::CloseAnswer::Ask);
    QVERIFY(!state.ConfirmClose());
    QCOMPARE(m_view.questions.size(), remembered ? 2 : 3);
}

void ReaderStateTest::reopenLastBook_declinedOtherBookIsOfferedBeforeTheRecord_data()
{
    QTest::addColumn<bool>("declined");
    QTest::addColumn<Answer>("toOffer");
    QTest::addColumn<int>("questions");
    QTest::addColumn<QByteArray>("opened");
    QTest::addColumn<int>("chapter");
    // The kept place names the book read last even when the record names another.
    QTest::newRow("kept, not declined") << false << Answer::Cancel << 0 << G("乙") << 4;
    QTest::newRow("declined, taken") << true << Answer::Yes << 1 << G("乙") << 4;
    QTest::newRow("declined, refused") << true << Answer::No << 1 << G("甲") << 2;
}

void ReaderStateTest::reopenLastBook_declinedOtherBookIsOfferedBeforeTheRecord()
{
    QFETCH(bool, declined);
    QFETCH(Answer, toOffer);
    QFETCH(int, questions);
    QFETCH(QByteArray, opened);
    QFETCH(int, chapter);
    const QString first = MakeBook(u"甲.txt"_qs, 5);
    const QString second = MakeBook(u"乙.txt"_qs, 5);
    QVERIFY(core::WriteIniValues(m_data->Settings(), {{G("阅读记录"), G("上次阅读"), core::ToGbk(first)}, {G("阅读记录"), G("甲"), "2"},
                                              {G("自动位置"), G("上次阅读"), core::ToGbk(second)},
                                              {G("自动位置"), G("乙"), declined ? G("4,0,否") : QByteArray("4,0")}}));
    m_view.answer = toOffer;
    reader::ReaderState state(m_view, m_data->Root(), m_data->Settings());
    state.ReopenLastBook();
    QCOMPARE(m_view.questions.size(), questions);
    QCOMPARE(state.BookName(), opened);
    QCOMPARE(state.CurrentChapter(), chapter);
}

void ReaderStateTest::progress_figuresFromTheBooksSizes_data()
{
    QTest::addColumn<QByteArray>("front");
    QTest::addColumn<int>("chapter");
    QTest::addColumn<int>("linesDown");
    QTest::addColumn<bool>("atEnd");
    // Chapters grow (chapter k has k lines), so a figure taken from the wrong chapter's size
    // or the wrong sum of the ones before shows.
    QTest::newRow("first chapter, at its top") << QByteArray() << 1 << 0 << false;
    QTest::newRow("inside chapter 4") << QByteArray() << 4 << 2 << false;
    QTest::newRow("end of the last chapter") << QByteArray() << 6 << 0 << true;
    QTest::newRow("front matter counts in the book") << G("内容简介\r\n作者\r\n") << 3 << 1 << false;
    QTest::newRow("inside the front matter") << G("内容简介\r\n作者\r\n") << 0 << 1 << false;
}

void ReaderStateTest::progress_figuresFromTheBooksSizes()
{
    QFETCH(QByteArray, front);
    QFETCH(int, chapter);
    QFETCH(int, linesDown);
    QFETCH(bool, atEnd);
    reader::ReaderState state(m_view, m_data->Root(), m_data->Settings());
    m_view.pageLines = 1;
    m_view.path = MakeBook(u"长夜.txt"_qs, 6, front);
    state.OpenBook();
    if (chapter == 0)
        state.FirstPage();
    else
        state.ShowChapter(chapter);
    for (int line = 0; line < linesDown; ++line)
        m_view.ScrollText(reader::ReaderView::Scroll::LineDown);
    // The sizes as they stand on disk: the cache file of every page, in the list's order.
    QList<qint64> sizes;
    for (int row = 0; row < state.PageCount(); ++row) {
        const QString name = row == 0 && !front.isEmpty() ? u"卷首"_qs : core::FromGbk(m_view.rows[row][1]);
        sizes.append(QFileInfo(state.BookDir() + name + u".txt"_qs).size());
        QVERIFY(sizes.back() > 0);
    }
    const int page = state.CurrentPage();
    qint64 before = 0;
    qint64 total = 0;
    for (int row = 0; row < sizes.size(); ++row) {
        total += sizes[row];
        before += row < page ? sizes[row] : 0;
    }
    const qint64 top = atEnd ? sizes[page] : m_view.TopLineOffset();
    QVERIFY(atEnd || linesDown == 0 || top > 0);
    const reader::ReadingProgress progress = state.Progress(atEnd);
    QCOMPARE(progress.chapter, chapter);
    QCOMPARE(progress.chapters, 6);
    QCOMPARE(progress.chapterPercent, 100.0 * double(top) / double(sizes[page]));
    QCOMPARE(progress.bookPercent, 100.0 * double(before + top) / double(total));
    QCOMPARE(progress.pageBytesLeft, sizes[page] - top);
    QCOMPARE(progress.bookOffset, before + top);
}

void ReaderStateTest::chapterNumbers_firstRowOfARepeatedNumber()
{
    // 第3回 stands twice, as 第三十五回 does in 三国演义: the row count runs one ahead of the
    // numbers after it, and a number goes to the row the list shows it in.
    const QByteArray book = G("第1回 甲\r\n一\r\n第2回 乙\r\n二\r\n第3回 丙上\r\n三\r\n第3回 丙下\r\n三\r\n"
                              "第四回 丁\r\n四\r\n第5回 戊\r\n五\r\n");
    reader::ReaderState state(m_view, m_data->Root(), m_data->Settings());
    m_view.path = m_data->Book(u"回目.txt"_qs, book);
    state.OpenBook();
    QCOMPARE(state.ChapterCount(), 6);
    QCOMPARE(state.ChapterNumberRange(), (std::pair<qint64, qint64>{1, 5}));
    QCOMPARE(state.RowOfChapterNumber(3), 2);
    QCOMPARE(state.RowOfChapterNumber(4), 4);
    QCOMPARE(state.RowOfChapterNumber(5), 5);
    QCOMPARE(state.RowOfChapterNumber(6), -1);
}

// A chapter of 60 numbered lines (about 1 KB) shown in windows of 200 bytes: reading on
// through it must pass every line at the top in order, never hold more than a window and a
// line, and go on into chapter 2; reading back from chapter 2 must come in at its last line.
static QByteArray LongChapterBook()
{
    QByteArray text = G("第1章 长\n");
    for (int k = 1; k <= 60; ++k)
        text += G("第") + QByteArray::number(k).rightJustified(2, '0') + G("行他说了一句话。\n");
    return text + G("第2章 短\n完。\n");
}

void ReaderStateTest::longPage_shownInAWindowThatMovesWithTheReader()
{
    m_view.path = m_data->Book(u"长卷.txt"_qs, LongChapterBook());
    reader::ReaderState state(m_view, m_data->Root(), m_data->Settings());
    state.SetPageWindow(400, 200);
    state.OpenBook();
    QCOMPARE(state.CurrentChapter(), 1);
    QVERIFY(m_view.chapterText.startsWith(G("第1章 长\n")));
    QVERIFY(m_view.chapterText.size() < 260);
    qsizetype lastTop = -1;
    QList<int> linesAtTop;
    while (state.CurrentChapter() == 1) {
        QVERIFY(m_view.chapterText.size() < 260);
        const qsizetype top = state.TopLine();
        QVERIFY2(top > lastTop, qPrintable(QString::number(top)));
        lastTop = top;
        // "第NN行": the number of the line at the top (the heading gives none).
        bool numbered = false;
        const int number = m_view.chapterText.mid(m_view.TopLineOffset() + 2, 2).toInt(&numbered);
        if (numbered)
            linesAtTop << number;
        state.ReadOn(reader::ReaderView::Scroll::LineDown);
    }
    QList<int> every;
    for (int k = 1; k <= 60 - m_view.pageLines + 1; ++k)
        every << k;
    QCOMPARE(linesAtTop, every);
    QCOMPARE(state.CurrentChapter(), 2);
    // Back into chapter 1 at its end: its last lines are shown.
    state.ReadOn(reader::ReaderView::Scroll::LineUp);
    QCOMPARE(state.CurrentChapter(), 1);
    QVERIFY(m_view.chapterText.endsWith(G("第60行他说了一句话。\n")));
    QVERIFY(m_view.chapterText.size() < 260);
}

void ReaderStateTest::longPage_placesAndHitsShowInAWindowAroundThem()
{
    m_view.path = m_data->Book(u"长卷.txt"_qs, LongChapterBook());
    const QByteArray book = LongChapterBook();
    const qsizetype line40 = book.indexOf(G("第40行"));
    {
        reader::ReaderState state(m_view, m_data->Root(), m_data->Settings());
        state.SetPageWindow(400, 200);
        state.OpenBook();
        // A hit far into the chapter: shown and selected in a window around it.
        QVERIFY(SearchToTheEnd(state, {G("第40行"), false, false}));
        QCOMPARE(state.Hits().size(), 1);
        state.NextHit();
        QCOMPARE(m_view.selection, G("第40行"));
        QVERIFY(m_view.chapterText.size() < 260);
        // The place kept is the chapter's own offset, and the next start comes back to it.
        QCOMPARE(state.TopLine(), line40);
        QVERIFY(state.KeepPlace());
    }
    m_view = FakeReaderView();
    m_view.path = m_data->Path(u"长卷.txt"_qs);
    reader::ReaderState again(m_view, m_data->Root(), m_data->Settings());
    again.SetPageWindow(400, 200);
    again.OpenBook();
    QCOMPARE(again.CurrentChapter(), 1);
    QCOMPARE(again.TopLine(), line40);
    QVERIFY(m_view.chapterText.mid(m_view.TopLineOffset()).startsWith(G("第40行")));
}

void ReaderStateTest::longPage_endOfALineLongerThanTheWindowShowsItsLastPart_data()
{
    QTest::addColumn<QByteArray>("line");
    // 67,200 bytes of double-byte characters after the 9 bytes of "第1章 长\n", longer than a
    // window and the reach beyond it where a line end is looked for: a window of 201 bytes
    // wanted from the end starts on an odd count back, inside a character, unless the start
    // is counted in pairs from the end.
    const QByteArray hanzi = G("天地玄黄宇宙洪荒日月盈昃辰宿列张").repeated(2100);
    QTest::newRow("double-byte only, the book's last byte") << hanzi;
    // The line break at the end is the only one near it: the window started after it, empty.
    QTest::newRow("double-byte only, a line end after") << hanzi + "\n";
    QTest::newRow("blank lines after") << hanzi + "\r\n\r\n\r\n";
    // A single-byte letter among them is a sure character end.
    QTest::newRow("letters between") << QByteArray(hanzi).insert(hanzi.size() - 100, "ab").append('x');
}

static QSet<qsizetype> CharacterStarts(const QByteArray &text)
{
    QSet<qsizetype> starts;
    const auto *begin = reinterpret_cast<const unsigned char *>(text.constData());
    for (const auto *p = begin; p < begin + text.size(); p += core::GbkCharLength(p, begin + text.size()))
        starts.insert(p - begin);
    return starts;
}

// A book of one line (a web page saved as text) shown a window at a time: End, or the place
// kept there, showed a blank page, and the next start opened on it again.
void ReaderStateTest::longPage_endOfALineLongerThanTheWindowShowsItsLastPart()
{
    QFETCH(QByteArray, line);
    const QByteArray page = G("第1章 长\n") + line;
    m_view.path = m_data->Book(u"一行.txt"_qs, page);
    for (int start = 1; start <= 2; ++start) {
        FakeReaderView view;
        view.path = m_view.path;
        reader::ReaderState state(view, m_data->Root(), m_data->Settings());
        state.SetPageWindow(400, 201);
        state.OpenBook();
        if (start == 1)
            state.ToPageEnd();
        QVERIFY2(!core::FromGbk(view.chapterText).trimmed().isEmpty(), qPrintable(u"start %1"_qs.arg(start)));
        QVERIFY2(view.chapterText.size() <= 201 + 8, qPrintable(u"%1 %2"_qs.arg(start).arg(view.chapterText.size())));
        QVERIFY(page.endsWith(view.chapterText));
        // Whole characters from the first byte on: no byte is read as the half of another.
        // (Pairs read one byte off are mostly other valid characters, so the text must start
        // where a character of the line starts.)
        QVERIFY(CharacterStarts(line).contains(line.size() - view.chapterText.size()));
        QVERIFY(state.KeepPlace());
    }
}

QTEST_GUILESS_MAIN(ReaderStateTest)
#include "readerstate_test.moc"
