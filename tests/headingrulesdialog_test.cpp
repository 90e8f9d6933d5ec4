#include "shell/headingrulesdialog.h"
#include "core/tableofcontents.h"
#include "testsupport.h"

#include <QLabel>
#include <QListWidget>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeView>

#include <memory>

using namespace testsupport;
using namespace Qt::StringLiterals;

class HeadingRulesDialogTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void liveList_groupsChaptersUnderTheirVolumes_data();
    void liveList_groupsChaptersUnderTheirVolumes();
    void presets_countedOnAThreadAndDroppedWithTheDialog();
};

namespace {

// The live list as lines: a volume row "卷 title" with its chapters indented under it, a
// chapter "number title".
QStringList Outline(const QAbstractItemModel &list)
{
    QStringList lines;
    const auto text = [&list](int row, int column, const QModelIndex &parent = {}) {
        return list.index(row, column, parent).data().toString();
    };
    for (int i = 0; i < list.rowCount(); ++i) {
        const QModelIndex item = list.index(i, 0);
        if (list.rowCount(item) == 0 && !text(i, 0).isEmpty()) {
            lines << text(i, 0) + u' ' + text(i, 1);
            continue;
        }
        lines << u"卷 "_s + text(i, 1);
        for (int k = 0; k < list.rowCount(item); ++k)
            lines << u"  "_s + text(k, 0, item) + u' ' + text(k, 1, item);
    }
    return lines;
}

} // namespace

void HeadingRulesDialogTest::liveList_groupsChaptersUnderTheirVolumes_data()
{
    QTest::addColumn<QByteArray>("book");
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QStringList>("outline");
    const QByteArray volumes = G("第一卷 风起\n第1章 甲\n一\n第2章 乙\n二\n第二卷 云涌\n\n第3章 丙\n三\n");
    const QStringList grouped{S("卷 第一卷 风起"), S("  1 第1章 甲"), S("  2 第2章 乙"), S("卷 第二卷 云涌"), S("  3 第3章 丙")};
    // The same volumes under the built-in rules, the heading pattern and a rule of the user's:
    // the list groups as the chapter list will once the rule is applied.
    QTest::newRow("built-in rules") << volumes << QString() << grouped;
    QTest::newRow("heading pattern") << volumes << u"第.*章 .*"_s << grouped;
    QTest::newRow("rule of the user's") << volumes << u"^第.+章"_s << grouped;
    QTest::newRow("CR LF") << QByteArray(volumes).replace("\n", "\r\n") << u"^第.+章"_s << grouped;
    QTest::newRow("CR only") << QByteArray(volumes).replace('\n', '\r') << u"^第.+章"_s << grouped;
    // A rule that takes the volume lines as headings lists them as chapters, and no group.
    QTest::newRow("volumes are headings") << volumes << u"^第.+[卷章]"_s
                                          << QStringList{S("1 第一卷 风起"), S("2 第1章 甲"), S("3 第2章 乙"),
                                                         S("4 第二卷 云涌"), S("5 第3章 丙")};
    // Chapters before the first volume belong to none; a volume line after the last chapter
    // opens none and is no row.
    QTest::newRow("chapters before and a volume after")
        << G("第1章 甲\n一\n第二卷 云涌\n第2章 乙\n二\n第三卷 空\n")
        << QString() << QStringList{S("1 第1章 甲"), S("卷 第二卷 云涌"), S("  2 第2章 乙")};
    QTest::newRow("invalid rule") << volumes << u"(第"_s << QStringList();
}

void HeadingRulesDialogTest::liveList_groupsChaptersUnderTheirVolumes()
{
    QFETCH(QByteArray, book);
    QFETCH(QString, rule);
    QFETCH(QStringList, outline);
    shell::HeadingRulesDialog dialog(book, rule, false, false, [](const QString &, bool, bool) {}, nullptr);
    QTRY_VERIFY(dialog.summary->text() != u"查找中…"_s);
    QCOMPARE(Outline(*dialog.chapters->model()), outline);
    if (outline.isEmpty() || !outline.first().startsWith(u"卷 "_s))
        return;
    // A volume's row shows the spot of its line.
    dialog.chapters->setCurrentIndex(dialog.chapters->model()->index(0, 0));
    QVERIFY(dialog.preview->toPlainText().startsWith(S("第一卷 风起")));
    QVERIFY(dialog.summary->text().contains(S("2 卷")));
}

// The presets' rows get their counts from a thread; a dialog closed while they are counted
// drops what is still to come (the sanitizer build sees a row written after the dialog went).
void HeadingRulesDialogTest::presets_countedOnAThreadAndDroppedWithTheDialog()
{
    const QByteArray book = G("第1章 甲\n一\n第2章：乙\n二\n【第3章】丙\nChapter 4\n");
    {
        shell::HeadingRulesDialog dialog(book, QString(), false, false, [](const QString &, bool, bool) {}, nullptr);
        const QStringList rules = shell::HeadingRulesDialog::PresetRules();
        for (int k = 0; k < rules.size(); ++k) {
            const QString counted = rules[k] + u"  "_s + QString::number(core::FindRuleHeadings(book, rules[k]).size()) + u" 章"_s;
            QTRY_COMPARE(dialog.presets->item(k + 1)->text(), counted);
        }
    }
    QByteArray many;
    for (int k = 1; k <= 100'000; ++k)
        many += G("第") + QByteArray::number(k) + G("章 题\n正文\n");
    for (int round = 0; round < 3; ++round) {
        auto dialog = std::make_unique<shell::HeadingRulesDialog>(many, QString(), false, false,
                                                                   [](const QString &, bool, bool) {}, nullptr);
        QCoreApplication::processEvents();
        dialog.reset();
        QCoreApplication::processEvents();
    }
}

QTEST_MAIN(HeadingRulesDialogTest)
#include "headingrulesdialog_test.moc"
