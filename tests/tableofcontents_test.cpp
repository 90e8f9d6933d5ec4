#include "core/booksplitter.h"
#include "core/codepage.h"
#include "core/headingrules.h"
#include "core/tableofcontents.h"
#include "testsupport.h"

#include <QTest>

using namespace testsupport;

namespace {

// The titles and flags of the book's chapters under the rule, "title:flag,flag" each.
QStringList Flagged(const QByteArray &text, const QString &rule)
{
    const QList<core::Heading> headings = core::FindRuleHeadings(text, rule);
    QStringList rows;
    for (const core::TocEntry &entry : core::TableOfContents(text, headings))
        rows << core::FromGbk(entry.title) + u':' + entry.flags.join(u',');
    return rows;
}

// The rows the split of the book gives, as the reader lists them: "title:flag,flag" each.
// named: 序, 楔子, 尾声, 番外 lines are asked for under the heading pattern too.
QStringList BookRows(const QByteArray &book, bool named)
{
    DataFolder data;
    const core::ScannedBook scanned = core::ScanBook(data.Book(u"书.txt"_qs, book), QString(), false,
                                                     core::BookReader::DefaultBlockBytes, std::nullopt, named);
    QList<core::Heading> headings;
    for (const core::FoundHeading &heading : scanned.headings)
        headings.append({heading.start, heading.titleEnd});
    QStringList rows;
    const QList<core::TocEntry> entries = core::TableOfContents(book, headings);
    qsizetype volume = 0;
    for (qsizetype k = 0; k < entries.size(); ++k) {
        for (; volume < scanned.volumes.size() && scanned.volumes[volume].chapter == k; ++volume)
            rows << u"v "_qs + core::FromGbk(scanned.volumes[volume].line.title) + u":volume"_qs;
        rows << core::FromGbk(entries[k].title) + u':' + entries[k].flags.join(u',');
    }
    return rows;
}

} // namespace

class TableOfContentsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void flags_pointAtWhatLooksWrong_data();
    void flags_pointAtWhatLooksWrong();
    void flags_numbersMeanWhatTheySay_data();
    void flags_numbersMeanWhatTheySay();
    void merge_sameNumberPairIsOneChapter_data();
    void merge_sameNumberPairIsOneChapter();
    void table_booksAsTheAuthorMeant_data();
    void table_booksAsTheAuthorMeant();
    void named_suggestedWhereTheyStandInsideChapters();
    void splitBook_namedHeadingsOnlyWhenAsked();
    void splitBook_volumesKeptWithTheCache();
    void headingNumber_readsEveryForm_data();
    void headingNumber_readsEveryForm();
    void rule_findsLinesWithAndWithoutLiteral_data();
    void rule_findsLinesWithAndWithoutLiteral();
    void rule_invalidSaysWhy();
    void rule_costlyIsTooComplexNeverAMiss_data();
    void rule_costlyIsTooComplexNeverAMiss();
    void rule_crOnlyLinesAreLines();
    void splitBook_unusableStoredRuleGivesWayToDefaults_data();
    void splitBook_unusableStoredRuleGivesWayToDefaults();
    void splitBook_keepsTheRuleAppliedUntilChanged();
    void splitBook_mergesRepeatedHeadingsOnlyWhenAsked();
};

void TableOfContentsTest::flags_pointAtWhatLooksWrong_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("rows");
    const QString rule = u"^第.+[章回]"_qs;
    QTest::newRow("a clean run") << G("第一章 甲\n一\n第二章 乙\n二\n")
                                 << QStringList{S("第一章 甲:"), S("第二章 乙:")};
    QTest::newRow("empty and repeated") << G("第一回 甲\n\n　　\n第一回 甲\n正文\n")
                                        << QStringList{S("第一回 甲:empty"), S("第一回 甲:repeated")};
    QTest::newRow("gap, duplicate, backwards")
        << G("第六章 a\nx\n第八章 b\nx\n第八章 c\nx\n第七章 d\nx\n第六章 e\nx\n")
        << QStringList{S("第六章 a:"), S("第八章 b:gap"), S("第八章 c:duplicate"), S("第七章 d:backwards"),
                       S("第六章 e:duplicate")};
    QTest::newRow("prose") << G("第一章 甲\nx\n第二章 他说完就走了。\nx\n")
                           << QStringList{S("第一章 甲:"), S("第二章 他说完就走了。:prose")};
    QTest::newRow("numbers of other units run apart")
        << G("第一卷 上\n第一章 a\nx\n第二章 b\nx\n第二卷 下\n第三章 c\nx\n")
        << QStringList{S("第一卷 上:empty"), S("第一章 a:"), S("第二章 b:"), S("第二卷 下:empty"), S("第三章 c:")};
}

void TableOfContentsTest::flags_pointAtWhatLooksWrong()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, rows);
    QCOMPARE(Flagged(text, u"^第.+[章回卷]"_qs), rows);
}

void TableOfContentsTest::flags_numbersMeanWhatTheySay_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QStringList>("rows");
    // A number written again once used to pull the expected number back, so the next
    // chapter in order read as a skip.
    QTest::newRow("a repeat followed by the next number")
        << G("第14章 a\nx\n第15章 b\nx\n第16章 c\nx\n第15章 d\nx\n第17章 e\nx\n") << u"^第.+章"_qs
        << QStringList{S("第14章 a:"), S("第15章 b:"), S("第16章 c:"), S("第15章 d:duplicate"), S("第17章 e:")};
    QTest::newRow("a repeat right after itself, then the next")
        << G("第十五章 a\nx\n第十五章 b\nx\n第十六章 c\nx\n") << u"^第.+章"_qs
        << QStringList{S("第十五章 a:"), S("第十五章 b:duplicate"), S("第十六章 c:")};
    QTest::newRow("a real skip after a repeat")
        << G("第1章 a\nx\n第2章 b\nx\n第1章 c\nx\n第4章 d\nx\n") << u"^第.+章"_qs
        << QStringList{S("第1章 a:"), S("第2章 b:"), S("第1章 c:duplicate"), S("第4章 d:gap")};
    QTest::newRow("full-width digits") << G("第３５章 a\nx\n第３５章 b\nx\n第３７章 c\nx\n") << u"^第.+章"_qs
                                       << QStringList{S("第３５章 a:"), S("第３５章 b:duplicate"), S("第３７章 c:gap")};
    QTest::newRow("an English repeat")
        << QByteArray("Chapter 34 a\nx\nChapter 35 b\nx\nChapter 35 c\nx\nCHAPTER 36 d\nx\n") << u"^chapter"_qs
        << QStringList{u"Chapter 34 a:"_qs, u"Chapter 35 b:"_qs, u"Chapter 35 c:duplicate"_qs, u"CHAPTER 36 d:"_qs};
    QTest::newRow("Roman numerals") << QByteArray("Chapter I\nx\nChapter II\nx\nChapter IV\nx\n") << u"^chapter"_qs
                                    << QStringList{u"Chapter I:"_qs, u"Chapter II:"_qs, u"Chapter IV:gap"_qs};
    // Numbers that come back fill the gaps between those seen: each is seen once filled.
    QTest::newRow("numbers filling a gap")
        << G("第1章 a\nx\n第2章 b\nx\n第4章 c\nx\n第3章 d\nx\n第5章 e\nx\n第4章 f\nx\n第2章 g\nx\n第6章 h\nx\n")
        << u"^第.+章"_qs
        << QStringList{S("第1章 a:"), S("第2章 b:"), S("第4章 c:gap"), S("第3章 d:backwards"), S("第5章 e:gap"),
                       S("第4章 f:duplicate"), S("第2章 g:duplicate"), S("第6章 h:")};
    QTest::newRow("numbers going down")
        << G("第5章 a\nx\n第4章 b\nx\n第5章 c\nx\n第4章 d\nx\n第3章 e\nx\n第6章 f\nx\n") << u"^第.+章"_qs
        << QStringList{S("第5章 a:"), S("第4章 b:backwards"), S("第5章 c:duplicate"), S("第4章 d:duplicate"),
                       S("第3章 e:backwards"), S("第6章 f:gap")};
    // The second line of a same-number pair that was not made one chapter.
    QTest::newRow("a same-number pair left apart")
        << G("第二十三回 王婆贪贿说风情\n\n第二十三回 王婆贪贿说FengQing\n正文\n第二十四回 x\ny\n") << u"^第.+回"_qs
        << QStringList{S("第二十三回 王婆贪贿说风情:empty"), S("第二十三回 王婆贪贿说FengQing:repeated"),
                       S("第二十四回 x:")};
}

void TableOfContentsTest::flags_numbersMeanWhatTheySay()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, rule);
    QFETCH(QStringList, rows);
    QCOMPARE(Flagged(text, rule), rows);
}

void TableOfContentsTest::merge_sameNumberPairIsOneChapter_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("titles");
    // 水浒传's 第二十三回 is written twice with one word changed: merging only identical lines
    // left an empty chapter.
    QTest::newRow("words differ") << G("第二十二回 甲\n一\n第二十三回 王婆贪贿说风情\r\n\r\n第二十三回 王婆贪贿说FengQing\r\n二\n第二十四回 丙\n三\n")
                                  << QStringList{S("第二十二回 甲"), S("第二十三回 王婆贪贿说风情"), S("第二十四回 丙")};
    QTest::newRow("one in Arabic digits") << G("第1回 甲\n\n第一回\n一\n第2回 乙\n二\n")
                                          << QStringList{S("第1回 甲"), S("第2回 乙")};
    // Text between the two, another unit, or another number: two chapters.
    QTest::newRow("text between") << G("第1回 甲\n话\n第1回 乙\n一\n")
                                  << QStringList{S("第1回 甲"), S("第1回 乙")};
    // A volume line is no chapter where there are chapters.
    QTest::newRow("a volume then its first chapter") << G("第一卷 风起\n\n第一回 甲\n一\n第二回 乙\n二\n")
                                                     << QStringList{S("第一回 甲"), S("第二回 乙")};
    QTest::newRow("next number") << G("第1回 甲\n\n第2回 乙\n一\n")
                                 << QStringList{S("第1回 甲"), S("第2回 乙")};
}

void TableOfContentsTest::merge_sameNumberPairIsOneChapter()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, titles);
    // The split (the collector, reading the book in blocks) and the whole-text rules agree.
    QStringList whole;
    for (const core::Heading &heading : core::FindFallbackHeadings(text))
        whole << core::FromGbk(text.sliced(heading.start, heading.titleEnd - heading.start)).remove(u'\r');
    QCOMPARE(whole, titles);
    DataFolder data;
    QList<QByteArray> split;
    SplitInto(data.Book(u"书.txt"_qs, text), data.Root(), split);
    QStringList splitTitles;
    for (const QByteArray &title : split)
        splitTitles << core::FromGbk(title);
    QCOMPARE(splitTitles, titles);
}

void TableOfContentsTest::table_booksAsTheAuthorMeant_data()
{
    QTest::addColumn<QByteArray>("book");
    QTest::addColumn<bool>("named");
    QTest::addColumn<QStringList>("rows");
    // Headings with a full-width space, which the heading pattern misses: the built-in rules
    // split the book, and they always take 楔子, 尾声, 番外 and 完本感言 (an epilogue used to be
    // read as part of the chapter before).
    const QByteArray builtIn = G("楔子\n很久以前。\n第一章　甲\n一\n第二章　乙\n二\n尾声\n完了。\n番外一　小事\n三\n"
                                 "完本感言\n谢谢。\n");
    const QStringList builtInRows{S("楔子:"), S("第一章　甲:"), S("第二章　乙:"), S("尾声:"), S("番外一　小事:"),
                                  S("完本感言:")};
    QTest::newRow("prologue, epilogue and extras, built-in rules") << builtIn << false << builtInRows;
    QTest::newRow("the same, asked for named headings") << builtIn << true << builtInRows;
    // Under the heading pattern they are headings only when asked for.
    const QByteArray pattern = G("序章\n很久以前。\n第1章 甲\n一\n第2章 乙\n二\n第3章 丙\n三\n尾声\n完了。\n番外 小事\n四\n");
    QTest::newRow("heading pattern") << pattern << false << QStringList{S("第1章 甲:"), S("第2章 乙:"), S("第3章 丙:")};
    QTest::newRow("heading pattern, named asked for")
        << pattern << true
        << QStringList{S("序章:"), S("第1章 甲:"), S("第2章 乙:"), S("第3章 丙:"), S("尾声:"), S("番外 小事:")};
    // A line of prose that starts like one is none.
    QTest::newRow("prose starting with 序 or 尾声") << G("第1章 甲\n序幕拉开了，他走上台。\n尾声里，他说完了话。\n第2章 乙\n二\n")
                                                 << true << QStringList{S("第1章 甲:"), S("第2章 乙:")};
    // Volumes used to be lost under the heading pattern (第二卷 the last line of 第2章) and
    // empty chapters under the built-in rules.
    QTest::newRow("volumes, heading pattern")
        << G("第一卷 风起\n\n第1章 甲\n一\n第2章 乙\n二\n第二卷 风起2\n第3章 丙\n三\n") << false
        << QStringList{S("v 第一卷 风起:volume"), S("第1章 甲:"), S("第2章 乙:"), S("v 第二卷 风起2:volume"),
                       S("第3章 丙:")};
    QTest::newRow("volumes, built-in rules")
        << G("第一卷　风起\n第一章　甲\n一\n第二章　乙\n二\n\n第二卷　风起2\n\n第三章　丙\n三\n") << false
        << QStringList{S("v 第一卷　风起:volume"), S("第一章　甲:"), S("第二章　乙:"), S("v 第二卷　风起2:volume"),
                       S("第三章　丙:")};
    QTest::newRow("卷N and Volume N")
        << G("卷一 开端\n第1章 甲\n一\nVolume 2\n第2章 乙\n二\n") << false
        << QStringList{S("v 卷一 开端:volume"), S("第1章 甲:"), S("v Volume 2:volume"), S("第2章 乙:")};
    // A book of volumes alone has them as its chapters.
    QTest::newRow("volumes and nothing else")
        << G("第一卷　上\n一\n第二卷　下\n二\n") << false << QStringList{S("第一卷　上:"), S("第二卷　下:")};
    QTest::newRow("an English repeat")
        << QByteArray("Chapter 1 A\nx\nChapter 2 B\nx\nChapter 2 C\nx\nChapter 3 D\nx\n") << false
        << QStringList{u"Chapter 1 A:"_qs, u"Chapter 2 B:"_qs, u"Chapter 2 C:duplicate"_qs, u"Chapter 3 D:"_qs};
    QTest::newRow("a repeat followed by the next number")
        << G("第1章 a\nx\n第2章 b\nx\n第3章 c\nx\n第2章 d\nx\n第4章 e\nx\n") << false
        << QStringList{S("第1章 a:"), S("第2章 b:"), S("第3章 c:"), S("第2章 d:duplicate"), S("第4章 e:")};
    QTest::newRow("a same-number pair, built-in rules")
        << G("第一回　甲\n一\n第二回　乙\n\n第二回　乙的另一写法\n二\n第三回　丙\n三\n") << false
        << QStringList{S("第一回　甲:"), S("第二回　乙:"), S("第三回　丙:")};
}

void TableOfContentsTest::table_booksAsTheAuthorMeant()
{
    QFETCH(QByteArray, book);
    QFETCH(bool, named);
    QFETCH(QStringList, rows);
    QCOMPARE(BookRows(book, named), rows);
}

void TableOfContentsTest::named_suggestedWhereTheyStandInsideChapters()
{
    // 序章 before the first heading is the front matter's own; 尾声 and 后记 inside chapter 2
    // are what asking for named headings would make chapters of.
    const QByteArray text = G("序章\n很久以前。\n第1章 甲\n一\n第2章 乙\n二\n尾声\n完了。\n后记\n谢谢。\n");
    const QList<core::Heading> headings = core::FindPatternHeadings(text);
    QCOMPARE(core::NamedLinesInsideChapters(text, headings), 2);
    QCOMPARE(core::NamedLinesInsideChapters(text, core::WithNamedHeadings(text, headings)), 0);
    QCOMPARE(core::WithNamedHeadings(text, headings).size(), 5);
}

void TableOfContentsTest::splitBook_volumesKeptWithTheCache()
{
    // Under the heading pattern the chapter files keep their bytes (the volume line stays at
    // the end of the chapter before); the volumes come back with the cache on the next open.
    DataFolder data;
    const QString book = data.Book(u"书.txt"_qs, G("第一卷 风起\n第1章 甲\n一\n第二卷 风起2\n第2章 乙\n二\n"));
    core::SplitResult split = core::SplitBook(book, data.Root());
    const QList<core::VolumeMark> volumes{{0, G("第一卷 风起")}, {1, G("第二卷 风起2")}};
    QCOMPARE(split.volumes, volumes);
    QCOMPARE(ReadFile(split.bookDir + split.chapterFiles[0]), G("第1章 甲\n一\n第二卷 风起2\n"));
    QVERIFY(ReadFile(split.bookDir + S("书_Data.ini")).contains(G("分卷_2=2,第二卷 风起2\r\n")));
    split = core::SplitBook(book, data.Root());
    QCOMPARE(split.volumes, volumes);
}

void TableOfContentsTest::splitBook_namedHeadingsOnlyWhenAsked()
{
    DataFolder data;
    const QByteArray bytes = G("第1章 甲\n一\n第2章 乙\n二\n尾声\n完了。\n");
    const QString book = data.Book(u"书.txt"_qs, bytes);
    core::SplitResult split = core::SplitBook(book, data.Root());
    QCOMPARE(split.titles, (QList<QByteArray>{G("第1章 甲"), G("第2章 乙")}));
    split = core::SplitBook(book, data.Root(), {.namedHeadings = true});
    QVERIFY(split.namedHeadings);
    QCOMPARE(split.titles, (QList<QByteArray>{G("第1章 甲"), G("第2章 乙"), G("尾声")}));
    QCOMPARE(ReadFile(split.bookDir + split.chapterFiles[2]), G("尾声\n完了。\n"));
    const QString index = split.bookDir + S("书_Data.ini");
    QVERIFY(ReadFile(index).contains(G("序跋作标题=真\r\n")));
    // Kept for the next open, read back from the cache, until asked otherwise.
    split = core::SplitBook(book, data.Root());
    QVERIFY(split.namedHeadings);
    QCOMPARE(split.chapterCount, 3);
    split = core::SplitBook(book, data.Root(), {.namedHeadings = false});
    QCOMPARE(split.chapterCount, 2);
    QVERIFY(!ReadFile(index).contains(G("序跋作标题")));
    // An index of before, without the key, reads as not asked for.
    QVERIFY(!core::SplitBook(book, data.Root()).namedHeadings);
}

void TableOfContentsTest::headingNumber_readsEveryForm_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<qint64>("number");
    QTest::newRow("Arabic") << S("第12章 x") << qint64(12);
    QTest::newRow("full-width") << S("第１２章") << qint64(12);
    QTest::newRow("ten") << S("第十回") << qint64(10);
    QTest::newRow("hundred and five") << S("第一百零五回") << qint64(105);
    QTest::newRow("两 and 〇") << S("第两千〇一章") << qint64(2001);
    QTest::newRow("financial") << S("第壹佰贰拾叁章") << qint64(123);
    QTest::newRow("ten thousand") << S("第一万零一章") << qint64(10001);
    QTest::newRow("no number") << S("楔子") << qint64(-1);
    // The first 第 that a number and a unit follow.
    QTest::newRow("a 第 with no unit before") << S("第一次 第5章") << qint64(5);
    QTest::newRow("blanks before the unit") << S("第十二\t回 x") << qint64(12);
    QTest::newRow("a full-width space before the unit") << S("第12　章") << qint64(-1);
    QTest::newRow("English") << S("Chapter 35 The End") << qint64(35);
    QTest::newRow("English, Roman") << S("CHAPTER XIV") << qint64(14);
    QTest::newRow("卷N") << S("卷三 风起") << qint64(3);
    QTest::newRow("Volume N") << S("Volume 2") << qint64(2);
    QTest::newRow("a word, no number") << S("Chapterhouse") << qint64(-1);
}

void TableOfContentsTest::headingNumber_readsEveryForm()
{
    QFETCH(QString, title);
    QFETCH(qint64, number);
    QCOMPARE(core::NumberOfHeading(title).number, number);
}

void TableOfContentsTest::rule_findsLinesWithAndWithoutLiteral_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QByteArray>("literal");
    QTest::addColumn<QList<QByteArray>>("every");  // each run a line must hold to be matched
    QTest::addColumn<int>("headings");
    QTest::newRow("literal run") << u"^第.+章："_qs << G("章：") << QList{G("第"), G("章：")} << 2;
    QTest::newRow("brackets") << u"^【第.+章】"_qs << G("【第") << QList{G("【第"), G("章】")} << 1;
    QTest::newRow("Latin letters, either case") << u"^chapter \\d+"_qs << QByteArray(" ") << QList{QByteArray(" ")} << 2;
    QTest::newRow("alternatives: every line") << u"^(第.+章：|Chapter)"_qs << QByteArray() << QList<QByteArray>() << 4;
    QTest::newRow("an optional character is left out") << u"^第.+章：?"_qs << G("第") << QList{G("第"), G("章")} << 2;
    // What a group holds and what a count allows none of are no runs: a line without them
    // must still be matched.
    QTest::newRow("optional group") << u"^第.+章(：)?"_qs << G("第") << QList{G("第"), G("章")} << 2;
    QTest::newRow("letters of any script, either case") << u"^第.+章：Ｘⅱ"_qs << G("章：") << QList{G("第"), G("章：")} << 0;
    QTest::newRow("count from none") << u"^第.{1,3}章：{0,1}"_qs << G("第") << QList{G("第"), G("章")} << 2;
}

void TableOfContentsTest::rule_findsLinesWithAndWithoutLiteral()
{
    QFETCH(QString, rule);
    QFETCH(QByteArray, literal);
    QFETCH(QList<QByteArray>, every);
    QFETCH(int, headings);
    const QByteArray text = G("第一章：初入江湖\n他读到第三章 的时候笑了。\n【第二章】\n第三章：再见\nChapter 1\nCHAPTER 2\n");
    QCOMPARE(core::RequiredLiteral(rule), literal);
    QCOMPARE(core::RequiredLiterals(rule), every);
    QCOMPARE(core::FindRuleHeadings(text, rule).size(), headings);
}

void TableOfContentsTest::rule_invalidSaysWhy()
{
    core::RegexOutcome outcome;
    QVERIFY(core::FindRuleHeadings("x", u"(第"_qs, &outcome).isEmpty());
    QCOMPARE(outcome.status, core::RegexStatus::Invalid);
    QVERIFY(!outcome.reason.isEmpty());
}

void TableOfContentsTest::rule_costlyIsTooComplexNeverAMiss_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<int>("answer");
    // Rules that backtrack without end on lines of prose (nested repeats; the plausible one's
    // top-level "|" also turns the literal prefilter off). Each either gives its true answer
    // or says it ran out of work; "limit, then 第" used to answer 0, the engine's limit taken
    // for a miss on every line.
    QTest::newRow("nested repeat") << u"^(.+)+[a-z]$"_qs << 0;
    QTest::newRow("plausible heading rule") << u"^(\\s*\\S+)*章 |^楔子"_qs << 10;
    QTest::newRow("limit, then 第") << u"(?:(.+)+[a-z]$|第)"_qs << 10;
}

void TableOfContentsTest::rule_costlyIsTooComplexNeverAMiss()
{
    QFETCH(QString, rule);
    QFETCH(int, answer);
    QByteArray text;
    for (int k = 1; k <= 10; ++k)
        text += G("第") + QByteArray::number(k) + G("章 话说天下大势分久必合合久必分周末七国分争并入于秦及秦灭之后楚汉分争又并入于汉\r\n")
                + G("正文里有很多很多的字句也没有拉丁字母在句子末尾所以回溯要走很久很久很久很久很久很久很久\r\n");
    core::RegexOutcome outcome;
    const QList<core::Heading> headings = core::FindRuleHeadings(text, rule, &outcome);
    QVERIFY2(outcome.status == core::RegexStatus::TooComplex || (outcome.IsOk() && headings.size() == answer),
             qPrintable(QString::number(headings.size())));
    if (!outcome.IsOk()) {
        QVERIFY(headings.isEmpty());
        QCOMPARE(outcome.reason, u"表达式太复杂"_qs);
    }
}

void TableOfContentsTest::rule_crOnlyLinesAreLines()
{
    // A lone CR ends a line: "^" finds each heading of a book with CR-only line ends, and "$"
    // holds before the CR of a CR LF line.
    const QByteArray crOnly = G("序\r第1章 甲\r一\r第2章 乙\r二\r");
    QCOMPARE(core::FindRuleHeadings(crOnly, u"^第.+章"_qs).size(), 2);
    const QByteArray crLf = G("序\r\n第1章\r\n一\r\n第2章\r\n二\r\n");
    const QList<core::Heading> headings = core::FindRuleHeadings(crLf, u"^第.+章$"_qs);
    QCOMPARE(headings.size(), 2);
    QCOMPARE(crLf.sliced(headings[1].start, headings[1].titleEnd - headings[1].start), G("第2章"));
}

void TableOfContentsTest::splitBook_unusableStoredRuleGivesWayToDefaults_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<int>("status");
    QTest::newRow("invalid") << u"^\\d("_qs << int(core::RegexStatus::Invalid);
    QTest::newRow("too complex") << u"^(.+)+[a-z]$"_qs << int(core::RegexStatus::TooComplex);
}

void TableOfContentsTest::splitBook_unusableStoredRuleGivesWayToDefaults()
{
    QFETCH(QString, rule);
    QFETCH(int, status);
    // An index that keeps a rule that cannot run (edited by hand, or by an older version): the
    // book is split by the default rules, the index keeps no rule, and the caller learns why.
    DataFolder data;
    const QString book = data.Book(u"书.txt"_qs,
                                   G("第1章 话说天下大势分久必合合久必分周末七国分争并入于秦及秦灭之后楚汉分争\n一\n"
                                     "第2章 话说天下大势分久必合合久必分周末七国分争并入于秦及秦灭之后楚汉分争\n二\n"));
    QList<QByteArray> titles;
    core::SplitResult split = SplitInto(book, data.Root(), titles, {}, u"^第"_qs);
    QCOMPARE(split.chapterCount, 2);
    const QString index = split.bookDir + S("书_Data.ini");
    QByteArray kept = ReadFile(index);
    const qsizetype at = kept.indexOf(G("规则="));
    QVERIFY(at >= 0);
    kept.replace(at, kept.indexOf('\n', at) - at, G("规则=") + core::ToGbk(rule));
    WriteFile(index, kept);
    // A changed book, so that the cache is not simply read back.
    WriteFile(book, ReadFile(book) + G("第3章 尾声\n三\n"));
    split = SplitInto(book, data.Root(), titles);
    QCOMPARE(int(split.ruleOutcome.status), status);
    QVERIFY(split.rule.isEmpty());
    QCOMPARE(split.chapterCount, 3);
    QVERIFY(!ReadFile(index).contains(G("规则")));
    QVERIFY(split.CacheComplete());
}

void TableOfContentsTest::splitBook_keepsTheRuleAppliedUntilChanged()
{
    DataFolder data;
    const QString book = data.Book(u"书.txt"_qs, G("第一章：初入江湖\n一\n第二章：再会\n二\n他读到第三章 的时候笑了。\n"));
    QList<QByteArray> titles;
    // The default rules take the sentence for a heading.
    QCOMPARE(SplitInto(book, data.Root(), titles).chapterCount, 1);
    const QString rule = u"^第.+章："_qs;
    core::SplitResult split = SplitInto(book, data.Root(), titles, {}, rule);
    QCOMPARE(titles, (QList<QByteArray>{G("第一章：初入江湖"), G("第二章：再会")}));
    QCOMPARE(split.rule, rule);
    // The next open keeps the rule, and reads the cache back.
    split = SplitInto(book, data.Root(), titles);
    QCOMPARE(split.rule, rule);
    QCOMPARE(titles.size(), 2);
    // Another rule splits again; an empty one goes back to the default rules.
    SplitInto(book, data.Root(), titles, {}, u"^第一章"_qs);
    QCOMPARE(titles.size(), 1);
    split = SplitInto(book, data.Root(), titles, {}, QString());
    QVERIFY(split.rule.isEmpty());
    QCOMPARE(titles, QList<QByteArray>{G("第三章 的时候笑了。")});
    QVERIFY(!ReadFile(split.bookDir + S("书_Data.ini")).contains(G("规则")));
}

void TableOfContentsTest::splitBook_mergesRepeatedHeadingsOnlyWhenAsked()
{
    DataFolder data;
    const QString book = data.Book(u"书.txt"_qs, G("第1章 甲\n\n第1章 甲\n一\n第2章 乙\n二\n"));
    QList<QByteArray> titles;
    // The heading pattern keeps both headings, as it always has.
    QCOMPARE(SplitInto(book, data.Root(), titles).chapterCount, 3);
    core::SplitResult split = SplitInto(book, data.Root(), titles, {}, std::nullopt, true);
    QVERIFY(split.mergeRepeated);
    QCOMPARE(titles, (QList<QByteArray>{G("第1章 甲"), G("第2章 乙")}));
    QCOMPARE(ReadFile(split.bookDir + split.chapterFiles[0]), G("第1章 甲\n\n第1章 甲\n一\n"));
    // Kept for the next open, until asked otherwise.
    QCOMPARE(SplitInto(book, data.Root(), titles).chapterCount, 2);
    QCOMPARE(SplitInto(book, data.Root(), titles, {}, std::nullopt, false).chapterCount, 3);
}

QTEST_GUILESS_MAIN(TableOfContentsTest)
#include "tableofcontents_test.moc"
