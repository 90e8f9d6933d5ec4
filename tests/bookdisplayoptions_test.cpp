#include "testsupport.h"

#include "reader/bookdisplayoptions.h"

#include "core/inifile.h"

#include <QFile>
#include <QTest>

using namespace testsupport;
using Options = reader::BookDisplayOptions;

// How a book is shown, as the settings file keeps it per book: read once when the book opens,
// each book its own, a broken value its default.
class BookDisplayOptionsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readFor_takesTheBooksOwnValues_data();
    void readFor_takesTheBooksOwnValues();
    void readFor_valuesWrittenLaterWaitForTheNextBook();
    void set_unwritableFileKeepsTheChoiceForTheSession();
};

void BookDisplayOptionsTest::readFor_takesTheBooksOwnValues_data()
{
    QTest::addColumn<QByteArray>("reflow");
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QByteArray>("hide");
    QTest::addColumn<int>("expectedReflow");
    QTest::addColumn<int>("expectedScript");
    QTest::addColumn<bool>("expectedHide");
    QTest::newRow("all set") << G("开") << QByteArray("s2t") << G("开") << int(Options::Reflow::On)
                             << int(Options::Script::ToTraditional) << true;
    QTest::newRow("off and t2s") << G("关") << QByteArray("t2s") << QByteArray() << int(Options::Reflow::Off)
                                 << int(Options::Script::ToSimplified) << false;
    QTest::newRow("broken values are the defaults") << QByteArray("on") << QByteArray("S2T") << QByteArray("1")
                                                    << int(Options::Reflow::Auto) << int(Options::Script::AsStored) << false;
}

void BookDisplayOptionsTest::readFor_takesTheBooksOwnValues()
{
    QFETCH(QByteArray, reflow);
    QFETCH(QByteArray, script);
    QFETCH(QByteArray, hide);
    QFETCH(int, expectedReflow);
    QFETCH(int, expectedScript);
    QFETCH(bool, expectedHide);
    DataFolder data;
    // Another book's values beside them, which must not be taken.
    QVERIFY(core::WriteIniValues(data.Settings(), {{G("断行合并"), G("甲"), reflow},
                                                   {G("简繁转换"), G("甲"), script},
                                                   {G("隐藏重复行"), G("甲"), hide},
                                                   {G("断行合并"), G("乙"), G("开")},
                                                   {G("简繁转换"), G("乙"), "s2t"},
                                                   {G("隐藏重复行"), G("乙"), G("开")}}));
    reader::Settings settings(data.Settings());
    Options options(settings);
    options.ReadFor(G("甲"), {});
    QCOMPARE(int(options.ReflowSetting()), expectedReflow);
    QCOMPARE(int(options.ScriptSetting()), expectedScript);
    QCOMPARE(options.HideRepeated(), expectedHide);
    QCOMPARE(options.Converter() != nullptr, expectedScript != int(Options::Script::AsStored));
    // Another book's options are read anew: nothing of 乙's stays with the next book.
    options.ReadFor(G("乙"), {});
    options.ReadFor(G("丙"), {});
    QCOMPARE(options.ReflowSetting(), Options::Reflow::Auto);
    QCOMPARE(options.ScriptSetting(), Options::Script::AsStored);
    QVERIFY(!options.HideRepeated());
}

void BookDisplayOptionsTest::readFor_valuesWrittenLaterWaitForTheNextBook()
{
    DataFolder data;
    reader::Settings settings(data.Settings());
    Options options(settings);
    options.ReadFor(G("甲"), {});
    QVERIFY(core::WriteIniValues(data.Settings(), {{G("断行合并"), G("甲"), G("开")}}));
    QCOMPARE(options.ReflowSetting(), Options::Reflow::Auto);
    options.ReadFor(G("甲"), {});
    QCOMPARE(options.ReflowSetting(), Options::Reflow::On);
}

void BookDisplayOptionsTest::set_unwritableFileKeepsTheChoiceForTheSession()
{
    // A settings file in a folder that does not exist cannot be written: the reader's choice
    // still holds for what is shown now, and the file keeps nothing.
    DataFolder data;
    reader::Settings settings(data.Path(u"no such folder/Configure.ini"_qs));
    Options options(settings);
    options.ReadFor(G("甲"), {});
    options.SetScript(Options::Script::ToTraditional);
    options.SetReflow(Options::Reflow::Off);
    QCOMPARE(options.ScriptSetting(), Options::Script::ToTraditional);
    QVERIFY(options.Converter() != nullptr);
    QCOMPARE(options.InShownScript(G("书")), G("書"));
    QCOMPARE(options.ReflowSetting(), Options::Reflow::Off);
    QVERIFY(!QFile::exists(settings.File()));
}

QTEST_GUILESS_MAIN(BookDisplayOptionsTest)
#include "bookdisplayoptions_test.moc"
