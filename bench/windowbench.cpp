// moyexuan-bench-window: the window's share of reading, offscreen: filling the chapter list and
// showing chapters. Started by "moyexuan-bench window [ROWS]"; "moyexuan-bench window rules BOOK"
// measures the heading-rules workbench alone.

#include "bench/headlessview.h"
#include "core/bookfile.h"
#include "core/booktext.h"
#include "core/codepage.h"
#include "core/heappages.h"
#include "core/reflow.h"
#include "core/scriptconverter.h"
#include "core/sentences.h"
#include "reader/readerstate.h"
#include "shell/dialogs.h"
#include "shell/filedroptarget.h"
#include "core/cleaningrulesfile.h"
#include "shell/cleaningrulespage.h"
#include "shell/headingrulesdialog.h"
#include "shell/mainwindow.h"
#include "shell/pagelayoutdialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QSet>
#include <QSpinBox>
#include <QTreeWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <memory>
#include <cstdio>
#include <vector>

#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

class NoDialogs : public shell::Dialogs
{
public:
    reader::ReaderView::Answer AskYesNoCancel(const QString &) override { return reader::ReaderView::Answer::No; }
    reader::ReaderView::Answer AskYesNoCancelOrRemember(const QString &, bool &) override
    {
        return reader::ReaderView::Answer::No;
    }
    void ShowMessage(const QString &) override {}
    std::optional<shell::FontChoice> ChooseFont(const shell::FontRequest &) override { return std::nullopt; }
    std::optional<shell::FilePick> ChooseFiles(const QString &, const QString &, const QString &) override
    {
        return std::nullopt;
    }
    std::optional<QColor> ChooseColor(const QColor &) override { return std::nullopt; }
    std::optional<int> AskNumber(const QString &, const QString &, int, int, int) override { return std::nullopt; }
    std::optional<QString> AskText(const QString &, const QString &, const QString &) override { return std::nullopt; }
    std::optional<QString> ChooseSaveFile(const QString &, const QString &, const QString &) override
    {
        return std::nullopt;
    }
    std::optional<reader::SpeechSettings> AskSpeechSettings(const reader::SpeechSettings &) override
    {
        return std::nullopt;
    }
};

int KeepingPlace(const QByteArray &chapterText);
void MarkingSentences(shell::MainWindow &window, const QByteArray &chapter);

int Window(int argc, char *argv[], int rows)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    NoDialogs dialogs;
    shell::FileDropTarget drop;
    shell::MainWindow window(dir.path(), dialogs, drop);
    window.Start();
    window.show();
    QCoreApplication::processEvents();

    std::vector<double> fills, shows, transformed, layouts;
    const core::ScriptConverter converter(core::ScriptConverter::Direction::SimplifiedToTraditional);
    const QSet<QByteArray> repeated = {core::FoldedLine(core::ToGbk(u"本书由某网站整理"_s))};
    QByteArray chapter;
    while (chapter.size() < 50 * 1024)
        chapter += core::ToGbk(u"　　天下大势，分久必合，合久必分。周末七国分争，并入于秦。\r\n"_s);
    // The reading logic holds the titles already; only the window's part is timed.
    QList<QByteArray> titles;
    for (int i = 1; i <= rows; ++i)
        titles.append(core::ToGbk(u"第"_s + QString::number(i) + u"章 风起"_s));
    // The chapter with lines joined, repeated lines left out and 简→繁, shown; then the rest of
    // its layout, which follows right after it shows.
    const auto showTransformed = [&](std::vector<double> &shown, std::vector<double> &laidOut) {
        QElapsedTimer clock;
        clock.start();
        core::DisplayOptions options;
        options.join = true;
        options.converter = &converter;
        options.hidden = &repeated;
        window.SetChapterText(core::ShowText(chapter, options).text);
        window.repaint();
        shown.push_back(double(clock.nsecsElapsed()) / 1e6);
        clock.restart();
        QCoreApplication::processEvents();
        laidOut.push_back(double(clock.nsecsElapsed()) / 1e6);
    };
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer clock;
        clock.start();
        window.ShowChapterRows({titles, {}});
        window.SelectRow(rows / 2);
        window.repaint();
        fills.push_back(double(clock.nsecsElapsed()) / 1e6);

        clock.restart();
        window.SetChapterText(chapter);
        window.repaint();
        shows.push_back(double(clock.nsecsElapsed()) / 1e6);

        showTransformed(transformed, layouts);
    }
    // The chapter filter (Ctrl+L) over every row, a keystroke at a time: each shows the rows
    // whose title holds the text typed so far. The first keystroke also folds the titles once.
    auto *filter = window.findChild<QLineEdit *>(u"chapterFilter"_s);
    const QAbstractItemModel *listed = window.findChild<QTableView *>(u"超级列表框1"_s)->model();
    std::printf("window: chapter filter over %d rows, a keystroke at a time:\n", rows);
    for (const QString &text : {u"1"_s, u"12"_s, u"123"_s, u"1234"_s, u"123"_s, u"风"_s, u"风起"_s, u"x"_s, QString()}) {
        QElapsedTimer clock;
        clock.start();
        filter->setText(text);
        window.repaint();
        std::printf("  \"%s\": %d rows shown in %.1f ms\n", qPrintable(text), listed->rowCount(),
                    double(clock.nsecsElapsed()) / 1e6);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("window: peak memory so far %ld MB\n", usage.ru_maxrss / 1024);
    // The same with the lines spaced at 150 %.
    shell::PageLayoutDialog *layoutDialog = window.OpenPageLayout();
    layoutDialog->lineSpacingBox->setValue(150);
    layoutDialog->close();
    std::vector<double> spaced, spacedLayouts;
    for (int round = 0; round < 5; ++round)
        showTransformed(spaced, spacedLayouts);
    MarkingSentences(window, chapter);
    // A chapter of one 20 MB line without a break (a book with CR-only line ends, say).
    QElapsedTimer clock;
    clock.start();
    window.SetChapterText(QByteArray(20 << 20, 'x'));
    window.repaint();
    std::printf("window: a 20 MB line shown in %.0f ms\n", double(clock.nsecsElapsed()) / 1e6);
    std::printf("window: %d rows filled and shown in %.2f ms, a %lld KB chapter shown in %.2f ms, "
                "with lines joined, repeated lines left out and 简→繁 in %.2f ms; the rest of its layout "
                "follows in %.2f ms (medians of 5)\n",
                rows, Median(fills), qlonglong(chapter.size() / 1024), Median(shows), Median(transformed),
                Median(layouts));
    std::printf("window: the same at 150 %% line spacing shown in %.2f ms; the rest of its layout follows in %.2f ms\n",
                Median(spaced), Median(spacedLayouts));
    return KeepingPlace(chapter);
}

// What reading aloud costs the window per sentence: the mark moves on to the next sentence of
// the chapter, scrolling it into view when it leaves the lines shown, and the view repaints.
void MarkingSentences(shell::MainWindow &window, const QByteArray &chapter)
{
    window.SetChapterText(chapter);
    QCoreApplication::processEvents();
    const QString text = core::FromGbk(chapter);
    const QList<core::SentenceSpan> sentences = core::SplitSentences(text);
    const std::vector<qsizetype> bytes = core::Utf16ByteOffsets(chapter);
    std::vector<double> marks;
    for (const core::SentenceSpan &sentence : sentences) {
        QElapsedTimer clock;
        clock.start();
        const qsizetype start = bytes[size_t(sentence.start)];
        window.ShowSpokenRange(start, bytes[size_t(sentence.end)] - start);
        window.repaint();
        marks.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    const double slowest = marks.empty() ? 0 : *std::max_element(marks.begin(), marks.end());
    std::printf("window: %lld sentences of a %lld KB chapter marked in turn as read aloud (kept in view, "
                "repainted): median %.2f ms, slowest %.2f ms\n",
                qlonglong(marks.size()), qlonglong(chapter.size() / 1024), Median(marks), slowest);
}

// What keeping the place costs the reader: a PgDn with the place kept after the pause (the
// key restarts a timer and nothing more), and the write itself, which comes once the keys
// pause (or every few seconds while they do not).
int KeepingPlace(const QByteArray &chapterText)
{
    QTemporaryDir dir;
    QByteArray book;
    for (int k = 1; k <= 20; ++k)
        book += core::ToGbk(u"第"_s + QString::number(k) + u"章 风起\r\n"_s) + chapterText;
    const QString bookPath = dir.filePath(u"长夜.txt"_s);
    QFile file(bookPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(book) != book.size())
        return 1;
    file.close();
    NoDialogs dialogs;
    shell::FileDropTarget drop;
    shell::MainWindow window(dir.path(), dialogs, drop);
    window.Start(bookPath);
    window.show();
    QCoreApplication::processEvents();
    QWidget *view = window.findChild<QWidget *>(u"编辑框2"_s);
    std::vector<double> pages, writes;
    for (int round = 0; round < 200; ++round) {
        QElapsedTimer clock;
        clock.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
        QApplication::sendEvent(view, &press);
        // The status line is told right after the key, on the event loop.
        QCoreApplication::processEvents();
        window.repaint();
        pages.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (round % 10 == 9) {
            clock.restart();
            window.KeepPlaceNow();
            writes.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
    }
    std::printf("keeping the place: a PgDn shown in %.2f ms (median of 200, the status line told and the place's "
                "timer restarted by each); the place written in %.2f ms (median of 20, at a pause, not in a key's time)\n",
                Median(pages), Median(writes));
    return 0;
}

// How long the search panel takes to show its first hits in a book: the book's text laid out
// in pages, then the first turn of the search. Then an expression that backtracks without end:
// how long until the panel can say so, and the longest the window's thread waited for the
// search meanwhile (the search runs on a thread of its own).
int FirstResults(const QString &book, const QString &word)
{
    QTemporaryDir dir;
    HeadlessView view;
    reader::ReaderState state(view, dir.path() + u'/', dir.filePath(u"Configure.ini"_s));
    view.SetPathText(book);
    state.OpenBook();
    QElapsedTimer clock;
    clock.start();
    state.StartSearch({core::ToGbk(word), false, false});
    const qsizetype pages = state.ContinueSearch(15).size();
    std::printf("search panel: first %lld chapters with hits after %.0f ms (book opened before)\n",
                qlonglong(pages), double(clock.nsecsElapsed()) / 1e6);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long opened = usage.ru_maxrss / 1024;
    while (state.SearchRunning())
        state.ContinueSearch(15);
    getrusage(RUSAGE_SELF, &usage);
    std::printf("search panel: %lld hits after %.0f ms, peak memory %ld MB (%ld MB at the first hits)\n",
                qlonglong(state.Hits().size()), double(clock.nsecsElapsed()) / 1e6, usage.ru_maxrss / 1024, opened);
    clock.restart();
    state.StartSearch({core::ToGbk(u"(?:(.+)+[a-z]$|第)"_s), true, false});
    double longest = 0;
    while (state.SearchRunning()) {
        QElapsedTimer turn;
        turn.start();
        state.ContinueSearch(15);
        longest = qMax(longest, double(turn.nsecsElapsed()) / 1e6);
    }
    std::printf("search panel: \"(?:(.+)+[a-z]$|第)\" answered \"%s\" after %.0f ms; the window waited at most "
                "%.0f ms at a time\n",
                qPrintable(state.SearchOutcome().IsOk() ? u"a count"_s : state.SearchOutcome().reason),
                double(clock.nsecsElapsed()) / 1e6, longest);
    return 0;
}

// Follows a rule typed into the workbench until its list (or its refusal) shows: the time, and
// the longest the window's event loop was held meanwhile.
struct Followed
{
    double milliseconds = 0;
    double longestHold = 0;
};

Followed FollowRule(shell::HeadingRulesDialog &dialog, const QString &rule)
{
    QElapsedTimer clock;
    clock.start();
    QElapsedTimer hold;
    hold.start();
    dialog.ruleField->setText(rule);
    QMetaObject::invokeMethod(&dialog, "Refresh");
    double longest = double(hold.nsecsElapsed()) / 1e6;
    while (dialog.summary->text() == u"查找中…"_s) {
        hold.restart();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        longest = qMax(longest, double(hold.nsecsElapsed()) / 1e6);
    }
    // The list counts as shown once it is laid out and painted, as the reader's would be.
    hold.restart();
    dialog.repaint();
    longest = qMax(longest, double(hold.nsecsElapsed()) / 1e6);
    return {double(clock.nsecsElapsed()) / 1e6, longest};
}

// The chapters a workbench lists: the rows under each volume, and the rows outside any.
int ListedChapters(const QAbstractItemModel &list)
{
    int chapters = 0;
    for (int row = 0; row < list.rowCount(); ++row) {
        const QModelIndex top = list.index(row, 0);
        chapters += list.hasChildren(top) ? list.rowCount(top) : !top.data().toString().isEmpty();
    }
    return chapters;
}

long PeakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// How long the heading-rules workbench takes to follow a keystroke over the book: the rule's
// headings, flags and sizes found and the list filled, laid out and painted; then rules that
// backtrack without end. Alone (not after the search panel's measures), also how long the
// workbench takes to open and the peak memory beside the book's text.
int RuleRefresh(const QString &book, bool alone = false)
{
    const core::BookBytes bytes = core::ReadBook(book);
    const QByteArray text = core::DecodeBookText(bytes.bytes).text;
    const long read = PeakMegabytes();
    QElapsedTimer openClock;
    openClock.start();
    shell::HeadingRulesDialog dialog(text, QString(), false, false, [](const QString &, bool, bool) {}, nullptr);
    dialog.show();
    dialog.repaint();
    if (alone) {
        std::printf("heading rules: the workbench opened on %d chapters in %.0f ms\n",
                    ListedChapters(*dialog.chapters->model()), double(openClock.nsecsElapsed()) / 1e6);
    }
    // With cleaning rules set (the ready ones, for this book): the 净化 page counts their hits
    // when it is made; a keystroke in the rule field does not run them again.
    QElapsedTimer cleaningClock;
    cleaningClock.start();
    auto *cleaning = new shell::CleaningRulesPage(text, core::ReadyCleaningRules(), {},
                                                  [](const QList<core::CleaningRule> &, const QList<core::CleaningRule> &) {},
                                                  &dialog);
    dialog.AddPage(cleaning, u"净化"_s);
    std::printf("cleaning: %d rules counted over the book in %.0f ms\n", cleaning->rules->topLevelItemCount(),
                double(cleaningClock.nsecsElapsed()) / 1e6);
    std::vector<double> refreshes;
    for (const QString &rule : {u"^第.+章 "_s, u"^第.+章"_s, u"第.+章 .*"_s})
        refreshes.push_back(FollowRule(dialog, rule).milliseconds);
    std::printf("heading rules: a keystroke followed in %.0f ms (median of 3 rules, %d chapters listed)\n",
                Median(refreshes), ListedChapters(*dialog.chapters->model()));
    for (const QString &rule : {u"^(.+)+[a-z]$"_s, u"^(\\s*\\S+)*章 |^楔子"_s, u"(?:(.+)+[a-z]$|第)"_s}) {
        const Followed followed = FollowRule(dialog, rule);
        std::printf("heading rules: \"%s\" answered \"%s\" after %.0f ms; the window was held at most %.0f ms at a "
                    "time\n",
                    qPrintable(rule), qPrintable(dialog.summary->text().section(u'。', 0, 0)), followed.milliseconds,
                    followed.longestHold);
    }
    if (alone) {
        std::printf("heading rules: peak memory %ld MB, of which the book's text %lld MB (%ld MB when it was read)\n",
                    PeakMegabytes(), qlonglong(text.size() >> 20), read);
    }
    return 0;
}

} // namespace

// How long the window takes from the program's start until its text view is first painted
// with text in it: a bare window with a line of text ("bare"), or the reader started on the
// book with an empty cache, as the program starts (the window shows, then the book opens).
// The loading of the libraries before main is the same for both and not counted.
int FirstText(int argc, char *argv[], const QString &book)
{
    QElapsedTimer clock;
    clock.start();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    NoDialogs dialogs;
    shell::FileDropTarget drop;
    std::unique_ptr<QWidget> window;
    QPlainTextEdit *view = nullptr;
    if (book.isEmpty()) {
        auto *edit = new QPlainTextEdit(u"第1章 甲"_s);
        window.reset(edit);
        view = edit;
    } else {
        auto *reader = new shell::MainWindow(dir.path(), dialogs, drop);
        window.reset(reader);
        view = reader->findChild<QPlainTextEdit *>(u"编辑框2"_s);
    }
    const QString welcome = view->document()->firstBlock().text();
    struct FirstPaint : QObject
    {
        std::function<bool()> hasText;
        QElapsedTimer *clock = nullptr;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint && hasText()) {
                std::printf("first text painted after %.0f ms\n", double(clock->nsecsElapsed()) / 1e6);
                std::fflush(stdout);
                std::_Exit(0);
            }
            return false;
        }
    } firstPaint;
    firstPaint.clock = &clock;
    firstPaint.hasText = [&] { return book.isEmpty() || view->document()->firstBlock().text() != welcome; };
    view->viewport()->installEventFilter(&firstPaint);
    if (!book.isEmpty())
        static_cast<shell::MainWindow *>(window.get())->Start(book, true);
    window->resize(1000, 700);
    window->show();
    return QApplication::exec();
}

// The longest chapter of a book opened from a warm cache: how long Ctrl+End (the last page)
// takes to show and paint it, the slowest of PgDn presses through it (past the edges of the
// window of it shown), and the peak memory beside that of the book's start.
int LongPage(int argc, char *argv[], const QString &book)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    NoDialogs dialogs;
    shell::FileDropTarget drop;
    const auto peak = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_maxrss / 1024;
    };
    {
        // The cache is made first, by a window of its own, as a reader's first opening makes it.
        shell::MainWindow first(dir.path(), dialogs, drop);
        first.Start(book);
    }
    shell::MainWindow window(dir.path(), dialogs, drop);
    window.resize(1000, 700);
    window.show();
    window.Start(book);
    QCoreApplication::processEvents();
    auto *view = window.findChild<QPlainTextEdit *>(u"编辑框2"_s);
    const long opened = peak();
    const auto press = [&](int key, Qt::KeyboardModifiers modifiers) {
        QElapsedTimer clock;
        clock.start();
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(view, &event);
        QCoreApplication::processEvents();
        view->viewport()->repaint();
        return double(clock.nsecsElapsed()) / 1e6;
    };
    const double last = press(Qt::Key_Home, Qt::ControlModifier) * 0 + press(Qt::Key_End, Qt::ControlModifier);
    press(Qt::Key_Home, Qt::NoModifier);
    double slowest = 0;
    for (int k = 0; k < 400; ++k)
        slowest = qMax(slowest, press(Qt::Key_PageDown, Qt::NoModifier));
    std::printf("long page: chapter %d (%lld bytes) shown in %.0f ms, 400 PgDn at most %.1f ms each, "
                "peak memory %ld MB (%ld MB with the book's start shown)\n",
                window.State().CurrentChapter(),
                qlonglong(window.State().Book().PageSize(window.State().CurrentPage())), last, slowest, peak(),
                opened);
    return 0;
}

int main(int argc, char *argv[])
{
    // As the reader does.
    if (!qEnvironmentVariableIsSet("MOYEXUAN_SMALL_PAGES"))
        core::AdviseLargeHeapPages();
    if (argc > 3 && QByteArrayView(argv[2]) == "long-page")
        return LongPage(argc, argv, QFile::decodeName(argv[3]));
    if (argc > 2 && QByteArrayView(argv[2]) == "first-text")
        return FirstText(argc, argv, argc > 3 ? QFile::decodeName(argv[3]) : QString());
    if (argc > 3 && QByteArrayView(argv[2]) == "rules") {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return RuleRefresh(QFile::decodeName(argv[3]), true);
    }
    // argv holds "window", the row count and, optionally, a book to search, after the
    // program's name.
    if (argc > 3) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        const QString book = QFile::decodeName(argv[3]);
        const int status = FirstResults(book, argc > 4 ? QString::fromUtf8(argv[4]) : u"说"_s);
        return status != 0 ? status : RuleRefresh(book);
    }
    const int rows = argc > 2 ? QByteArray(argv[2]).toInt() : 20000;
    return Window(argc, argv, rows > 0 ? rows : 20000);
}
