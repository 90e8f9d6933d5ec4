#include "core/inifile.h"
#include "reader/settings.h"
#include "testsupport.h"

#include <QTemporaryDir>
#include <QTest>

using namespace testsupport;

// The settings file is read once and kept: these cases are the ways a kept copy could go
// stale or a write could go astray.
class SettingsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void value_seesWhatAnotherCopyWrote();
    void value_missingFileGivesFallbacksAndAWriteMakesIt();
    void write_batchLandsWholeBesideOtherKeys();
};

void SettingsTest::value_seesWhatAnotherCopyWrote()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"Configure.ini"_qs);
    WriteFile(file, G("[阅读记录]\r\n长夜=3\r\n"));
    const reader::Settings settings(file);
    QCOMPARE(settings.Value(G("阅读记录"), G("长夜")), QByteArray("3"));
    // Another copy of the reader replaces the file with a value of the same length: only the
    // file's identity tells the change.
    QVERIFY(core::WriteIniText(file, G("阅读记录"), G("长夜"), "4"));
    QCOMPARE(settings.Value(G("阅读记录"), G("长夜")), QByteArray("4"));
    // Edited in place by hand, to another length.
    WriteFile(file, G("[阅读记录]\r\n长夜=12\r\n"));
    QCOMPARE(settings.Value(G("阅读记录"), G("长夜")), QByteArray("12"));
}

void SettingsTest::value_missingFileGivesFallbacksAndAWriteMakesIt()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"Configure.ini"_qs);
    reader::Settings settings(file);
    QCOMPARE(settings.Value(reader::keys::FontSize), QByteArray("18"));
    QCOMPARE(settings.Value(G("阅读记录"), G("长夜"), "none"), QByteArray("none"));
    QVERIFY(settings.Write(G("字体"), G("字体大小"), "24"));
    QCOMPARE(settings.Value(reader::keys::FontSize), QByteArray("24"));
    QCOMPARE(ReadFile(file), G("[字体]\r\n字体大小=24\r\n"));
    // A file that is there is left as it is.
    QVERIFY(settings.CreateIfMissing("[x]\r\n"));
    QCOMPARE(ReadFile(file), G("[字体]\r\n字体大小=24\r\n"));
}

void SettingsTest::write_batchLandsWholeBesideOtherKeys()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"Configure.ini"_qs);
    WriteFile(file, G("[版式]\r\n边距=4\r\n[阅读记录]\r\n长夜=3\r\n"));
    reader::Settings settings(file);
    QCOMPARE(settings.Value(reader::keys::LayoutSideMargin), QByteArray("4"));
    QVERIFY(settings.Write({reader::Settings::Entry(reader::keys::LayoutSideMargin, "8"),
                            reader::Settings::Entry(reader::keys::LayoutIndent, "2")}));
    QCOMPARE(ReadFile(file), G("[版式]\r\n边距=8\r\n首行缩进=2\r\n[阅读记录]\r\n长夜=3\r\n"));
    QCOMPARE(settings.Value(reader::keys::LayoutIndent), QByteArray("2"));
    // A value the file could not give back whole is refused, and nothing of the batch lands.
    QVERIFY(!settings.Write({reader::Settings::Entry(reader::keys::LayoutSideMargin, "9"),
                             reader::Settings::Entry(reader::keys::LayoutIndent, "1\r\n[x]")}));
    QCOMPARE(settings.Value(reader::keys::LayoutSideMargin), QByteArray("8"));
}

QTEST_GUILESS_MAIN(SettingsTest)
#include "settings_test.moc"
