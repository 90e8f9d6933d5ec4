#include "core/fileio.h"
#include "core/chapternamer.h"
#include "core/chapternames.h"
#include "core/nativepath.h"
#include "core/paths.h"
#include "testsupport.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QSet>
#include <QTest>

#include <unistd.h>

using namespace testsupport;

class PathsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fileNameOf_data();
    void fileNameOf();
    void bookDirOf_staysInsideDataRoot_data();
    void bookDirOf_staysInsideDataRoot();
    void readFileBytes_givesEmptyForWhatIsNoFile();
    void writeFileBytes_replacesWholeOrNothing();
    void writeFileBytes_replacesLinkInsteadOfWritingThrough();
    void ensureDirectory_failsWhereAFileStands();
    void chapterFileNames_fitTheFileSystem();
    void chapterNamer_namesOneAtATimeAsAllAtOnce();
    void nativePath_keepsBytesThatAreNotUtf8();
};

void PathsTest::fileNameOf_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("withExtension");
    QTest::addColumn<QString>("withoutExtension");
    QTest::addColumn<QString>("extension");
    QTest::newRow("book") << S("/书/长夜.txt") << S("长夜.txt") << S("长夜") << S(".txt");
    QTest::newRow("two dots") << S("/a/a.b.txt") << S("a.b.txt") << S("a.b") << S(".txt");
    QTest::newRow("no dot") << S("/a/README") << S("README") << S("README") << QString();
    QTest::newRow("directory") << S("/a/b/") << QString() << QString() << QString();
    QTest::newRow("root") << S("/") << QString() << QString() << QString();
    QTest::newRow("bare name") << S("x.txt") << S("x.txt") << S("x") << S(".txt");
    QTest::newRow("dot in folder only") << S("/a.d/x") << S("x") << S("x") << QString();
    QTest::newRow("hidden file") << S("/a/.txt") << S(".txt") << QString() << S(".txt");
}

void PathsTest::fileNameOf()
{
    QFETCH(QString, path);
    QFETCH(QString, withExtension);
    QFETCH(QString, withoutExtension);
    QFETCH(QString, extension);
    QCOMPARE(core::FileNameOf(path, true), withExtension);
    QCOMPARE(core::FileNameOf(path, false), withoutExtension);
    QCOMPARE(core::ExtensionOf(path), extension);
}

void PathsTest::bookDirOf_staysInsideDataRoot_data()
{
    QTest::addColumn<QString>("bookPath");
    QTest::addColumn<QString>("bookDir");
    QTest::newRow("ordinary") << S("/x/长夜.txt") << S("/d/长夜/");
    QTest::newRow("name ending in a separator") << S("/x/y/") << S("/d/_/");
    QTest::newRow("all extension") << S("/x/.txt") << S("/d/.txt/");
    QTest::newRow("dot dot") << S("/x/...txt") << S("/d/_../");
    QTest::newRow("dot") << S("/x/..txt") << S("/d/_./");
    // A folder at the name of the data folder's own files would keep them from being made.
    QTest::newRow("the settings file") << S("/x/Configure.ini.txt") << S("/d/_Configure.ini/");
    QTest::newRow("the settings file's lock") << S("/x/Configure.ini.lock.txt") << S("/d/_Configure.ini.lock/");
    QTest::newRow("the marks database") << S("/x/moyexuan.db.txt") << S("/d/_moyexuan.db/");
    QTest::newRow("its journal") << S("/x/moyexuan.db-journal.txt") << S("/d/_moyexuan.db-journal/");
    QTest::newRow("a name that only starts so") << S("/x/Configure.ini说明.txt") << S("/d/Configure.ini说明/");
    QTest::newRow("a name that only starts as the database") << S("/x/moyexuan.db-备份.txt") << S("/d/moyexuan.db-备份/");
}

void PathsTest::bookDirOf_staysInsideDataRoot()
{
    QFETCH(QString, bookPath);
    QFETCH(QString, bookDir);
    QCOMPARE(core::BookDirOf(u"/d"_qs, core::BookNameOf(bookPath)), bookDir);
    QCOMPARE(core::BookDirOf(u"/d/"_qs, core::BookNameOf(bookPath)), bookDir);
    // The folder names its book again, as the shelf finds a book's index by it.
    QCOMPARE(core::BookNameOfFolder(bookDir.sliced(3).chopped(1)), core::BookNameOf(bookPath));
}

void PathsTest::readFileBytes_givesEmptyForWhatIsNoFile()
{
    QTemporaryDir dir;
    QCOMPARE(core::ReadFileBytes(dir.path()), QByteArray());
    QCOMPARE(core::ReadFileBytes(dir.filePath(u"missing"_qs)), QByteArray());
    QCOMPARE(core::ReadFileBytes(QString()), QByteArray());
    const QString empty = dir.filePath(u"empty"_qs);
    QVERIFY(core::WriteFileBytes(empty, {}));
    QVERIFY(QFileInfo(empty).isFile());
    QCOMPARE(core::ReadFileBytes(empty), QByteArray());
    QVERIFY(core::RemoveFile(empty));
    QVERIFY(!core::RemoveFile(empty));
}

void PathsTest::writeFileBytes_replacesWholeOrNothing()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"f"_qs);
    for (const auto mode : {core::WriteMode::Cache, core::WriteMode::Atomic, core::WriteMode::Durable}) {
        QVERIFY(core::WriteFileBytes(path, "first, longer", mode));
        QVERIFY(core::WriteFileBytes(path, "second", mode));
        QCOMPARE(core::ReadFileBytes(path), QByteArray("second"));
    }
    QVERIFY(!core::WriteFileBytes(dir.filePath(u"no/such/folder"_qs), "x"));
    QVERIFY(!core::WriteFileBytes(QString(), "x"));
    // Nothing but the file itself is left in the folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{u"f"_qs});
}

void PathsTest::writeFileBytes_replacesLinkInsteadOfWritingThrough()
{
    QTemporaryDir dir;
    const QString outside = dir.filePath(u"outside"_qs);
    WriteFile(outside, "keep");
    const QString link = dir.filePath(u"chapter.txt"_qs);
    QVERIFY(QFile::link(outside, link));
    QVERIFY(core::WriteFileBytes(link, "new", core::WriteMode::Cache));
    QCOMPARE(ReadFile(outside), QByteArray("keep"));
    QVERIFY(!QFileInfo(link).isSymLink());
    QCOMPARE(ReadFile(link), QByteArray("new"));
}

void PathsTest::ensureDirectory_failsWhereAFileStands()
{
    QTemporaryDir dir;
    QVERIFY(core::EnsureDirectory(dir.filePath(u"a/b/c/"_qs)));
    QVERIFY(core::EnsureDirectory(dir.filePath(u"a/b/c"_qs)));
    WriteFile(dir.filePath(u"file"_qs), "x");
    QVERIFY(!core::EnsureDirectory(dir.filePath(u"file/sub/"_qs)));
    QVERIFY(!core::EnsureDirectory(dir.filePath(u"file"_qs)));
}

void PathsTest::chapterFileNames_fitTheFileSystem()
{
    // Equal long titles: the second gets a number, and neither name passes 255 bytes.
    const QByteArray ascii(300, 'a');
    const QByteArray chinese = G("长").repeated(120);
    const QStringList names = core::ChapterFileNames({ascii, ascii, chinese, chinese}).ToList();
    QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), 4);
    for (const QString &name : names)
        QVERIFY2(core::NativePath(name).size() <= 255, qPrintable(name));
    QVERIFY(names[1].endsWith(u" (2).txt"_qs));
    // A title ending in a lone lead byte names a file of its own, not its neighbour's.
    QVERIFY(core::ChapterFileNames({G("第1章 甲") + '\x99'}) != core::ChapterFileNames({G("第1章 甲")}));
    // Titles are named together as each alone: an unfinished character at a title's end
    // (a lone lead byte, half of a four-byte sequence) must not take bytes of the next title,
    // nor a line feed inside a title (which the split never makes) cut it in two.
    const QList<QByteArray> titles = {G("第1章 甲") + '\x99', G("第2章 乙") + "\x81\x30", G("第3章 丙") + '\x81',
                                      "\x30" + G("第4章 丁"), G("第5章") + QByteArray(1, '\0') + G("戊/己")};
    QStringList alone;
    for (const QByteArray &title : titles)
        alone += core::ChapterFileNames({title}).ToList();
    QCOMPARE(core::ChapterFileNames(titles).ToList(), alone);
    QCOMPARE(alone[4], u"第5章\uFFFD戊／己.txt"_qs);
    QCOMPARE(core::ChapterFileNames({G("第1章"), G("第2章\n乙"), G("第3章")}).ToList(),
             (QStringList{u"第1章.txt"_qs, u"第2章\n乙.txt"_qs, u"第3章.txt"_qs}));
    // A numbered name that a title already took gets "_" until it is free.
    QCOMPARE(core::ChapterFileNames({G("甲 (3)"), G("甲"), G("甲")}).ToList(),
             (QStringList{u"甲 (3).txt"_qs, u"甲.txt"_qs, u"甲 (3)_.txt"_qs}));
    // Many chapters, each title given three times: every name is its own.
    QList<QByteArray> repeated;
    for (int k = 0; k < 30000; ++k)
        repeated.append(G("第章") + QByteArray::number(k / 3));
    const QStringList many = core::ChapterFileNames(repeated).ToList();
    QCOMPARE(QSet<QString>(many.begin(), many.end()).size(), repeated.size());
}

void PathsTest::chapterNamer_namesOneAtATimeAsAllAtOnce()
{
    // A split written as it is read names each chapter when its heading comes; a reader of the
    // cache names them all from the index. The titles take every way a name is told apart:
    // repeats, a numbered name a title took first, one too long, a "/", a zero. The last ends
    // in the first half of a four-byte character, which a decoder given the title alone took
    // as one broken character with the "9" (found by the fuzzer: the file written and the name
    // the index gave differed). A title with a line feed (none the split makes) has all the
    // titles named alone, so it goes in a second list.
    const QByteArray longTitle = G("长").repeated(120);
    const QList<QByteArray> titles = {G("甲 (3)"), G("甲"),    G("甲"),     longTitle, longTitle,
                                      G("乙/丙"),  G("乙／丙"), G("丁") + QByteArray(1, '\0'), G("甲 (3)_"),
                                      G("第") + "\xD2\x7F" + G("章 ") + "\xB5" "9"};
    for (const QList<QByteArray> &list : {titles, titles + QList<QByteArray>{G("第2章\n乙")}}) {
        core::ChapterNamer namer;
        QStringList given;
        for (const QByteArray &title : list)
            given.append(namer.Add(title));
        QCOMPARE(given, core::ChapterFileNames(list).ToList());
    }
    const QStringList all = core::ChapterFileNames(titles).ToList();
    QCOMPARE(all[2], u"甲 (3)_.txt"_qs);
    QCOMPARE(all[6], u"乙／丙 (7).txt"_qs);
}

void PathsTest::nativePath_keepsBytesThatAreNotUtf8()
{
    const QByteArray gbkName = "/books/" + G("长夜") + ".txt";
    const QString path = core::PathFromNative(gbkName);
    QVERIFY(core::HoldsRawBytes(path));
    QCOMPARE(core::NativePath(path), gbkName);
    QCOMPARE(core::NameAsGbk(core::BookNameOf(path)), G("长夜"));
    // UTF-8 names convert as usual.
    QCOMPARE(core::PathFromNative(QByteArray("/书/长夜.txt")), S("/书/长夜.txt"));
    QVERIFY(!core::HoldsRawBytes(S("/书/长夜.txt")));
    // Every byte string comes back unchanged, valid UTF-8 or not.
    const QByteArray mixed("\xE9\x95\xBF\xFF\xC0\xAF\xED\xA0\x80/\xF0\x9F\x98\x80\x80", 16);
    QCOMPARE(core::NativePath(core::PathFromNative(mixed)), mixed);
}

QTEST_GUILESS_MAIN(PathsTest)
#include "paths_test.moc"
