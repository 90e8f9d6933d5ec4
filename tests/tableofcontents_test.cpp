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

} // namespace

class TableOfContentsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void flags_pointAtWhatLooksWrong_data();
    void flags_pointAtWhatLooksWrong();
    void headingNumber_readsEveryForm_data();
    void headingNumber_readsEveryForm();
    void rule_findsLinesWithAndWithoutLiteral_data();
    void rule_findsLinesWithAndWithoutLiteral();
    void rule_invalidSaysWhy();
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
    QTest::addColumn<int>("headings");
    QTest::newRow("literal run") << u"^第.+章："_qs << G("章：") << 2;
    QTest::newRow("brackets") << u"^【第.+章】"_qs << G("【第") << 1;
    QTest::newRow("Latin letters, either case") << u"^chapter \\d+"_qs << QByteArray(" ") << 2;
    QTest::newRow("alternatives: every line") << u"^(第.+章：|Chapter)"_qs << QByteArray() << 4;
    QTest::newRow("an optional character is left out") << u"^第.+章：?"_qs << G("第") << 2;
}

void TableOfContentsTest::rule_findsLinesWithAndWithoutLiteral()
{
    QFETCH(QString, rule);
    QFETCH(QByteArray, literal);
    QFETCH(int, headings);
    const QByteArray text = G("第一章：初入江湖\n他读到第三章 的时候笑了。\n【第二章】\n第三章：再见\nChapter 1\nCHAPTER 2\n");
    QCOMPARE(core::RequiredLiteral(rule), literal);
    QCOMPARE(core::FindRuleHeadings(text, rule).size(), headings);
}

void TableOfContentsTest::rule_invalidSaysWhy()
{
    core::RegexOutcome outcome;
    QVERIFY(core::FindRuleHeadings("x", u"(第"_qs, &outcome).isEmpty());
    QCOMPARE(outcome.status, core::RegexStatus::Invalid);
    QVERIFY(!outcome.reason.isEmpty());
}

void TableOfContentsTest::splitBook_keepsTheRuleAppliedUntilChanged()
{
    DataFolder data;
    const QString book = data.Book(u"书.txt"_qs, G("第一章：初入江湖\n一\n第二章：再会\n二\n他读到第三章 的时候笑了。\n"));
    QList<QByteArray> titles;
    // The default rules take the sentence for a heading.
    QCOMPARE(core::SplitBook(book, data.Root(), titles).chapterCount, 1);
    const QString rule = u"^第.+章："_qs;
    core::SplitResult split = core::SplitBook(book, data.Root(), titles, {}, rule);
    QCOMPARE(titles, (QList<QByteArray>{G("第一章：初入江湖"), G("第二章：再会")}));
    QCOMPARE(split.rule, rule);
    // The next open keeps the rule, and reads the cache back.
    split = core::SplitBook(book, data.Root(), titles);
    QCOMPARE(split.rule, rule);
    QCOMPARE(titles.size(), 2);
    // Another rule splits again; an empty one goes back to the default rules.
    core::SplitBook(book, data.Root(), titles, {}, u"^第一章"_qs);
    QCOMPARE(titles.size(), 1);
    split = core::SplitBook(book, data.Root(), titles, {}, QString());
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
    QCOMPARE(core::SplitBook(book, data.Root(), titles).chapterCount, 3);
    core::SplitResult split = core::SplitBook(book, data.Root(), titles, {}, std::nullopt, true);
    QVERIFY(split.mergeRepeated);
    QCOMPARE(titles, (QList<QByteArray>{G("第1章 甲"), G("第2章 乙")}));
    QCOMPARE(ReadFile(split.bookDir + split.chapterFiles[0]), G("第1章 甲\n\n第1章 甲\n一\n"));
    // Kept for the next open, until asked otherwise.
    QCOMPARE(core::SplitBook(book, data.Root(), titles).chapterCount, 2);
    QCOMPARE(core::SplitBook(book, data.Root(), titles, {}, std::nullopt, false).chapterCount, 3);
}

QTEST_GUILESS_MAIN(TableOfContentsTest)
#include "tableofcontents_test.moc"
