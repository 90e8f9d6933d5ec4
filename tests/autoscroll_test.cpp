#include "fakeviews.h"
#include "reader/autoscroll.h"
#include "reader/readerstate.h"
#include "reader/speechsettings.h"
#include "testsupport.h"

#include <QTest>

using namespace testsupport;
using namespace Qt::StringLiterals;

class AutoScrollTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void advance_linesAtThePaceOnAcrossTheChapterEnd();
    void speed_changedAndKept();
    void start_withoutAPageDoesNothing();
};

// Chapters of six lines in a view of three: the chapter's end is shown after three lines'
// time, stays shown three lines' time more (its last lines are read), then chapter 2 shows at
// its top. A view that turned at once, or never, fails the checks between.
void AutoScrollTest::advance_linesAtThePaceOnAcrossTheChapterEnd()
{
    DataFolder data;
    FakeReaderView view;
    reader::ReaderState state(view, data.Root(), data.Settings());
    view.path = data.Book(u"书.txt"_s, MadeBook({.chapters = 2, .linesPerChapter = 5}));
    state.OpenBook();
    reader::SpeechSettings settings;
    settings.scrollSpeed = 60;  // a line a second
    settings.Write(data.Settings());

    reader::AutoScroll scroll(state, view);
    scroll.SetLinesInView(view.pageLines);
    scroll.Start();
    QVERIFY(scroll.IsRunning());
    scroll.Advance(250);
    QCOMPARE(scroll.LineFraction(), 0.25);  // a quarter of the way to the next line
    scroll.Advance(749);
    QCOMPARE(view.top, 0);
    scroll.Advance(1);
    QCOMPARE(view.top, 1);
    QCOMPARE(scroll.LineFraction(), 0.0);
    scroll.Advance(2000);
    QCOMPARE(view.top, 3);  // the chapter's end is shown
    scroll.Advance(2500);
    QCOMPARE(state.CurrentChapter(), 1);
    QCOMPARE(view.top, 3);
    QCOMPARE(scroll.LineFraction(), 0.0);  // held at the end: the text stands
    scroll.Advance(-500);  // a clock that went back moves nothing
    QCOMPARE(state.CurrentChapter(), 1);
    scroll.Advance(500);
    QCOMPARE(state.CurrentChapter(), 2);
    QCOMPARE(view.top, 0);
    // Paused, it stands still whatever time passes.
    scroll.Pause();
    scroll.Advance(10000);
    QCOMPARE(view.top, 0);
    // At the book's end it pauses by itself.
    scroll.Start();
    scroll.Advance(60000);
    QVERIFY(!scroll.IsRunning());
    QCOMPARE(state.CurrentChapter(), 2);
    QCOMPARE(view.top, 3);
}

void AutoScrollTest::speed_changedAndKept()
{
    DataFolder data;
    FakeReaderView view;
    reader::ReaderState state(view, data.Root(), data.Settings());
    reader::AutoScroll scroll(state, view);
    QCOMPARE(scroll.Speed(), 20);
    scroll.Faster();
    QCOMPARE(scroll.Speed(), 22);
    QCOMPARE(reader::SpeechSettings::Read(data.Settings()).scrollSpeed, 22);
    scroll.SetSpeed(1);
    scroll.Slower();
    QCOMPARE(scroll.Speed(), 1);  // never stands still
    scroll.SetSpeed(5000);
    QCOMPARE(scroll.Speed(), reader::SpeechSettings::MostScrollSpeed);
    QCOMPARE(reader::SpeechSettings::Read(data.Settings()).scrollSpeed, reader::SpeechSettings::MostScrollSpeed);
}

void AutoScrollTest::start_withoutAPageDoesNothing()
{
    DataFolder data;
    FakeReaderView view;
    reader::ReaderState state(view, data.Root(), data.Settings());
    reader::AutoScroll scroll(state, view);
    scroll.Start();
    QVERIFY(!scroll.IsRunning());
}

QTEST_GUILESS_MAIN(AutoScrollTest)
#include "autoscroll_test.moc"
