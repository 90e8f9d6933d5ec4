#include "shell/chapterlistmodel.h"
#include "testsupport.h"

#include <QTest>

using namespace testsupport;

class ChapterListModelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void setFilter_showsTitlesHoldingTheText_data();
    void setFilter_showsTitlesHoldingTheText();
    void setFilter_rowsKeepTheirNumbers();
    void volumes_groupRowsAndLeadToTheirFirst();
};

void ChapterListModelTest::setFilter_showsTitlesHoldingTheText_data()
{
    QTest::addColumn<QByteArrayList>("titles");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QList<int>>("shown");
    QTest::newRow("plain") << QByteArrayList{G("第1章 风起"), G("第2章 云涌"), G("第3章 风停")} << S("风") << QList<int>{0, 2};
    QTest::newRow("no match") << QByteArrayList{G("第1章 风起")} << S("雨") << QList<int>{};
    QTest::newRow("ASCII without case") << QByteArrayList{G("第1章 Alpha"), G("第2章 beta"), G("第3章 ALPHA")} << S("alpha") << QList<int>{0, 2};
    // Full-width letters and Greek have both cases in GBK too.
    QTest::newRow("full-width without case") << QByteArrayList{G("第1章 ＡＢ"), G("第2章 ｃｄ")} << S("ａｂ") << QList<int>{0};
    QTest::newRow("Greek without case") << QByteArrayList{G("第1章 Ω"), G("第2章 ω"), G("第3章 α")} << S("ω") << QList<int>{0, 1};
    // 啊啊 is B0A1 B0A1 in GBK; its middle bytes A1 B0 are “ (a left quote): a match across
    // two characters is no match.
    QTest::newRow("bytes across characters") << QByteArrayList{G("第1章 啊啊"), G("第2章 “引”")} << S("“") << QList<int>{1};
    // A match must lie inside one title, not run from one into the next.
    QTest::newRow("not across titles") << QByteArrayList{G("甲"), G("乙")} << S("甲乙") << QList<int>{};
    QTest::newRow("a title ending in a lone lead byte") << QByteArrayList{G("甲") + '\x81', G("乙")} << S("乙") << QList<int>{1};
}

void ChapterListModelTest::setFilter_showsTitlesHoldingTheText()
{
    QFETCH(QByteArrayList, titles);
    QFETCH(QString, filter);
    QFETCH(QList<int>, shown);
    shell::ChapterListModel model;
    model.SetRows({titles, {}});
    model.SetFilter(filter);
    QList<int> rows;
    for (int viewRow = 0; viewRow < model.rowCount(); ++viewRow)
        rows.append(model.RowOfViewRow(viewRow));
    QCOMPARE(rows, shown);
    model.SetFilter({});
    QCOMPARE(model.rowCount(), titles.size());
}

void ChapterListModelTest::setFilter_rowsKeepTheirNumbers()
{
    shell::ChapterListModel model;
    model.SetRows({{G("第1章 风起"), G("第2章 云涌"), G("第3章 风停")}, {}});
    model.SetFilter(S("风"));
    QCOMPARE(model.ViewRowOf(2), 1);
    QCOMPARE(model.ViewRowOf(1), -1);
    QCOMPARE(model.index(1, 0).data().toString(), S("3"));
    QCOMPARE(model.index(1, 1).data().toString(), S("第3章 风停"));
    // Titles given anew (another script) while filtered show in their rows of the view; the
    // filter finds its rows in the new titles.
    model.SetTitles({{G("第1章 雨起"), G("第2章 云涌"), G("第3章 风止")}, {}});
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.index(0, 1).data().toString(), S("第3章 风止"));
    QCOMPARE(model.RowOfViewRow(0), 2);
    model.SetFilter(S("起"));
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.RowOfViewRow(0), 0);
    // Rows of another book take the place of the filtered ones, unfiltered.
    model.SetRows({{G("第1章 甲"), G("第2章 乙")}, G("卷首")});
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.index(0, 0).data().toString(), QString());
    QCOMPARE(model.index(0, 1).data().toString(), S("卷首"));
    QCOMPARE(model.index(2, 0).data().toString(), S("2"));
    QCOMPARE(model.Cell(2, 1), G("第2章 乙"));
    QCOMPARE(model.Cell(3, 1), QByteArray());
}

void ChapterListModelTest::volumes_groupRowsAndLeadToTheirFirst()
{
    shell::ChapterListModel model;
    model.SetRows({{G("第1章 甲"), G("第2章 乙"), G("第3章 丙")}, G("卷首")});
    model.SetVolumes({{1, G("第一卷 风起")}, {3, G("第二卷 云涌")}});
    // 卷首, [第一卷], 1, 2, [第二卷], 3.
    QCOMPARE(model.rowCount(), 6);
    QVERIFY(model.IsVolumeRow(1));
    QCOMPARE(model.index(1, 1).data().toString(), S("第一卷 风起"));
    // A volume's row stands for its first chapter: choosing it goes there.
    QCOMPARE(model.RowOfViewRow(1), 1);
    QCOMPARE(model.RowOfViewRow(4), 3);
    QCOMPARE(model.ViewRowOf(3), 5);
    // Collapsed, its chapters leave the view and those after it move up.
    QVERIFY(model.ToggleVolume(1));
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(model.ViewRowOf(2), -1);
    QCOMPARE(model.ViewRowOf(3), 3);
    QCOMPARE(model.index(1, 0).data().toString(), S("▸"));
    QVERIFY(!model.ToggleVolume(0));
    // A filter lists the chapters found, without volumes; cleared, the groups come back.
    model.SetFilter(S("丙"));
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.RowOfViewRow(0), 3);
    model.SetFilter(QString());
    QCOMPARE(model.rowCount(), 4);
    model.Clear();
    QCOMPARE(model.rowCount(), 0);
}

QTEST_MAIN(ChapterListModelTest)
#include "chapterlistmodel_test.moc"
