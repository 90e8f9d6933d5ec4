#include "core/booksplitter.h"
#include "core/codepage.h"
#include "core/reflow.h"
#include "core/shownsearch.h"
#include "testsupport.h"
#include "windowsearch.h"

#include <QTest>

using namespace testsupport;

namespace {

constexpr int LineWidth = 13;  // characters per hard-wrapped line
constexpr int Words = 30;

struct WrappedBook
{
    QByteArray text;  // GBK, hard-wrapped
    int uncut = 0;    // words that stand whole on one line
};

// One paragraph of fillers of 1 to 7 characters, each followed by 刘老老, wrapped every
// LineWidth characters: the word's start moves through every column, so the breaks cut it after
// its first and after its second character many times over. A search of the stored bytes finds
// only the words no break cuts.
WrappedBook MakeWrappedBook()
{
    const QString fillers = u"天地玄黄宇宙洪荒日月盈昃辰宿"_qs;
    QString paragraph;
    WrappedBook book;
    for (int k = 0; k < Words; ++k) {
        paragraph += fillers.left(k % 7 + 1);
        const qsizetype column = paragraph.size() % LineWidth;
        if (column + 3 <= LineWidth)
            ++book.uncut;
        paragraph += u"刘老老"_qs;
    }
    paragraph += u"。"_qs;
    for (qsizetype at = 0; at < paragraph.size(); at += LineWidth)
        book.text += core::ToGbk(paragraph.mid(at, LineWidth)) + '\n';
    return book;
}

} // namespace

class ShownSearchTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void find_countsWhatTheViewShows_data();
    void find_countsWhatTheViewShows();
    void searchBookAsShown_findsEveryCutOnceAcrossPieces_data();
    void searchBookAsShown_findsEveryCutOnceAcrossPieces();
    void searchBookAsShown_findsACutAtAPiecesStart();
    void find_convertedCountsAsTheConvertedPage_data();
    void find_convertedCountsAsTheConvertedPage();
};

void ShownSearchTest::find_countsWhatTheViewShows_data()
{
    QTest::addColumn<bool>("join");
    QTest::addColumn<bool>("toTraditional");
    QTest::addColumn<bool>("clean");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("all");  // every word (joined), or only those no break cuts
    QTest::newRow("as stored") << false << false << false << false << u"刘老老"_qs << false;
    QTest::newRow("joined") << true << false << false << false << u"刘老老"_qs << true;
    QTest::newRow("joined, expression") << true << false << false << true << u"刘老+"_qs << true;
    QTest::newRow("traditional, not joined") << false << true << false << false << u"劉老老"_qs << false;
    QTest::newRow("traditional, joined") << true << true << false << false << u"劉老老"_qs << true;
    QTest::newRow("cleaned, joined") << true << false << true << false << u"刘姥姥"_qs << true;
    QTest::newRow("cleaned away") << true << false << true << false << u"刘老老"_qs << true;
}

void ShownSearchTest::find_countsWhatTheViewShows()
{
    QFETCH(bool, join);
    QFETCH(bool, toTraditional);
    QFETCH(bool, clean);
    QFETCH(bool, regex);
    QFETCH(QString, query);
    QFETCH(bool, all);
    const WrappedBook book = MakeWrappedBook();
    // The fixture cuts words: a search of the stored bytes misses some.
    QVERIFY(book.uncut < Words && book.uncut > 0);

    core::ShownForm form;
    form.join = join;
    if (toTraditional)
        form.script = core::ScriptConverter::Direction::SimplifiedToTraditional;
    if (clean)
        form.cleaning = {{u"老老"_qs, core::ToGbk(u"姥姥"_qs)}};
    const core::ShownSearch search(form);
    core::RegexOutcome outcome;
    const QList<core::TextHit> hits = search.Find(book.text, {core::ToGbk(query), regex, false}, &outcome);
    QVERIFY(outcome.IsOk());
    const bool cleanedAway = clean && query == u"刘老老"_qs;
    QCOMPARE(hits.size(), cleanedAway ? 0 : all ? Words : book.uncut);
    // Each hit's stored bytes are the whole word, the line break it spans included.
    for (const core::TextHit &hit : hits) {
        QByteArray stored = book.text.sliced(hit.start, hit.length);
        stored.replace('\n', QByteArray());
        QCOMPARE(core::FromGbk(stored), u"刘老老"_qs);
    }
}

void ShownSearchTest::searchBookAsShown_findsEveryCutOnceAcrossPieces_data()
{
    QTest::addColumn<bool>("toTraditional");
    QTest::newRow("joined only: read in pieces") << false;
    QTest::newRow("joined and converted: laid out in pages") << true;
}

// Every line but the first starts with the tail of a word the line before begins ("刘" at its
// end, "老老" at the next one's start), in a chapter of over a megabyte: the book is read in
// pieces that end after a line break, so some piece starts with a cut word's tail, and the
// pages with cuts must be found there too. Chapter 2 has the wrapped paragraph, chapter 3 no cut.
void ShownSearchTest::searchBookAsShown_findsEveryCutOnceAcrossPieces()
{
    QFETCH(bool, toTraditional);
    const QByteArray line = G("老老天地玄黄宇宙洪荒日月盈刘\n");
    constexpr int Lines = 50000;
    QByteArray text = G("第1章 甲\n");
    text += G("刘") + '\n';
    for (int k = 0; k < Lines; ++k)
        text += line;
    text += G("老老。\n第2章 乙\n") + MakeWrappedBook().text + G("第3章 丙\n刘老老来了。\n");
    QVERIFY(text.size() > 1 << 20);
    DataFolder data;
    const QString book = data.Book(u"书.txt"_qs, text);
    QList<QByteArray> titles;
    const core::SplitResult split = SplitInto(book, data.Root(), titles);
    QCOMPARE(split.chapterCount, 3);
    core::ShownForm form;
    form.join = true;
    if (toTraditional)
        form.script = core::ScriptConverter::Direction::SimplifiedToTraditional;
    const QByteArray query = toTraditional ? G("劉老老") : G("刘老老");
    core::RegexOutcome outcome;
    const QList<core::PageHits> pages = SearchAsTheWindow(book, data.Root(), split, {query, false, false}, form, &outcome);
    QVERIFY(outcome.IsOk());
    QCOMPARE(pages.size(), 3);
    QCOMPARE(pages[0].hits.size(), Lines + 1);
    QCOMPARE(pages[1].hits.size(), Words);
    QCOMPARE(pages[2].hits.size(), 1);
}

// The search reads the book in blocks of 2^20 bytes. The chapter's one word cut by joining
// stands near the first block's end, "刘" ending a line and "老老" starting the next: the page
// put together across the blocks must hold both, and be searched as shown.
void ShownSearchTest::searchBookAsShown_findsACutAtAPiecesStart()
{
    const QByteArray query = G("刘老老");
    QByteArray text = G("第1章 甲\n");
    while (text.size() < (1 << 20) + 4096)
        text += G("天地玄黄宇宙洪荒日月盈昃辰宿\n");
    text += G("第2章 乙\n刘老老来了。\n");
    const qsizetype cut = text.lastIndexOf('\n', (1 << 20) + query.size() - 1) + 1;
    // Same byte lengths: the piece ends where it did.
    text.replace(cut - 3, 2, G("刘"));
    text.replace(cut, 4, G("老老"));
    DataFolder data;
    const QString book = data.Book(u"书.txt"_qs, text);
    QList<QByteArray> titles;
    const core::SplitResult split = SplitInto(book, data.Root(), titles);
    QCOMPARE(split.chapterCount, 2);
    core::ShownForm form;
    form.join = true;
    const QList<core::PageHits> pages = SearchAsTheWindow(book, data.Root(), split, {query, false, false}, form);
    QCOMPARE(pages.size(), 2);
    QCOMPARE(pages[0].hits.size(), 1);
    QCOMPARE(text.sliced(pages[0].hits[0].start, pages[0].hits[0].length), G("刘\n老老"));
}

QTEST_GUILESS_MAIN(ShownSearchTest)
#include "shownsearch_test.moc"

void ShownSearchTest::find_convertedCountsAsTheConvertedPage_data()
{
    QTest::addColumn<bool>("toTraditional");
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("count");
    // Pages left unconverted must be only those where the stored bytes hold the query exactly
    // where the converted text does: each row has the query's characters come from other
    // characters, or change, so a search of the stored bytes counts wrong.
    QTest::newRow("s2t: from another character") << true << G("发生了事。\n头发很长。\n") << u"發"_qs << 1;
    QTest::newRow("s2t: from a phrase") << true << G("发生了事。\n头发很长。\n") << u"頭髮"_qs << 1;
    QTest::newRow("s2t: a character that changes") << true << G("发生\n") << u"发"_qs << 0;
    QTest::newRow("s2t: unchanged") << true << G("他的书，我的笔。\n") << u"的"_qs << 2;
    QTest::newRow("t2s: from several") << false << G("乾淨的衣服，幹活。\n") << u"干"_qs << 2;
    // Lines with 发 are converted, the line that holds 發 already is not: both hold the query.
    QTest::newRow("s2t: some lines converted")
        << true << G("甲\r\n发生了事，又发生了。\r\n他的發生\r\n乙\n发生") << u"發生"_qs << 4;
    QTest::newRow("s2t: after a byte that forms no character")
        << true << QByteArray("\xFF") + G("发生\n") << u"發生"_qs << 1;
    // Converted, the byte stands as U+FFFD in four bytes: the hit after it moves in the shown
    // text but not in the stored bytes.
    QTest::newRow("s2t: unchanged, after a byte that forms no character")
        << true << QByteArray("\xFF") + G("他的书\n") << u"的"_qs << 1;
}

void ShownSearchTest::find_convertedCountsAsTheConvertedPage()
{
    QFETCH(bool, toTraditional);
    QFETCH(QByteArray, page);
    QFETCH(QString, query);
    QFETCH(int, count);
    const auto direction = toTraditional ? core::ScriptConverter::Direction::SimplifiedToTraditional
                                         : core::ScriptConverter::Direction::TraditionalToSimplified;
    const core::ScriptConverter converter(direction);
    QVERIFY(converter.IsOpen());
    const core::SearchQuery wanted{core::ToGbk(query), false, false};
    QCOMPARE(core::FindInText(converter.Convert(page), wanted).size(), count);
    core::ShownForm form;
    form.script = direction;
    for (const bool join : {false, true}) {
        form.join = join;
        // Where the view shows them: the page made as shown, its hits mapped back.
        core::DisplayOptions options;
        options.join = join;
        options.converter = &converter;
        const core::ShownText shown = core::ShowText(page, options);
        QList<qsizetype> starts;
        for (const core::TextHit &hit : core::FindInText(shown.text, wanted))
            starts.append(shown.ToStored(hit.start));
        const core::ShownSearch search(form);
        QList<qsizetype> found;
        for (const core::TextHit &hit : search.Find(page, wanted))
            found.append(hit.start);
        QCOMPARE(found, starts);
        QCOMPARE(found.size(), count);
    }
}
