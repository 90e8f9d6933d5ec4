#include "core/cleaningrules.h"
#include "core/codepage.h"
#include "core/reflow.h"
#include "testsupport.h"

#include <QTest>

using namespace testsupport;

class CleaningRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void clean_replacesHitsAndKeepsEveryOtherCharacter_data();
    void clean_replacesHitsAndKeepsEveryOtherCharacter();
    void clean_ruleThatCannotRunChangesNothing_data();
    void clean_ruleThatCannotRunChangesNothing();
    void cleanShown_offsetsStillMapToTheCache();
};

void CleaningRulesTest::clean_replacesHitsAndKeepsEveryOtherCharacter_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QByteArray>("replacement");
    QTest::addColumn<QByteArray>("cleaned");
    QTest::addColumn<int>("hits");
    // The site lines of web novels, each with text around it that must stay byte for byte
    // (CR LF, full-width spaces, a line with no hit between two with hits).
    QTest::newRow("a site line deleted")
        << G("　　他走了。\r\n-----更多TXT电子书下载，请到某站-----\r\n　　她也走了。\r\n")
        << u"-{3,}更多TXT电子书下载.*"_qs << QByteArray()
        << G("　　他走了。\r\n\r\n　　她也走了。\r\n") << 1;
    QTest::newRow("本章未完 on two pages") << G("甲。本章未完，请翻页\n乙。\n丙。本章未完，请翻页\n")
                                          << u"本章未完，请翻页"_qs << QByteArray() << G("甲。\n乙。\n丙。\n") << 2;
    QTest::newRow("replaced, not deleted") << G("手机用户请浏览m.x.com阅读，更优质的体验。\n正文\n")
                                           << u"手机用户请浏览.*?阅读"_qs << G("［广告］")
                                           << G("［广告］，更优质的体验。\n正文\n") << 1;
    QTest::newRow("no hit: the text as it stands") << G("正文\r\n") << u"广告"_qs << QByteArray() << G("正文\r\n") << 0;
    // A hit never runs past its line.
    QTest::newRow("a line at a time") << G("广告\n正文\n") << u"广告\\s*正文"_qs << QByteArray() << G("广告\n正文\n") << 0;
}

void CleaningRulesTest::clean_replacesHitsAndKeepsEveryOtherCharacter()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, rule);
    QFETCH(QByteArray, replacement);
    QFETCH(QByteArray, cleaned);
    QFETCH(int, hits);
    const core::CleanedText result = core::CleanText(text, {{rule, replacement}});
    QVERIFY(result.outcome.IsOk());
    QCOMPARE(result.text, cleaned);
    QCOMPARE(result.hits.size(), hits);
    // Putting each hit back where its replacement stands gives the text again: nothing else
    // was touched.
    QByteArray back = result.text;
    for (qsizetype i = result.hits.size() - 1; i >= 0; --i) {
        const core::CleaningHit &hit = result.hits[i];
        QCOMPARE(back.mid(hit.start, hit.after.size()), hit.after);
        back.replace(hit.start, hit.after.size(), hit.before);
    }
    QCOMPARE(back, text);
}

void CleaningRulesTest::clean_ruleThatCannotRunChangesNothing_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<int>("status");
    QTest::newRow("invalid") << u"(广告"_qs << int(core::RegexStatus::Invalid);
    QTest::newRow("backtracks without end") << u"^(.+)+[a-z]$"_qs << int(core::RegexStatus::TooComplex);
}

void CleaningRulesTest::clean_ruleThatCannotRunChangesNothing()
{
    QFETCH(QString, rule);
    QFETCH(int, status);
    QByteArray text;
    for (int k = 0; k < 20; ++k)
        text += G("正文里有很多很多的字句也没有拉丁字母在句子末尾所以回溯要走很久很久很久很久很久很久很久很久很久\n");
    const core::CleanedText result = core::CleanText(text, {{u"正文"_qs, QByteArray()}, {rule, QByteArray()}});
    QCOMPARE(int(result.outcome.status), status);
    QCOMPARE(result.text, text);
    QVERIFY(result.hits.isEmpty());
}

void CleaningRulesTest::cleanShown_offsetsStillMapToTheCache()
{
    // The place kept, search hits and marks are offsets in the cache file: after a line was
    // cleaned out of what is shown, the text after it must still map to its own bytes, and
    // the lines joined before cleaning keep their mapping too.
    const QByteArray stored = G("第1章 甲\n\n他走到门口，\n回头看。广告：本章未完，请翻页\n\n她也走了。\n");
    core::DisplayOptions options;
    options.join = true;
    core::ShownText shown = core::ShowText(stored, options);
    const QByteArray joined = shown.text;
    QVERIFY(joined.contains(G("他走到门口，回头看。")));
    QVERIFY(core::CleanShown(shown, {{u"广告：本章未完，请翻页"_qs, QByteArray()}}).IsOk());
    QCOMPARE(shown.text, G("第1章 甲\n\n他走到门口，回头看。\n\n她也走了。\n"));
    QCOMPARE(shown.cleaned.size(), 1);
    for (const QByteArray &word : {G("回头看"), G("她也走了"), G("他走到"), G("甲")}) {
        const qsizetype inStored = stored.indexOf(word);
        const qsizetype inShown = shown.text.indexOf(word);
        QCOMPARE(shown.FromStored(inStored), inShown);
        QCOMPARE(shown.ToStored(inShown), inStored);
    }
    // The hit's own bytes map to where the shown text goes on.
    QCOMPARE(shown.FromStored(stored.indexOf(G("广告"))), shown.text.indexOf(G("\n\n她")));
}

QTEST_GUILESS_MAIN(CleaningRulesTest)
#include "cleaningrules_test.moc"
