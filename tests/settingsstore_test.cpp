/*
 * Moves settings between an ini file in a temporary folder and a fake view, and checks both ends.
 * A load fills the view's colours, font and full-screen flag from the file, with defaults for
 * missing keys; a save writes the view's values back and leaves one message in the view. The cases
 * compare the view's fields after a load and the file's bytes or a key read back after a save. The
 * rounding and contrast functions under these rules are checked on plain numbers, with neither
 * file nor view.
 */
#include "core/inifile.h"
#include "fakeviews.h"
#include "reader/settingsstore.h"
#include "reader/themes.h"
#include "testsupport.h"

#include <QTemporaryDir>
#include <QTest>

using namespace testsupport;

class SettingsStoreTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void defaultSettings_isTheNewFileByteForByte();
    void loadSettings_appliesDefaults();
    void loadSettings_missingKeysTakeDefaults();
    void loadThenSave_fieldRules_data();
    void loadThenSave_fieldRules();
    void saveSettings_leavesReadingRecord();
    void saveSettings_recreatesRemovedFileInDefaultOrder();
    void saveSettings_failureKeepsFileAndSaysSo();
    void themes_newOnesReadAtSevenToOne();
    void mulDiv_roundsToNearest_data();
    void mulDiv_roundsToNearest();

private:
    // Members are destroyed in reverse order, so with the folder declared first, m_settings goes
    // before the folder its path lies in.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_file;
    std::unique_ptr<reader::Settings> m_settings;
};

// Qt Test runs this before each test function and before each data row, so every row starts with
// an empty folder and a Settings that has read nothing. The file itself is not made here: a case
// that needs one writes it.
void SettingsStoreTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_file = m_dir->filePath(u"Configure.ini"_qs);
    m_settings = std::make_unique<reader::Settings>(m_file);
}

void SettingsStoreTest::defaultSettings_isTheNewFileByteForByte()
{
    const QByteArray expected = G("[配色]\r\n文本颜色=8429696\r\n背景颜色=6316128\r\n[字体]\r\n角度=0\r\n下划线=假\r\n"
                                  "删除线=假\r\n倾斜=假\r\n加粗=真\r\n字体大小=18\r\n字体名称=微软雅黑\r\n[最大化]\r\n"
                                  "隐藏章节表=假\r\n");
    QCOMPARE(reader::SettingsStore::DefaultSettings(), expected);
    // The count holds only at two bytes a Chinese character: the line [配色] with its CR LF is 1 + 4
    // + 1 + 2 = 8 bytes.
    QCOMPARE(expected.size(), 157);
}

void SettingsStoreTest::loadSettings_appliesDefaults()
{
    WriteFile(m_file, reader::SettingsStore::DefaultSettings());
    FakeSettingsView view;
    reader::SettingsStore(*m_settings).LoadSettings(view);
    QCOMPARE(view.textColor, 8429696u);
    QCOMPARE(view.backgroundColor, 6316128u);
    QCOMPARE(view.textPicker, 8429696u);
    QCOMPARE(view.backgroundPicker, 6316128u);
    QCOMPARE(view.font.faceName, G("微软雅黑"));
    // The height is the negated pixel size: 18 points at 96 dpi give 18 * 96 / 72 = 24.
    QCOMPARE(view.font.height, -24);
    QCOMPARE(view.font.weight, 700);
    QVERIFY(!view.font.italic && !view.font.underline && !view.font.strikeout);
    QVERIFY(!view.fullScreen);
    QCOMPARE(view.switches, 0);
}

void SettingsStoreTest::loadSettings_missingKeysTakeDefaults()
{
    // No file at all, then a file whose keys are partly there: present keys stand as written,
    // even "0" and an empty value; missing ones take the default.
    FakeSettingsView none;
    reader::SettingsStore(*m_settings).LoadSettings(none);
    QCOMPARE(none.textColor, 8429696u);
    QCOMPARE(none.font.faceName, G("微软雅黑"));

    WriteFile(m_file, G("[配色]\r\n文本颜色=0\r\n[字体]\r\n字体名称=\r\n加粗=假\r\n[最大化]\r\n隐藏章节表=真\r\n"));
    FakeSettingsView some;
    reader::SettingsStore(*m_settings).LoadSettings(some);
    QCOMPARE(some.textColor, 0u);
    QCOMPARE(some.backgroundColor, 6316128u);
    // An empty name falls back to 宋体, while a missing key gives 微软雅黑, as in the load above.
    QCOMPARE(some.font.faceName, G("宋体"));
    QCOMPARE(some.font.weight, 0);
    QCOMPARE(some.font.height, -24);
    QVERIFY(some.fullScreen);
    QCOMPARE(some.switches, 1);
}

void SettingsStoreTest::loadThenSave_fieldRules_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QByteArray>("saved");
    QTest::newRow("angle 3600") << G("角度") << QByteArray("3600") << QByteArray("0");
    // Angles wrap at 3600 into 0 to 3599: -10 + 3600 = 3590, and 3600 itself becomes 0.
    QTest::newRow("angle -10") << G("角度") << QByteArray("-10") << QByteArray("3590");
    QTest::newRow("size -5") << G("字体大小") << QByteArray("-5") << QByteArray("0");
    // Two roundings must cancel out: 10 * 96 / 72 = 13.3 becomes 13 pixels, and 13 * 72 / 96 =
    // 9.75 becomes 10 points again.
    QTest::newRow("size 10 at 96 dpi") << G("字体大小") << QByteArray("10") << QByteArray("10");
    // 31 bytes is the longest name kept; one more and the whole name is replaced, not cut.
    QTest::newRow("32-byte name") << G("字体名称") << QByteArray(32, 'n') << G("宋体");
    QTest::newRow("31-byte name") << G("字体名称") << QByteArray(31, 'n') << QByteArray(31, 'n');
    QTest::newRow("bold with blanks") << G("加粗") << G(" 真 ") << G("真");
    // Only 真 switches a style on in these rows; 1 reads as off and is saved as 假.
    QTest::newRow("italic as 1") << G("倾斜") << QByteArray("1") << G("假");
    QTest::newRow("underline") << G("下划线") << G("真") << G("真");
    QTest::newRow("strikeout") << G("删除线") << G("真") << G("真");
}

void SettingsStoreTest::loadThenSave_fieldRules()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, saved);
    WriteFile(m_file, reader::SettingsStore::DefaultSettings());
    QVERIFY(core::WriteIniText(m_file, G("字体"), key, stored));
    const reader::SettingsStore store(*m_settings);
    FakeSettingsView view;
    store.LoadSettings(view);
    QVERIFY(store.SaveSettings(view));
    QCOMPARE(store.ReadSetting(G("字体"), key), saved);
    // Comparing the whole list also shows that the load added no message of its own.
    QCOMPARE(view.messages, QList<QByteArray>{G("写入新配置保存成功")});
}

void SettingsStoreTest::saveSettings_leavesReadingRecord()
{
    // The record starts with a blank line, which the save must keep too, since the files are
    // compared byte for byte.
    const QByteArray record = "\r\n[" + G("阅读记录") + "]\r\n" + G("上次阅读=/书/长夜.txt\r\n长夜=5\r\n");
    WriteFile(m_file, reader::SettingsStore::DefaultSettings() + record);
    const reader::SettingsStore store(*m_settings);
    FakeSettingsView view;
    store.LoadSettings(view);
    view.textColor = 255;
    view.fullScreen = true;
    QVERIFY(store.SaveSettings(view));
    QByteArray expected = reader::SettingsStore::DefaultSettings() + record;
    // Matches the text colour alone, as the background has another number.
    expected.replace("=8429696", "=255");
    expected.replace(G("隐藏章节表=假"), G("隐藏章节表=真"));
    QCOMPARE(ReadFile(m_file), expected);
}

void SettingsStoreTest::saveSettings_recreatesRemovedFileInDefaultOrder()
{
    const reader::SettingsStore store(*m_settings);
    FakeSettingsView view;
    store.LoadSettings(view);
    // Loading from defaults must not create the file; only the save below does.
    QVERIFY(!QFile::exists(m_file));
    QVERIFY(store.SaveSettings(view));
    QCOMPARE(ReadFile(m_file), reader::SettingsStore::DefaultSettings());
}

void SettingsStoreTest::saveSettings_failureKeepsFileAndSaysSo()
{
    // A settings file in a folder that is gone cannot be written.
    const QString gone = m_dir->filePath(u"gone/Configure.ini"_qs);
    FakeSettingsView view;
    reader::Settings goneFile(gone);
    QVERIFY(!reader::SettingsStore(goneFile).SaveSettings(view));
    QCOMPARE(view.messages, QList<QByteArray>{reader::SettingsStore::SaveFailedMessage()});
    QVERIFY(!QFile::exists(gone));
}

void SettingsStoreTest::mulDiv_roundsToNearest_data()
{
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("c");
    QTest::addColumn<int>("result");
    QTest::newRow("18 pt at 96 dpi") << 18 << 96 << 72 << 24;
    QTest::newRow("half rounds up") << 3 << 1 << 2 << 2;
    // -3 / 2 = -1.5 goes to -2: halves move away from zero on both sides, so a negated size rounds
    // like the positive one.
    QTest::newRow("negative half rounds away") << -3 << 1 << 2 << -2;
    QTest::newRow("below half rounds down") << 13 << 72 << 96 << 10;
    // A zero divisor gives -1 instead of dividing.
    QTest::newRow("zero divisor") << 1 << 1 << 0 << -1;
}

void SettingsStoreTest::mulDiv_roundsToNearest()
{
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(int, c);
    QFETCH(int, result);
    QCOMPARE(reader::MulDiv(a, b, c), result);
}

void SettingsStoreTest::themes_newOnesReadAtSevenToOne()
{
    const QList<reader::Theme> &themes = reader::Themes();
    QCOMPARE(themes.size(), 4);
    // Stops before index 3, whose colours are held to their own, lower ratio below.
    for (int i = 0; i < 3; ++i)
        QVERIFY2(reader::ContrastRatio(themes[i].textColor, themes[i].backgroundColor) >= 7.0, qPrintable(QString::fromUtf16(themes[i].name)));
    // The original colours, those of a new settings file, stay as they were, at 2.2:1.
    QCOMPARE(themes[3].textColor, 8429696u);
    QCOMPARE(themes[3].backgroundColor, 6316128u);
    // Scaled by ten and rounded, so any ratio from 2.15 up to just under 2.25 passes.
    QCOMPARE(qRound(reader::ContrastRatio(themes[3].textColor, themes[3].backgroundColor) * 10), 22);
    // Black on white is the top of the scale: (1 + 0.05) / (0 + 0.05) = 21.
    QCOMPARE(reader::ContrastRatio(0, 0xFFFFFF), 21.0);
}

// Needs no GUI application, as the fake view stands in for widgets.
QTEST_GUILESS_MAIN(SettingsStoreTest)
#include "settingsstore_test.moc"
