// moyexuan-bench: makes synthetic books and measures the reader's split, open and window
// against GNU csplit cutting the same book at the same heading lines.

#include "floorcommand.h"
#include "headlessview.h"
#include "markcommands.h"
#include "speakcommand.h"

#include "core/bookfile.h"
#include "core/bookreader.h"
#include "core/booksearch.h"
#include "core/booktext.h"
#include "core/cleaningrules.h"
#include "core/inidocument.h"
#include "core/fileio.h"
#include "core/headingrules.h"
#include "core/heappages.h"
#include "core/reflow.h"
#include "core/scriptconverter.h"
#include "core/shownsearch.h"

#include <QMap>
#include <QSet>

#include <memory>
#include "core/tableofcontents.h"
#include "core/booksplitter.h"
#include "core/codepage.h"
#include "core/nativepath.h"
#include "core/paths.h"
#include "reader/readerstate.h"
#include "reader/searchsource.h"


#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <limits>
#include <cstring>
#include <optional>
#include <cstdio>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

double PeakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void Report(const char *what, const QElapsedTimer &clock, const QString &detail)
{
    std::printf("%s: %s, %.3f s, peak memory %.1f MB\n", what, qPrintable(detail),
                double(clock.nsecsElapsed()) / 1e9, PeakMegabytes());
}

QString ChineseNumber(int n)
{
    static const QString digits = u"零一二三四五六七八九"_s;
    static const QString units[] = {QString(), u"十"_s, u"百"_s, u"千"_s};
    if (n == 0)
        return digits.left(1);
    QString text;
    const QString decimal = QString::number(n);
    bool zero = false;
    for (qsizetype i = 0; i < decimal.size(); ++i) {
        const int d = decimal[i].digitValue();
        const qsizetype place = decimal.size() - 1 - i;
        if (d == 0) {
            zero = true;
            continue;
        }
        if (zero)
            text += digits[0];
        zero = false;
        if (!(d == 1 && place == 1 && i == 0))
            text += digits[d];
        text += units[place % 4];
        if (place == 4)
            text += u"万"_s;
    }
    return text;
}

int Make(const QString &path, double megabytes, bool lf, int chapterKb)
{
    static const QString common = u"的一是不了人我在有他这中大来上个国到说们为子和你地出道也时年得就那要下以生会自着去之过家学对可她里后小么心多天而能好都然没日于起还发成事只作当想看文无开手十用主行方又如前所本见经头面公同三已老从动两长知民样现分将外但身些与高意进把法此实回二理美点月明其种声全工己话儿者向情部正名定女问力机给等几很业最间新什打便位因重被走电四第门相次东政海口使教西再平真听世气信北少关并内加化由却代军产入先山五太水万市眼体别处总才场师书比住员九笑性通目华报立马命张活难神数件安表原车白应路期叫死常提感金何更反合放做系计或司利受光王果亲界及今京务制解各任至清物台象记边共风战干接它许八特觉望直服毛林题建南度统色字请交爱让认算论百吃义科怎元社术结六功指思非流每青管夫连远资队跟带花快条院变联言权往展该领传近留红治决周保达办运武半候七必城父强步完革深区即求品士转量空甚众技轻程告江语英基派满式李息写呢识极令黄德收脸钱党倒未持取设始版双历越史商千片容研像找友孩站广改议形委早房音火际则首单据导影失拿网香似斯专石若兵弟谁校读志飞观争究包组造落视济喜离虽坐集编宝谈府拉黑且随格尽剑讲布杀微怕母调局根曾准团段终乐切级克精哪官示冷域读"_s;
    std::mt19937 random(20261212);
    auto pick = [&](int count) {
        QString text;
        for (int i = 0; i < count; ++i)
            text += common[int(random() % common.size())];
        return text;
    };
    const QByteArray end = lf ? "\n" : "\r\n";
    const qint64 target = qint64(megabytes * 1024 * 1024);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    QByteArray chunk = core::ToGbk(pick(6)) + end + end;
    int chapter = 0;
    qint64 written = 0;
    while (written + chunk.size() < target) {
        ++chapter;
        chunk += core::ToGbk(u"第"_s + ChineseNumber(chapter) + u"章 "_s + pick(4 + int(random() % 6))) + end;
        // A paragraph averages about 105 bytes.
        const int average = chapterKb * 1024 / 105;
        const int paragraphs = qMax(1, average * 7 / 10 + int(random() % quint32(qMax(1, average * 6 / 10))));
        for (int p = 0; p < paragraphs; ++p) {
            QString paragraph = u"　　"_s + pick(20 + int(random() % 60));
            // False starts for the heading pattern: a 第 in the prose, now and then a 章 too.
            if (random() % 4 == 0)
                paragraph.insert(4 + int(random() % 16), u"第"_s + pick(1));
            if (random() % 40 == 0)
                paragraph += u"第三章节"_s;
            chunk += core::ToGbk(paragraph + u"。"_s) + end;
        }
        if (chunk.size() > (1 << 20)) {
            file.write(chunk);
            written += chunk.size();
            chunk.clear();
        }
    }
    file.write(chunk);
    written += chunk.size();
    std::printf("make: %d chapters, %.1f MB\n", chapter, double(written) / 1048576.0);
    return 0;
}

// The one-line reason a split did not leave the book's cache complete; empty when it did.
QString SplitFailure(const core::SplitResult &result, const QString &book)
{
    switch (result.outcome) {
    case core::SplitOutcome::Done:
        return {};
    case core::SplitOutcome::Stopped:
        return u"stopped"_s;
    case core::SplitOutcome::Unreadable:
        return u"cannot read %1 (missing, no regular file or unreadable)"_s.arg(book);
    case core::SplitOutcome::Changed:
        return u"%1 kept changing while it was read"_s.arg(book);
    case core::SplitOutcome::NotWritten:
        return u"the cache could not be written: %1"_s.arg(QString::fromLocal8Bit(std::strerror(result.writeError)));
    }
    return {};
}

int Split(const QString &book, const QString &dataRoot, std::optional<core::BookEncoding> encoding)
{
    QDir().mkpath(dataRoot);
    QElapsedTimer clock;
    clock.start();
    const core::SplitResult result = core::SplitBook(book, dataRoot, {.encoding = encoding});
    if (const QString failure = SplitFailure(result, book); !failure.isEmpty()) {
        std::fprintf(stderr, "split: %s\n", failure.toUtf8().constData());
        return 1;
    }
    Report("split", clock, u"%1 chapters"_s.arg(result.chapterCount));
    return 0;
}

// The table of contents the rule (or, without one, the default rules) gives the book, with the
// flags of each chapter; nothing is written.
int Toc(const QString &book, const QString &rule, std::optional<core::BookEncoding> encoding)
{
    QElapsedTimer clock;
    clock.start();
    if (!rule.isEmpty()) {
        if (const core::RegexOutcome outcome = core::CheckRule(rule); !outcome.IsOk()) {
            std::fprintf(stderr, "toc: %s\n", qPrintable(outcome.reason));
            return 2;
        }
    }
    // The book is read once in blocks, as the split reads it; the table is made from a text
    // that holds each heading line and, when its chapter has more than blanks, one line of
    // body, which gives every title and flag the whole text gives. Sizes come from the book.
    const core::ScannedBook scanned = core::ScanBook(book, rule, false, core::BookReader::DefaultBlockBytes, encoding,
                                                     false, core::ScanHash::None);
    if (!scanned.readable) {
        std::fprintf(stderr, "toc: cannot read %s (missing, no regular file or unreadable)\n", qPrintable(book));
        return 1;
    }
    if (!scanned.ruleOutcome.IsOk()) {
        std::fprintf(stderr, "toc: %s\n", qPrintable(scanned.ruleOutcome.reason));
        return 2;
    }
    QByteArray outline;
    QList<core::Heading> headings;
    for (qsizetype k = 0; k < scanned.headings.size(); ++k) {
        const core::FoundHeading &heading = scanned.headings[k];
        const qsizetype blankFrom = k + 1 < scanned.headings.size() ? scanned.headings[k + 1].blankFrom : scanned.trailingBlankFrom;
        headings.append({outline.size(), outline.size() + heading.title.size()});
        outline += heading.title + '\n';
        if (blankFrom > heading.titleEnd)
            outline += "x\n";
    }
    QList<core::TocEntry> entries = core::TableOfContents(outline, headings, {.characters = false});
    for (qsizetype k = 0; k < entries.size(); ++k) {
        const qsizetype next = k + 1 < entries.size() ? scanned.headings[k + 1].start : scanned.textSize;
        entries[k].start = scanned.headings[k].start;
        entries[k].bytes = next - scanned.headings[k].start;
    }
    const qsizetype front = scanned.headings.isEmpty() ? scanned.textSize : scanned.headings.front().start;
    // As the list does: a front matter of chapter 1's volume lines and blanks alone is no row.
    qsizetype blanksUpTo = 0;
    bool volumesOnly = !scanned.headings.isEmpty();
    for (const core::FoundVolume &volume : scanned.volumes) {
        if (volume.chapter != 0)
            break;
        volumesOnly = volumesOnly && volume.line.blankFrom <= blanksUpTo;
        blanksUpTo = volume.line.titleEnd;
    }
    volumesOnly = volumesOnly && blanksUpTo > 0 && scanned.headings.front().blankFrom <= blanksUpTo;
    if (front > 0 && !volumesOnly)
        std::printf("0\t%s\t%lld\t-\n", qPrintable(u"卷首"_s), qlonglong(front));
    int flagged = 0;
    qsizetype volume = 0;
    for (qsizetype k = 0; k < entries.size(); ++k) {
        // A volume stands above the chapter it opens; its size is that of its chapters.
        for (; volume < scanned.volumes.size() && scanned.volumes[volume].chapter == k; ++volume) {
            const qsizetype end = volume + 1 < scanned.volumes.size()
                                      ? scanned.headings[scanned.volumes[volume + 1].chapter].start
                                      : scanned.textSize;
            std::printf("v\t%s\t%lld\tvolume\n", core::FromGbk(scanned.volumes[volume].line.title).toUtf8().constData(),
                        qlonglong(end - scanned.headings[k].start));
        }
        const core::TocEntry &entry = entries[k];
        flagged += entry.flags.isEmpty() ? 0 : 1;
        const QString flags = entry.flags.isEmpty() ? u"-"_s : entry.flags.join(u',');
        std::printf("%lld\t%s\t%lld\t%s\n", qlonglong(k + 1), core::FromGbk(entry.title).toUtf8().constData(),
                    qlonglong(entry.bytes), qPrintable(flags));
    }
    std::printf("%lld chapters, %d flagged, %.3f s\n", qlonglong(entries.size()), flagged,
                double(clock.nsecsElapsed()) / 1e9);
    return 0;
}

// The data folder MOYEXUAN_DATA names, else a scratch folder made for this run alone (made
// only then: creating a folder costs more than the open it would serve).
QString DataRootOrScratch(std::optional<QTemporaryDir> &scratch)
{
    if (qEnvironmentVariableIsSet("MOYEXUAN_DATA"))
        return qEnvironmentVariable("MOYEXUAN_DATA");
    return scratch.emplace().path();
}

// Lines joined and the script converted as the options --reflow and --convert say, on the
// reading state or on display options alone.
template <typename Shown>
void SetShownOptions(Shown &state, const QString &reflow, const QString &convert)
{
    using Options = reader::BookDisplayOptions;
    state.SetReflow(reflow == u"on"_s ? Options::Reflow::On : reflow == u"auto"_s ? Options::Reflow::Auto : Options::Reflow::Off);
    if (!convert.isEmpty())
        state.SetScript(convert == u"s2t"_s ? Options::Script::ToTraditional : Options::Script::ToSimplified);
}

// Page k of the book (0: the front matter) as the text view shows it, in UTF-8: shown by the
// window's own reading state, with the options set in a data folder and settings of this
// run's own (the reader's Configure.ini, rules and caches stay untouched).
int Show(const QString &book, int k, const QString &reflow, const QString &convert, bool hideRepeated,
         std::optional<core::BookEncoding> encoding, const QList<core::CleaningRule> &cleaning = {})
{
    if (const core::CleanedText check = core::CleanText({}, cleaning); !check.outcome.IsOk()) {
        std::fprintf(stderr, "show: %s\n", qPrintable(check.outcome.reason));
        return 2;
    }
    QTemporaryDir scratch;
    const QString dataRoot = core::WithSeparator(scratch.path());
    // Split as the reading state then opens it (the encoding as the reader's choice), so its
    // open finds the cache made.
    reader::SplitChoices choices;
    if (encoding)
        choices.encoding = core::EncodingName(*encoding);
    const core::SplitResult split = core::SplitBook(book, dataRoot, {.chosenEncoding = choices.encoding});
    if (const QString failure = SplitFailure(split, book); !failure.isEmpty()) {
        std::fprintf(stderr, "show: %s\n", failure.toUtf8().constData());
        return 1;
    }
    HeadlessView view;
    reader::ReaderState state(view, dataRoot, scratch.filePath(u"Configure.ini"_s));
    state.OpenBookAt(book, choices);
    if (state.BookName().isEmpty() || k < 0 || k > state.ChapterCount() || (k == 0 && !state.HasFrontMatter())) {
        std::fprintf(stderr, "show: the book has no page %d\n", k);
        return 1;
    }
    SetShownOptions(state, reflow, convert);
    if (hideRepeated)
        state.SetHideRepeated(true);
    // The rules go through the same keeping as the window's, whose limits they meet too.
    if (!cleaning.isEmpty() && !state.SetCleaningRules(cleaning, {})) {
        std::fprintf(stderr, "show: the cleaning rules could not be kept (an expression or a replacement over %d GBK bytes?)\n",
                     int(core::IniDocument::MaxValueBytes));
        return 2;
    }
    // The whole page, as the view shows it a window at a time when it is long.
    const core::ShownText shown = state.ShownPage(state.HasFrontMatter() ? k : k - 1);
    if (!shown.cleaning.IsOk()) {
        std::fprintf(stderr, "show: %s\n", qPrintable(shown.cleaning.reason));
        return 2;
    }
    if (!cleaning.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(u"本页净化 %1 处"_s.arg(shown.cleaned.size())));
    const QByteArray utf8 = core::FromGbk(shown.text).toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stdout);
    return 0;
}

// Every hit of the text in the book, per page, as the window's search finds them: the book
// opened from the data folder's cache (MOYEXUAN_DATA, else a folder of this run's own) as the
// window opens it, and searched by the window's search (the open book's pages, its worker,
// the form the display options show them in: lines joined, script converted, cleaning rules
// applied after the book's own). The options are the run's own: the reader's Configure.ini and
// the book's rules stay untouched; an encoding given is kept in the book's index, as the
// reader's choice is.
int Search(const QString &book, const QString &text, bool regex, std::optional<core::BookEncoding> encoding,
           const QString &reflow = u"off"_s, const QString &convert = {}, const QList<core::CleaningRule> &cleaning = {})
{
    QElapsedTimer clock;
    clock.start();
    core::SearchQuery query;
    query.text = core::ToGbk(text);
    query.regex = regex;
    if (query.text.isEmpty()) {
        std::fprintf(stderr, "search: no text to search for\n");
        return 2;
    }
    if (const QString error = reader::SearchSession::QueryError(query); !error.isEmpty()) {
        std::fprintf(stderr, "search: %s\n", qPrintable(error));
        return 2;
    }
    if (const core::CleanedText check = core::CleanText({}, cleaning); !check.outcome.IsOk()) {
        std::fprintf(stderr, "search: %s\n", qPrintable(check.outcome.reason));
        return 2;
    }
    std::optional<QTemporaryDir> scratch;
    const QString dataRoot = core::WithSeparator(DataRootOrScratch(scratch));
    // Opened as the window opens a book: on the sizes its split recorded.
    std::optional<QString> chosen;
    if (encoding)
        chosen = core::EncodingName(*encoding);
    core::SplitResult split = core::SplitBook(book, dataRoot, {.chosenEncoding = chosen, .check = core::CacheCheck::Recorded});
    if (const QString failure = SplitFailure(split, book); !failure.isEmpty()) {
        std::fprintf(stderr, "search: %s\n", failure.toUtf8().constData());
        return 1;
    }
    reader::OpenedBook opened(book, dataRoot, std::move(split));
    // The options in settings of the run's own that keep nothing: the reader's Configure.ini
    // is neither read nor written, and the book's own cleaning rules are only read.
    reader::Settings none{QString()};
    reader::BookDisplayOptions options(none);
    options.ReadFor(reader::ReadingRecord::RecordKey(opened.Name()), opened.Dir());
    SetShownOptions(options, reflow, convert);
    // The window's search of the open book: its pages, its worker, its shown form.
    std::optional<reader::SearchSession::Source> source = reader::SearchSourceOf(opened, options);
    reader::SearchSession search;
    if (source)
        source->form.cleaning += cleaning;
    if (!source || !search.Start(query, *std::move(source))) {
        std::fprintf(stderr, "search: the book's text cannot be read\n");
        return 1;
    }
    QList<core::PageHits> pages;
    while (search.Running())
        pages += search.Continue(1000);
    if (const core::RegexOutcome outcome = search.Outcome(); !outcome.IsOk()) {
        std::fprintf(stderr, "search: %s\n", qPrintable(outcome.reason));
        return 2;
    }
    qsizetype total = 0;
    for (const core::PageHits &page : pages) {
        const int number = opened.ChapterOfPage(page.page);
        std::printf("%d\t%lld\n", number, qlonglong(page.hits.size()));
        total += page.hits.size();
    }
    if (search.Capped())
        std::fprintf(stderr, "search: more hits than %lld; the first %lld are listed\n", qlonglong(total), qlonglong(total));
    std::printf("%lld hits in %lld chapters, %.3f s\n", qlonglong(total), qlonglong(pages.size()),
                double(clock.nsecsElapsed()) / 1e9);
    return 0;
}

int Open(const QString &book, const QString &dataRoot)
{
    QElapsedTimer clock;
    clock.start();
    HeadlessView view;
    reader::ReaderState state(view, core::WithSeparator(dataRoot), core::SettingsFileOf(dataRoot));
    view.SetPathText(book);
    state.OpenBook();
    Report("open", clock, u"%1 chapters listed"_s.arg(view.RowCount()));
    // What the window would show in a message box, a line each: why a book was refused, or
    // what went wrong with one opened.
    for (const QByteArray &message : view.Messages())
        std::fprintf(stderr, "open: %s\n", core::FromGbk(message).replace(u'\n', u' ').toUtf8().constData());
    return state.BookName().isEmpty() ? 1 : 0;
}

// Runs the command with byte arguments and returns its wall time in seconds, -1 on failure.
// The output goes to outputFile, or is dropped when none is given. (GNU grep stops at its
// first match when its output is /dev/null, so a timed grep must write to a real file.)
// peakMegabytes, when given, gets the command's peak resident memory.
double Run(const std::vector<QByteArray> &command, const QByteArray &outputFile = "/dev/null",
           double *peakMegabytes = nullptr)
{
    std::vector<char *> argv;
    for (const QByteArray &arg : command)
        argv.push_back(const_cast<char *>(arg.constData()));
    argv.push_back(nullptr);
    QElapsedTimer clock;
    std::fflush(stdout);
    clock.start();
    const pid_t pid = fork();
    if (pid == 0) {
        if (!freopen(outputFile.constData(), "w", stdout))
            _exit(127);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    if (peakMegabytes)
        *peakMegabytes = double(usage.ru_maxrss) / 1024.0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int Compare(const QString &book)
{
    const QByteArray self = QFile::encodeName(QCoreApplication::applicationFilePath());
    const QByteArray bookPath = core::NativePath(book);
    const QByteArray pattern = '/' + core::ToGbk(u"第.*章 "_s) + '/';
    QTemporaryDir work;
    const QString root = work.filePath(u"root"_s);
    const QString pieces = work.filePath(u"csplit"_s);
    std::vector<double> splits, csplits, opens, splitRatios, openRatios, searches, greps, tocRatios;
    double splitPeak = 0;
    // A three-character word that stands in the books `make` writes.
    const QString word = u"说读难"_s;
    setenv("LC_ALL", "C", 1);
    for (int i = 0; i < 5; ++i) {
        core::RemoveFolderTree(root);
        core::RemoveFolderTree(pieces);
        QDir().mkpath(root);
        QDir().mkpath(pieces);
        double peak = 0;
        const double split = Run({self, "split", bookPath, QFile::encodeName(root)}, "/dev/null", &peak);
        splitPeak = std::max(splitPeak, peak);
        const double csplit = Run({"csplit", "-s", "-z", "-f", QFile::encodeName(pieces) + "/c", "-n", "6",
                                   bookPath, pattern, "{*}"});
        const double open = Run({self, "open", bookPath, QFile::encodeName(root)});
        setenv("MOYEXUAN_DATA", QFile::encodeName(root).constData(), 1);
        const double search = Run({self, "search", bookPath, word.toUtf8()});
        const double grep = Run({"grep", "-F", "-c", core::ToGbk(word), bookPath},
                                QFile::encodeName(work.filePath(u"grep-count"_s)));
        unsetenv("MOYEXUAN_DATA");
        const double toc = Run({self, "toc", bookPath, "--rule", "^第.+章 "});
        tocRatios.push_back(toc / csplit);
        searches.push_back(search);
        greps.push_back(grep);
        if (split < 0 || csplit < 0 || open < 0 || search < 0) {
            std::fprintf(stderr, "compare: a run failed (split %.3f, csplit %.3f, open %.3f)\n", split, csplit, open);
            return 1;
        }
        splits.push_back(split);
        csplits.push_back(csplit);
        opens.push_back(open);
        splitRatios.push_back(split / csplit);
        openRatios.push_back(open / csplit);
        std::printf("run %d: split %.3f s, csplit %.3f s, open %.3f s, search %.3f s, grep -F -c %.3f s\n", i + 1,
                    split, csplit, open, search, grep);
    }
    std::printf("median: split %.3f s, csplit %.3f s, open %.3f s\n", Median(splits), Median(csplits), Median(opens));
    std::printf("median ratio split/csplit %.2f, open/csplit %.3f\n", Median(splitRatios), Median(openRatios));
    std::printf("split peak memory %.1f MB\n", splitPeak);
    std::printf("median ratio toc --rule \"^第.+章 \"/csplit %.2f\n", Median(tocRatios));
    std::printf("median: search %s %.3f s, LC_ALL=C grep -F -c %.3f s\n", word.toUtf8().constData(), Median(searches),
                Median(greps));
    return 0;
}


int Usage()
{
    std::fprintf(stderr,
                 "usage: moyexuan-bench make BOOK SIZE_MB [--lf] [--chapter-kb KB]\n"
                 "       moyexuan-bench split BOOK DATAROOT [--encoding NAME]\n"
                 "       moyexuan-bench floor BOOK DATAROOT\n"
                 "       moyexuan-bench open BOOK DATAROOT\n"
                 "       moyexuan-bench toc BOOK [--rule REGEX] [--encoding NAME]\n"
                 "       moyexuan-bench show BOOK K [--reflow on|off|auto] [--convert s2t|t2s] [--hide-repeated] [--encoding NAME]\n"
                 "                      [--clean REGEX TEXT]...\n"
                 "       moyexuan-bench search BOOK TEXT [--regex] [--encoding NAME] [--reflow on|off|auto] [--convert s2t|t2s]\n"
                 "                      [--clean REGEX TEXT]...\n"
                 "       moyexuan-bench compare BOOK\n"
                 "       moyexuan-bench mark BOOK DATAROOT CHAPTER OFFSET [--note TEXT] [--length N] [--kind bookmark|highlight|note]\n"
                 "       moyexuan-bench notes BOOK DATAROOT [--markdown]\n"
                 "       moyexuan-bench marks-load BOOK DATAROOT [N]\n"
                 "       moyexuan-bench speak BOOK K [--from OFFSET] [--sentences N] [--engine COMMAND] [--reflow on|off|auto]\n"
                 "       moyexuan-bench window [ROWS]\n"
                 "       moyexuan-bench window first-text [BOOK]\n"
                 "       moyexuan-bench window long-page BOOK\n"
                 "       moyexuan-bench window rules BOOK\n");
    return 2;
}

} // namespace

// The value given after an option, or the fallback when the option is not given.
QString OptionValue(const QStringList &args, const QString &option, const QString &fallback = {})
{
    const qsizetype at = args.indexOf(option);
    return at > 0 ? args.value(at + 1) : fallback;
}

// The cleaning rules given as "--clean REGEX TEXT", in order.
QList<core::CleaningRule> CleaningOptions(const QStringList &args)
{
    QList<core::CleaningRule> cleaning;
    for (qsizetype at = args.indexOf(u"--clean"_s); at > 0 && at + 2 < args.size(); at = args.indexOf(u"--clean"_s, at + 3))
        cleaning.append({args[at + 1], core::ToGbk(args[at + 2])});
    return cleaning;
}

// Whether the text is a whole number of at least least and at most most.
bool WholeNumberIn(const QString &text, qint64 least, qint64 most)
{
    bool number = false;
    const qint64 value = text.toLongLong(&number);
    return number && value >= least && value <= most;
}

// Why the arguments of a command cannot be taken, or nothing: each option must be one the
// command knows and hold the values it takes, so a typo fails instead of quietly giving
// another answer (or, for make, writing over a file).
QString ArgumentsError(const QString &command, const QStringList &args)
{
    constexpr qint64 Any = -1;
    constexpr qint64 Most = std::numeric_limits<int>::max();
    struct Option
    {
        QString name;
        int values;
        QStringList allowed;  // empty: any value
        qint64 least = Any;   // not Any: a whole number from this on
    };
    const Option reflow{u"--reflow"_s, 1, {u"on"_s, u"off"_s, u"auto"_s}};
    const Option convert{u"--convert"_s, 1, {u"s2t"_s, u"t2s"_s}};
    const Option clean{u"--clean"_s, 2, {}};
    QList<Option> known;
    qsizetype positional = 0;
    if (command == u"show"_s) {
        known = {reflow, convert, clean, {u"--hide-repeated"_s, 0, {}}};
        positional = 3;
    } else if (command == u"search"_s) {
        known = {reflow, convert, clean, {u"--regex"_s, 0, {}}};
        positional = 3;
    } else if (command == u"toc"_s) {
        known = {{u"--rule"_s, 1, {}}};
        positional = 2;
    } else if (command == u"make"_s) {
        known = {{u"--lf"_s, 0, {}}, {u"--chapter-kb"_s, 1, {}, 0}};
        positional = 3;
    } else if (command == u"mark"_s) {
        known = {{u"--note"_s, 1, {}}, {u"--length"_s, 1, {}, 0}, {u"--kind"_s, 1, {u"bookmark"_s, u"highlight"_s, u"note"_s}}};
        positional = 5;
    } else if (command == u"speak"_s) {
        known = {reflow, {u"--from"_s, 1, {}, 0}, {u"--sentences"_s, 1, {}, 1}, {u"--engine"_s, 1, {}}};
        positional = 3;
    } else {
        return {};
    }
    if (args.size() < positional)
        return {};  // too few: the usage says what is wanted
    if ((command == u"show"_s || command == u"speak"_s) && !WholeNumberIn(args[2], 0, Most))
        return u"%1: K must be a page number (0 for the front matter), not \"%2\""_s.arg(command, args[2]);
    // Up to 64 GB: more is a typo, and the file named is written over.
    bool number = false;
    const double megabytes = command == u"make"_s ? args[2].toDouble(&number) : 0;
    if (command == u"make"_s && (!number || !(megabytes > 0) || megabytes > 65536))
        return u"make: SIZE_MB must be a number above 0 and at most 65536, not \"%1\""_s.arg(args[2]);
    for (qsizetype at = positional; at < args.size();) {
        const auto option = std::find_if(known.cbegin(), known.cend(), [&](const Option &o) { return o.name == args[at]; });
        if (option == known.cend())
            return u"%1: unknown option \"%2\""_s.arg(command, args[at]);
        if (at + option->values >= args.size())
            return u"%1: %2 takes %3"_s.arg(command, option->name, option->values == 2 ? u"REGEX and TEXT"_s : u"a value"_s);
        if (!option->allowed.isEmpty() && !option->allowed.contains(args[at + 1]))
            return u"%1: %2 takes %3, not \"%4\""_s.arg(command, option->name, option->allowed.join(u'|'), args[at + 1]);
        if (option->least != Any && !WholeNumberIn(args[at + 1], option->least, Most))
            return u"%1: %2 takes a whole number from %3 on, not \"%4\""_s.arg(command, option->name).arg(option->least).arg(args[at + 1]);
        at += 1 + option->values;
    }
    return {};
}

int main(int argc, char *argv[])
{
    // As the reader does: the logic is measured on the heap it runs on there.
    if (!qEnvironmentVariableIsSet("MOYEXUAN_SMALL_PAGES"))
        core::AdviseLargeHeapPages();
    // Arguments are taken as the reader takes its book's path: bytes that are no UTF-8 (a
    // GBK file name) pass through unchanged to the file system.
    QStringList args = [&] {
        QStringList list;
        for (int i = 1; i < argc; ++i)
            list.append(core::PathFromNative(QByteArrayView(argv[i])));
        return list;
    }();
    std::optional<core::BookEncoding> encoding;
    if (const qsizetype at = args.indexOf(u"--encoding"_s); at > 0) {
        encoding = core::EncodingNamed(args.value(at + 1));
        if (!encoding) {
            std::fprintf(stderr, "moyexuan-bench: unknown encoding \"%s\" (GBK, GB18030, UTF-8, UTF-16LE, UTF-16BE, Big5)\n",
                         args.value(at + 1).toUtf8().constData());
            return 2;
        }
        args.remove(at, 2);
    }
    const QString command = args.value(0);
    // The window's part lives in a program of its own, so that the other commands do not pay
    // for loading the widget libraries at every start.
    if (command == u"window"_s) {
        const QByteArray sibling = QFile::encodeName(QString::fromLocal8Bit(argv[0])) + "-window";
        execv(sibling.constData(), argv);
        std::fprintf(stderr, "moyexuan-bench: cannot start %s\n", sibling.constData());
        return 1;
    }
    QCoreApplication app(argc, argv);
    if (const QString error = ArgumentsError(command, args); !error.isEmpty()) {
        std::fprintf(stderr, "%s\n", error.toUtf8().constData());
        return 2;
    }
    if (command == u"make"_s && args.size() >= 3) {
        const qsizetype kb = args.indexOf(u"--chapter-kb"_s);
        return Make(args[1], args[2].toDouble(), args.contains(u"--lf"_s), kb > 0 ? args.value(kb + 1).toInt() : 17);
    }
    if (command == u"split"_s && args.size() == 3)
        return Split(args[1], args[2], encoding);
    if (command == u"floor"_s && args.size() == 3)
        return FloorCommand(args[1], args[2]);
    if (command == u"open"_s && args.size() == 3)
        return Open(args[1], args[2]);
    if (command == u"show"_s && args.size() >= 3) {
        return Show(args[1], args[2].toInt(), OptionValue(args, u"--reflow"_s, u"off"_s), OptionValue(args, u"--convert"_s),
                    args.contains(u"--hide-repeated"_s), encoding, CleaningOptions(args));
    }
    if (command == u"toc"_s && args.size() >= 2) {
        const qsizetype at = args.indexOf(u"--rule"_s);
        return Toc(args[1], at > 0 ? args.value(at + 1) : QString(), encoding);
    }
    if (command == u"search"_s && args.size() >= 3) {
        return Search(args[1], args[2], args.contains(u"--regex"_s), encoding, OptionValue(args, u"--reflow"_s, u"off"_s),
                      OptionValue(args, u"--convert"_s), CleaningOptions(args));
    }
    if (command == u"compare"_s && args.size() == 2)
        return Compare(args[1]);
    if (command == u"mark"_s && args.size() >= 5) {
        bool chapterRead = false;
        bool offsetRead = false;
        args[3].toInt(&chapterRead);
        args[4].toLongLong(&offsetRead);
        if (!chapterRead || !offsetRead) {
            std::fprintf(stderr, "mark: CHAPTER and OFFSET are whole numbers, not \"%s\" \"%s\"\n",
                         args[3].toUtf8().constData(), args[4].toUtf8().constData());
            return 2;
        }
        const qsizetype note = args.indexOf(u"--note"_s);
        const qsizetype length = args.indexOf(u"--length"_s);
        const qsizetype kind = args.indexOf(u"--kind"_s);
        return MarkCommand(args[1], args[2], args[3].toInt(), args[4].toLongLong(),
                           length > 0 ? args.value(length + 1).toLongLong() : 0, note > 0 ? args.value(note + 1) : QString(),
                           kind > 0 ? args.value(kind + 1) : (note > 0 ? u"note"_s : u"bookmark"_s));
    }
    if (command == u"speak"_s && args.size() >= 3) {
        const qsizetype from = args.indexOf(u"--from"_s);
        const qsizetype count = args.indexOf(u"--sentences"_s);
        const qsizetype engine = args.indexOf(u"--engine"_s);
        const qsizetype reflow = args.indexOf(u"--reflow"_s);
        return SpeakCommand(args[1], args[2].toInt(), from > 0 ? args.value(from + 1).toLongLong() : 0,
                            count > 0 ? args.value(count + 1).toInt() : 0, engine > 0 ? args.value(engine + 1) : QString(),
                            reflow > 0 ? args.value(reflow + 1) : u"off"_s);
    }
    if (command == u"marks-load"_s && args.size() >= 3)
        return MarksLoadCommand(args[1], args[2], args.size() > 3 ? args[3].toInt() : 1000);
    if (command == u"notes"_s && args.size() >= 3)
        return NotesCommand(args[1], args[2], args.contains(u"--markdown"_s));
    return Usage();
}
