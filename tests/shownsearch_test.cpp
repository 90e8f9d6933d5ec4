#include "core/codepage.h"
#include "core/shownsearch.h"
#include "testsupport.h"

#include <QTest>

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

QTEST_GUILESS_MAIN(ShownSearchTest)
#include "shownsearch_test.moc"
