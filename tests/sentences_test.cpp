#include "core/sentences.h"

#include <QTest>

class SentencesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void split_cutsWhereAVoicePauses_data();
    void split_cutsWhereAVoicePauses();
};

void SentencesTest::split_cutsWhereAVoicePauses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QStringList>("sentences");

    QTest::newRow("plain") << u"天下大势，分久必合。合久必分！"_qs << 120 << QStringList{u"天下大势，分久必合。"_qs, u"合久必分！"_qs};
    // The closing quote belongs to the sentence it closes, not to the next one.
    QTest::newRow("dialogue") << u"他道：“你来了。”她笑了。"_qs << 120 << QStringList{u"他道：“你来了。”"_qs, u"她笑了。"_qs};
    QTest::newRow("marks in a row") << u"真的吗？！「是。」"_qs << 120 << QStringList{u"真的吗？！"_qs, u"「是。」"_qs};
    // An ellipsis of two marks is one end, and what follows is the next sentence.
    QTest::newRow("ellipsis") << u"他想了想……走了。"_qs << 120 << QStringList{u"他想了想……"_qs, u"走了。"_qs};
    QTest::newRow("semicolon") << u"一则以喜；一则以惧。"_qs << 120 << QStringList{u"一则以喜；"_qs, u"一则以惧。"_qs};
    // The point of a number is no end; a full stop before a blank is.
    QTest::newRow("number") << u"长3.14米。宽2米。"_qs << 120 << QStringList{u"长3.14米。"_qs, u"宽2米。"_qs};
    QTest::newRow("latin") << u"It was late. He left at 3.30 p.m. home"_qs << 120
                           << QStringList{u"It was late."_qs, u"He left at 3.30 p.m."_qs, u"home"_qs};
    // A line end ends a sentence; indents and blank lines are no sentences.
    QTest::newRow("paragraphs") << u"　　第一段没有句号\r\n\r\n　　第二段。\n"_qs << 120
                                << QStringList{u"第一段没有句号"_qs, u"第二段。"_qs};
    // Too long: cut after the last comma within the limit, else at the limit.
    QTest::newRow("long, at a comma") << u"一二三，四五六七，八九十。"_qs << 8 << QStringList{u"一二三，"_qs, u"四五六七，"_qs, u"八九十。"_qs};
    QTest::newRow("long, no comma") << u"一二三四五六七八九十"_qs << 4 << QStringList{u"一二三四"_qs, u"五六七八"_qs, u"九十"_qs};
    QTest::newRow("blank only") << u"  \n　\n"_qs << 120 << QStringList{};
}

void SentencesTest::split_cutsWhereAVoicePauses()
{
    QFETCH(QString, text);
    QFETCH(int, maxLength);
    QFETCH(QStringList, sentences);

    QStringList found;
    for (const core::SentenceSpan &span : core::SplitSentences(text, maxLength))
        found.append(text.sliced(span.start, span.end - span.start));
    QCOMPARE(found, sentences);
}

QTEST_GUILESS_MAIN(SentencesTest)
#include "sentences_test.moc"
