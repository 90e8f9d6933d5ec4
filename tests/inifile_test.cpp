/*
 * Checks how values are read from and written to INI files, and how names, numbers and booleans
 * are turned into and out of their stored text. QtTest runs a test once for each row that the
 * function of the same name ending in _data makes, fetching the columns by name. The file tests
 * share one temporary directory but use a file name each, and set that file up anew for every row,
 * so that no result hangs on an earlier one. Most expectations are exact bytes, since the files
 * hold GBK text, mixed line ends and lines that must survive a write.
 */
#include "core/inidocument.h"
#include "core/fileio.h"
#include "core/inifile.h"
#include "core/inifilelock.h"
#include "core/numbertext.h"
#include "testsupport.h"

#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace testsupport;

class IniFileTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readIniText_followsProfileRules_data();
    void readIniText_followsProfileRules();
    void writeIniText_keepsOtherLinesByteForByte_data();
    void writeIniText_keepsOtherLinesByteForByte();
    void writeIniText_refusesStructureChanges_data();
    void writeIniText_refusesStructureChanges();
    void writeIniText_failedWriteLeavesFile();
    void writeIniValues_sameValuesLeaveFileUntouched();
    void iniQuoted_readsBackUnchanged_data();
    void iniQuoted_readsBackUnchanged();
    void iniSafeKey_neverAddsKeys_data();
    void iniSafeKey_neverAddsKeys();
    void numberFromText_readsLeadingNumber_data();
    void numberFromText_readsLeadingNumber();
    void booleans_areZhenAndJia();

private:
    // Made with the test object and deleted with it, so it outlives the single rows: a file left
    // by one row is still there for the next.
    QTemporaryDir m_dir;
};

void IniFileTest::readIniText_followsProfileRules_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("expected");

    // Must stay the same text as the default that the test passes to ReadIniText; rows expecting
    // it say that nothing was found, as opposed to an empty value.
    const QByteArray deflt = "DEF";
    QTest::newRow("plain") << QByteArray("[S]\r\nk=v\r\n") << QByteArray("S") << QByteArray("k") << QByteArray("v");
    QTest::newRow("blanks at both ends dropped") << QByteArray("[S]\r\nk =  v w \t\r\n") << QByteArray("S") << QByteArray("k") << QByteArray("v w");
    // Blanks go only outside the quotes: one pair is dropped and the three bytes between them,
    // blanks included, come back.
    QTest::newRow("double quotes dropped") << QByteArray("[S]\r\nk=\" v \"\r\n") << QByteArray("S") << QByteArray("k") << QByteArray(" v ");
    QTest::newRow("single quotes dropped") << QByteArray("[S]\nk='x'\n") << QByteArray("S") << QByteArray("k") << QByteArray("x");
    QTest::newRow("unmatched quotes kept") << QByteArray("[S]\nk=\"x'\n") << QByteArray("S") << QByteArray("k") << QByteArray("\"x'");
    QTest::newRow("names ignore ASCII case") << QByteArray("[Data]\r\nKey=1\r\n") << QByteArray("dATA") << QByteArray("kEY") << QByteArray("1");
    // Here the names asked for carry the blanks, not the file; the control byte 0x01 is skipped
    // like a space or a tab.
    QTest::newRow("leading blanks of names skipped") << QByteArray("[S]\r\nk=1\r\n") << QByteArray(" \tS") << QByteArray("\x01k") << QByteArray("1");
    QTest::newRow("missing key gives default") << QByteArray("[S]\r\nk=1\r\n") << QByteArray("S") << QByteArray("x") << deflt;
    QTest::newRow("missing section gives default") << QByteArray("[S]\r\nk=1\r\n") << QByteArray("T") << QByteArray("k") << deflt;
    // The file does hold a line with nothing before its =, yet an empty name finds neither its 1
    // nor the default.
    QTest::newRow("empty key name gives empty") << QByteArray("[S]\r\n=1\r\n") << QByteArray("S") << QByteArray("  ") << QByteArray();
    QTest::newRow("key before any section ignored") << QByteArray("k=0\r\n[S]\r\nk=1\r\n") << QByteArray("S") << QByteArray("k") << QByteArray("1");
    QTest::newRow("first of duplicate keys") << QByteArray("[S]\r\nk=1\r\nk=2\r\n") << QByteArray("S") << QByteArray("k") << QByteArray("1");
    // The search ends with the first [S]: k stands only in the second one, so the default comes
    // back.
    QTest::newRow("first of duplicate sections") << QByteArray("[S]\r\na=1\r\n[S]\r\nk=2\r\n") << QByteArray("S") << QByteArray("k") << deflt;
    QTest::newRow("line without = ignored") << QByteArray("[S]\r\ngarbage\r\nk=1") << QByteArray("S") << QByteArray("k") << QByteArray("1");
    QTest::newRow("UTF-8 BOM skipped") << QByteArray("\xEF\xBB\xBF[S]\r\nk=1\r\n") << QByteArray("S") << QByteArray("k") << QByteArray("1");
    // A longer value is cut without an error, here from 20,000 bytes to 10,239. The write tests
    // below lean on the same limit.
    QTest::newRow("value up to 10239 bytes") << "[S]\r\nk=" + QByteArray(20000, 'x') + "\r\n" << QByteArray("S") << QByteArray("k") << QByteArray(10239, 'x');
    // The two keys are two-byte characters that differ only in the second byte, 0x41 (A) against
    // 0x61 (a). Folding case byte by byte would match the first line and give 1.
    QTest::newRow("GBK trail byte that looks like a capital does not fold")
        << QByteArray("[S]\r\n\x81\x41=1\r\n\x81\x61=2\r\n") << QByteArray("S") << QByteArray("\x81\x61") << QByteArray("2");
    QTest::newRow("GBK trail byte is no bracket") << "[" + G("阅读") + "]\r\n" + G("记录") + "=1\r\n" << G("阅读") << G("记录") << QByteArray("1");
}

void IniFileTest::readIniText_followsProfileRules()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, expected);
    const QString path = m_dir.filePath(u"read.ini"_qs);
    WriteFile(path, file);
    QCOMPARE(core::ReadIniText(path, section, key, "DEF"), expected);
}

void IniFileTest::writeIniText_keepsOtherLinesByteForByte_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("after");

    // The first column is a marker here, not contents: the test makes no file when it sees it.
    QTest::newRow("missing file created") << QByteArray("<missing>") << QByteArray("S") << QByteArray("k")
                                          << QByteArray("[S]\r\nk=V\r\n");
    // The key is found whatever its case, and its whole line is written anew in the caller's
    // spelling, without the blanks around =. The lines beside it keep theirs, down to the bare LF
    // after b=2.
    QTest::newRow("existing key keeps its place")
        << QByteArray("; note\r\n[S]\r\na = 1\r\nk = old\r\nb=2\n") << QByteArray("s") << QByteArray("K")
        << QByteArray("; note\r\n[S]\r\na = 1\r\nK=V\r\nb=2\n");
    // The new line goes after the last key of [S], before the blank line that sets off [T].
    QTest::newRow("new key at end of its section")
        << QByteArray("[S]\r\na=1\r\n\r\n[T]\r\nb=2\r\n") << QByteArray("S") << QByteArray("k")
        << QByteArray("[S]\r\na=1\r\nk=V\r\n\r\n[T]\r\nb=2\r\n");
    QTest::newRow("new section at end, missing line break added")
        << QByteArray("[S]\r\na=1") << QByteArray("T") << QByteArray("k")
        << QByteArray("[S]\r\na=1\r\n[T]\r\nk=V\r\n");
    // Only the first k changes, the one a read finds, and its line keeps the bare LF it had; new
    // lines in the rows above end in CR LF.
    QTest::newRow("BOM and odd lines kept") << QByteArray("\xEF\xBB\xBFjunk\n[S]\nk=1\nk=2\n") << QByteArray("S")
                                            << QByteArray("k") << QByteArray("\xEF\xBB\xBFjunk\n[S]\nk=V\nk=2\n");
}

void IniFileTest::writeIniText_keepsOtherLinesByteForByte()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, after);
    const QString path = m_dir.filePath(u"write.ini"_qs);
    // Clears what the row before left, so that the row without a file really starts without one.
    QFile::remove(path);
    if (before != "<missing>")
        WriteFile(path, before);
    QVERIFY(core::WriteIniText(path, section, key, "V"));
    QCOMPARE(ReadFile(path), after);
    // Reading back shows that both directions agree on the line meant, also where the key stands
    // twice.
    QCOMPARE(core::ReadIniText(path, section, key), QByteArray("V"));
}

void IniFileTest::writeIniText_refusesStructureChanges_data()
{
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");
    // Written as it is, this value would end its line early and add a section T with a key of its
    // own.
    QTest::newRow("CR LF in value") << QByteArray("S") << QByteArray("k") << QByteArray("x\r\n[T]\r\ny=1");
    QTest::newRow("LF in value") << QByteArray("S") << QByteArray("k") << QByteArray("x\ny=1");
    QTest::newRow("= in key") << QByteArray("S") << QByteArray("a=b") << QByteArray("1");
    QTest::newRow("key opening a section") << QByteArray("S") << QByteArray("[T]") << QByteArray("1");
    QTest::newRow("] in section") << QByteArray("S]\r\n[x") << QByteArray("k") << QByteArray("1");
    // A lone blank counts as empty, since leading blanks of names are skipped.
    QTest::newRow("empty section") << QByteArray(" ") << QByteArray("k") << QByteArray("1");
    // The closing bracket would become the second byte of the lead byte's character.
    QTest::newRow("section ending in a lead byte") << QByteArray("S\x82") << QByteArray("k") << QByteArray("1");
    // A read gives back at most 10,239 bytes: anything longer would come back cut (a heading
    // rule cut short finds other chapters, or none), so it is not stored at all.
    QTest::newRow("value a read would cut") << QByteArray("S") << QByteArray("k") << QByteArray(10240, 'x');
    // The limit counts what a read gives back: without its quotes this value is 10,240 bytes, one
    // too many.
    QTest::newRow("quoted value a read would cut") << QByteArray("S") << QByteArray("k") << '"' + QByteArray(10240, ' ') + '"';
}

void IniFileTest::writeIniText_refusesStructureChanges()
{
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    const QString path = m_dir.filePath(u"refuse.ini"_qs);
    const QByteArray before = "[S]\r\nk=1\r\n";
    WriteFile(path, before);
    QVERIFY(!core::WriteIniText(path, section, key, value));
    // A false result is not enough: the refusal must come before a single byte of the file has
    // changed.
    QCOMPARE(ReadFile(path), before);
}

void IniFileTest::writeIniText_failedWriteLeavesFile()
{
    const QString folder = m_dir.filePath(u"gone"_qs);
    // Has to run before the folder is made below, as the missing folder is what makes this write
    // fail.
    QVERIFY(!core::WriteIniText(folder + u"/x.ini"_qs, "S", "k", "v"));
    // A directory standing at the file's name is not replaced.
    QDir().mkpath(folder);
    // The same path again, now an existing directory used as the file's name.
    QVERIFY(!core::WriteIniText(folder, "S", "k", "v"));
    QVERIFY(QFileInfo(folder).isDir());
}

// Opening a book rewrites the recent list; when it already reads so, the file is not replaced
// (a replacement waits for the disk, which made opening a book as slow as the disk was busy).
// The inode shows a replacement: the new file is renamed over the old one.
void IniFileTest::writeIniValues_sameValuesLeaveFileUntouched()
{
    const QString file = m_dir.filePath(QStringLiteral("same.ini"));
    const QByteArray text("[S]\r\na=1\r\nb = 2\r\n");
    QVERIFY(core::WriteFileBytes(file, text, core::WriteMode::Atomic));
    // The word struct is needed, because stat is the name of a function as well.
    struct stat before {};
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &before), 0);
    // The file has "b = 2" with blanks around the =, so sameness is judged by the value read, not
    // by the bytes of the line.
    QVERIFY(core::WriteIniValues(file, {{"S", "a", "1"}, {"S", "b", "2"}}));
    struct stat after {};
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(ReadFile(file), text);
    // Values the file holds need not wait for another copy's lock; a change still does.
    {
        // Held until the end of this block; the changing write after the block needs the lock free
        // again.
        core::IniFileLock other(file + QStringLiteral(".lock"));
        QCOMPARE(other.Acquire(0), core::IniFileLock::Outcome::Held);
        // Starts as a failure, so that None afterwards shows that the call itself set it.
        core::IniWriteError error = core::IniWriteError::WriteFailed;
        QVERIFY(core::WriteIniValues(file, {{"S", "a", "1"}}, &error, 0));
        QCOMPARE(error, core::IniWriteError::None);
        QVERIFY(!core::WriteIniValues(file, {{"S", "a", "2"}}, &error, 0));
        QCOMPARE(error, core::IniWriteError::Locked);
    }
    // A changed value still replaces it.
    QVERIFY(core::WriteIniValues(file, {{"S", "a", "1"}, {"S", "b", "3"}}));
    QCOMPARE(core::ReadIniText(file, "S", "b", ""), QByteArray("3"));
}

void IniFileTest::iniQuoted_readsBackUnchanged_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("plain") << G("第一章 开始");
    QTest::newRow("trailing blank") << G("第一章 开始 ");
    QTest::newRow("leading tab") << QByteArray("\tx");
    // A read drops one pair of quotes, so a value with quotes of its own needs a second pair
    // around it.
    QTest::newRow("in double quotes") << QByteArray("\"x\"");
    QTest::newRow("in single quotes") << QByteArray("'x'");
    // One byte is first and last at once, and must not be taken for a pair.
    QTest::newRow("a lone quote") << QByteArray("\"");
    QTest::newRow("empty") << QByteArray();
    // The longest value a read gives back whole, quoted or not.
    QTest::newRow("longest whole value") << QByteArray(10239, 'x');
    // 10,239 bytes that need quotes because of the blank: 10,241 are written, which is allowed, as
    // the quotes do not count towards the limit.
    QTest::newRow("longest whole value with a blank at its end") << QByteArray(10238, 'x') + ' ';
}

void IniFileTest::iniQuoted_readsBackUnchanged()
{
    QFETCH(QByteArray, value);
    const QString path = m_dir.filePath(u"quoted.ini"_qs);
    QFile::remove(path);
    QVERIFY(core::WriteIniText(path, "S", "k", core::IniQuoted(value)));
    // The default differs from every value here, so the empty row proves that the key was stored,
    // not merely absent.
    QCOMPARE(core::ReadIniText(path, "S", "k", "DEF"), value);
    // Quotes are added exactly where the value written as it is would not come back.
    QVERIFY(core::WriteIniText(path, "S", "raw", value));
    // Compares two yes-or-no answers. For "plain" both are true; for "trailing blank" the raw
    // value comes back without its blank and IniQuoted must have changed it, so both are false.
    QCOMPARE(core::IniQuoted(value) == value, core::ReadIniText(path, "S", "raw") == value);
}

void IniFileTest::iniSafeKey_neverAddsKeys_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("ordinary") << G("长夜");
    QTest::newRow("equals") << QByteArray("a=b");
    QTest::newRow("opens section") << QByteArray("[Data]");
    // Taken as it is, this name would spread over three lines and bring in a second b.
    QTest::newRow("line breaks") << QByteArray("a\r\n[S]\r\nb=1");
    QTest::newRow("blanks at ends") << QByteArray(" a ");
    QTest::newRow("percent with equals") << QByteArray("%3D=");
}

void IniFileTest::iniSafeKey_neverAddsKeys()
{
    QFETCH(QByteArray, name);
    const QString path = m_dir.filePath(u"safe.ini"_qs);
    const QByteArray before = "[S]\r\nb=keep\r\n";
    WriteFile(path, before);
    const QByteArray key = core::IniSafeKey(name);
    QVERIFY(core::WriteIniText(path, "S", key, "7"));
    QCOMPARE(core::ReadIniText(path, "S", key), QByteArray("7"));
    QCOMPARE(core::ReadIniText(path, "S", "b"), QByteArray("keep"));
    // Two lines from before and one for the new key; a line break slipping through from the name
    // would raise the count.
    QCOMPARE(ReadFile(path).count('\n'), 3);
    // Names that need no change must stay readable in the file. Of the rows above only "ordinary"
    // gets past this condition.
    if (!name.contains('=') && !name.contains('\n') && !name.startsWith('[') && !name.startsWith(' '))
        QCOMPARE(key, name);
}

void IniFileTest::numberFromText_readsLeadingNumber_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<double>("number");
    QTest::addColumn<int>("integer");
    QTest::newRow("empty") << QByteArray() << 0.0 << 0;
    QTest::newRow("plain") << QByteArray("12") << 12.0 << 12;
    QTest::newRow("negative") << QByteArray("-1") << -1.0 << -1;
    QTest::newRow("blanks and sign") << QByteArray(" \t+7x") << 7.0 << 7;
    // The double keeps the fraction, while the integer is cut to -3, not rounded down to -4.
    QTest::newRow("fraction truncates toward zero") << QByteArray("-3.9") << -3.9 << -3;
    // The blank, the minus sign and the digits are all two-byte GBK characters and read like their
    // ASCII forms.
    QTest::newRow("full-width digits") << G("　－１２３") << -123.0 << -123;
    QTest::newRow("no number") << G("第五") << 0.0 << 0;
    // The double holds the number whole; the integer stops at the largest 32-bit value instead of
    // wrapping round.
    QTest::newRow("clamped") << QByteArray("99999999999") << 99999999999.0 << 2147483647;
}

void IniFileTest::numberFromText_readsLeadingNumber()
{
    QFETCH(QByteArray, text);
    QFETCH(double, number);
    QFETCH(int, integer);
    QCOMPARE(core::NumberFromText(text), number);
    QCOMPARE(core::IntFromText(text), integer);
}

void IniFileTest::booleans_areZhenAndJia()
{
    QCOMPARE(core::BoolText(true), G("真"));
    QCOMPARE(core::BoolText(false), G("假"));
    QVERIFY(core::TextIsTrue(G("真")));
    QVERIFY(!core::TextIsTrue(QByteArray("1")));
    // Only the exact bytes count: TextIsTrue drops no blanks itself, unlike ReadIniText, which
    // drops those around a value.
    QVERIFY(!core::TextIsTrue(G(" 真")));
}

// Runs with a QCoreApplication only, so no display is needed.
QTEST_GUILESS_MAIN(IniFileTest)
#include "inifile_test.moc"
