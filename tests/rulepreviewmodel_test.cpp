#include "shell/rulepreviewmodel.h"
#include "testsupport.h"

#include <QAbstractItemModelTester>
#include <QFont>
#include <QTest>

using namespace testsupport;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(core::TocEntry)
Q_DECLARE_METATYPE(shell::RulePreviewModel::Volume)

using Volumes = QList<shell::RulePreviewModel::Volume>;

class RulePreviewModelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void setRows_groupsChaptersUnderTheVolumeBeforeThem_data();
    void setRows_groupsChaptersUnderTheVolumeBeforeThem();
    void volumeTitle_isBold();
};

namespace {

// A chapter of the fixture: its heading at start (in Book), its size and flags.
core::TocEntry Chapter(qsizetype start, qsizetype characters, QStringList flags = {})
{
    core::TocEntry entry;
    entry.start = start;
    entry.characters = characters;
    entry.flags = std::move(flags);
    return entry;
}

// The fixture's text: its heading lines at 100, 200 and 300 (CR LF, LF, and the text's end).
QByteArray Book()
{
    QByteArray book(310, '.');
    book.replace(100, 10, G("第1章 甲\r\n"));
    book.replace(200, 9, G("第2章 乙\n"));
    book.replace(300, 10, G("第3章 丙"));
    return book;
}

// The rows as lines "start: 序号|标题|字数|标记", children indented under their parent.
QStringList Outline(const QAbstractItemModel &model, const QModelIndex &parent = {}, const QString &indent = {})
{
    QStringList lines;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex first = model.index(row, 0, parent);
        QStringList cells;
        for (int column = 0; column < model.columnCount(parent); ++column)
            cells << model.index(row, column, parent).data().toString();
        lines << indent + QString::number(first.data(shell::RulePreviewModel::StartRole).toLongLong()) + u": "_s
                     + cells.join(u'|');
        lines << Outline(model, first, indent + u"  "_s);
    }
    return lines;
}

} // namespace

void RulePreviewModelTest::setRows_groupsChaptersUnderTheVolumeBeforeThem_data()
{
    QTest::addColumn<QList<core::TocEntry>>("entries");
    QTest::addColumn<Volumes>("volumes");
    QTest::addColumn<QStringList>("outline");
    const QList<core::TocEntry> three{Chapter(100, 7, {u"empty"_s, u"gap"_s}), Chapter(200, 5),
                                      Chapter(300, 9, {u"prose"_s})};
    QTest::newRow("no volumes: flat")
        << three << Volumes{}
        << QStringList{S("100: 1|第1章 甲|7|空章，跳号"), S("200: 2|第2章 乙|5|"), S("300: 3|第3章 丙|9|像正文")};
    // The group's 字数 is the sum of its chapters'.
    QTest::newRow("chapters before the first volume")
        << three << Volumes{{150, G("第一卷 风起")}}
        << QStringList{S("100: 1|第1章 甲|7|空章，跳号"), S("150: |第一卷 风起|14|"), S("  200: 2|第2章 乙|5|"),
                       S("  300: 3|第3章 丙|9|像正文")};
    QTest::newRow("a volume on every chapter")
        << three << Volumes{{50, G("卷一")}, {150, G("卷二")}, {250, G("卷三")}}
        << QStringList{S("50: |卷一|7|"), S("  100: 1|第1章 甲|7|空章，跳号"), S("150: |卷二|5|"), S("  200: 2|第2章 乙|5|"),
                       S("250: |卷三|9|"), S("  300: 3|第3章 丙|9|像正文")};
    // Two volume lines before the same chapter: the first holds none.
    QTest::newRow("two volumes in a row")
        << three << Volumes{{30, G("卷一")}, {60, G("卷二")}}
        << QStringList{S("30: |卷一|0|"), S("60: |卷二|21|"), S("  100: 1|第1章 甲|7|空章，跳号"), S("  200: 2|第2章 乙|5|"),
                       S("  300: 3|第3章 丙|9|像正文")};
    // A volume line after the last chapter opens none and is no row.
    QTest::newRow("a volume after the last chapter")
        << three << Volumes{{150, G("卷一")}, {350, G("卷二")}}
        << QStringList{S("100: 1|第1章 甲|7|空章，跳号"), S("150: |卷一|14|"), S("  200: 2|第2章 乙|5|"),
                       S("  300: 3|第3章 丙|9|像正文")};
    QTest::newRow("no chapters") << QList<core::TocEntry>{} << Volumes{{150, G("卷一")}} << QStringList{};
}

void RulePreviewModelTest::setRows_groupsChaptersUnderTheVolumeBeforeThem()
{
    QFETCH(QList<core::TocEntry>, entries);
    QFETCH(Volumes, volumes);
    QFETCH(QStringList, outline);
    shell::RulePreviewModel model;
    // Checks every index and parent the rows give, through the reset and after it.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.SetRows(G("第9章 旧"), {Chapter(0, 1)}, {});
    // A list of the test's own, which only the model may share.
    QList<core::TocEntry> given = entries;
    given.detach();
    model.SetRows(Book(), given, volumes);
    QCOMPARE(Outline(model), outline);
    // Grouping only reads the entries: the model still shares them (a million would be copied).
    QVERIFY(given.isEmpty() || !given.isDetached());
    const qsizetype groups = std::count_if(outline.cbegin(), outline.cend(), [](const QString &line) {
        return line.contains(u": |"_s);
    });
    QCOMPARE(model.GroupCount(), groups);
    model.Clear();
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.GroupCount(), 0);
}

void RulePreviewModelTest::volumeTitle_isBold()
{
    shell::RulePreviewModel model;
    model.SetRows(Book(), {Chapter(100, 7)}, {{50, G("卷一")}});
    const QModelIndex volume = model.GroupIndex(0);
    QCOMPARE(volume.siblingAtColumn(1).data().toString(), S("卷一"));
    QVERIFY(volume.siblingAtColumn(1).data(Qt::FontRole).value<QFont>().bold());
    QVERIFY(!model.index(0, 1, volume).data(Qt::FontRole).isValid());
}

QTEST_MAIN(RulePreviewModelTest)
#include "rulepreviewmodel_test.moc"
