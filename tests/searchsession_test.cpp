#include "testsupport.h"

#include "reader/searchsession.h"

#include <QTest>

using namespace testsupport;

// The search's hits and the moves between them, without a book or a view: three pages read
// from memory, the query "ab" standing twice on page 0, not at all on page 1 and once on
// page 2, so a move from the empty page must find the next page's hit and a move past the last
// hit must come round to the first.
class SearchSessionTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nextAndPrevious_fromThePlaceShown_data();
    void nextAndPrevious_fromThePlaceShown();
    void stop_forgetsTheHitsAndThePages();
    void invalidQuery_isRefused();
    void hitLimit_endsTheSearchAndSaysSo_data();
    void hitLimit_endsTheSearchAndSaysSo();
};

namespace {

const QList<QByteArray> Pages{"ab..ab", "....", "..ab"};

reader::SearchSession::Source PagesSource(int *readersMade = nullptr)
{
    reader::SearchSession::Source source;
    source.reader = [readersMade] {
        if (readersMade)
            ++*readersMade;
        return [](int page) { return Pages.value(page); };
    };
    source.pageCount = int(Pages.size());
    return source;
}

void RunToTheEnd(reader::SearchSession &search)
{
    while (search.Running())
        search.Continue(1000);
    search.Continue(0);
}

} // namespace

void SearchSessionTest::nextAndPrevious_fromThePlaceShown_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("page");
    QTest::addColumn<qsizetype>("offset");
    QTest::addColumn<int>("next");
    QTest::addColumn<int>("previous");
    // Hits: 0 = page 0 at 0, 1 = page 0 at 4, 2 = page 2 at 2.
    QTest::newRow("none current, top of page 0") << -1 << 0 << qsizetype(0) << 0 << 2;
    QTest::newRow("none current, between the hits of page 0") << -1 << 0 << qsizetype(2) << 1 << 0;
    QTest::newRow("none current, the empty page") << -1 << 1 << qsizetype(0) << 2 << 1;
    QTest::newRow("none current, past the last hit") << -1 << 2 << qsizetype(3) << 0 << 2;
    QTest::newRow("current on the page shown goes on from it") << 1 << 0 << qsizetype(0) << 2 << 0;
    QTest::newRow("current elsewhere: the place counts") << 0 << 2 << qsizetype(0) << 2 << 1;
    QTest::newRow("last current comes round") << 2 << 2 << qsizetype(0) << 0 << 1;
}

void SearchSessionTest::nextAndPrevious_fromThePlaceShown()
{
    QFETCH(int, current);
    QFETCH(int, page);
    QFETCH(qsizetype, offset);
    QFETCH(int, next);
    QFETCH(int, previous);
    reader::SearchSession search;
    QVERIFY(search.Start({"ab", false, false}, PagesSource()));
    RunToTheEnd(search);
    QCOMPARE(search.Hits().size(), 3);
    search.SetCurrent(current);
    QCOMPARE(search.NextFrom(page, offset), next);
    QCOMPARE(search.PreviousFrom(page, offset), previous);
}

void SearchSessionTest::stop_forgetsTheHitsAndThePages()
{
    int readersMade = 0;
    reader::SearchSession search;
    QVERIFY(search.Start({"ab", false, false}, PagesSource(&readersMade)));
    RunToTheEnd(search);
    // The worker's reader and one for the pages asked for here: a reader serves one thread.
    QCOMPARE(search.PageText(2), QByteArray("..ab"));
    QCOMPARE(readersMade, 2);
    search.Stop();
    QVERIFY(search.Hits().isEmpty());
    QCOMPARE(search.Current(), -1);
    QCOMPARE(search.NextFrom(0, 0), -1);
    QVERIFY(search.PageText(2).isEmpty());
}

void SearchSessionTest::invalidQuery_isRefused()
{
    reader::SearchSession search;
    QVERIFY(!search.Start({"(", true, false}, PagesSource()));
    QVERIFY(!search.Start({{}, false, false}, PagesSource()));
    QVERIFY(!search.Running());
    QVERIFY(!reader::SearchSession::QueryError({"(", true, false}).isEmpty());
}

void SearchSessionTest::hitLimit_endsTheSearchAndSaysSo_data()
{
    QTest::addColumn<qsizetype>("limit");
    QTest::addColumn<int>("listed");
    QTest::addColumn<bool>("capped");
    // Page 0's two hits fill a limit of two; page 2's hit is the one more.
    QTest::newRow("cut inside a page") << qsizetype(1) << 1 << true;
    QTest::newRow("reached at a page's end, a hit after it") << qsizetype(2) << 2 << true;
    QTest::newRow("reached by the last hit") << qsizetype(3) << 3 << false;
}

void SearchSessionTest::hitLimit_endsTheSearchAndSaysSo()
{
    QFETCH(qsizetype, limit);
    QFETCH(int, listed);
    QFETCH(bool, capped);
    reader::SearchSession::Source source = PagesSource();
    source.hitLimit = limit;
    reader::SearchSession search;
    QVERIFY(search.Start({"ab", false, false}, std::move(source)));
    RunToTheEnd(search);
    QCOMPARE(search.Hits().size(), listed);
    QCOMPARE(search.Capped(), capped);
}

QTEST_GUILESS_MAIN(SearchSessionTest)
#include "searchsession_test.moc"
