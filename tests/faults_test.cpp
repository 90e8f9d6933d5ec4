#include "core/booksplitter.h"
#include "core/fileio.h"
#include "core/inifile.h"
#include "core/inifilelock.h"
#include "core/paths.h"
#include "fakeviews.h"
#include "reader/markstore.h"
#include "reader/readerstate.h"
#include "reader/settingsstore.h"
#include "testsupport.h"

#include "core/nativepath.h"

#include <QDirIterator>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <functional>
#include <poll.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testsupport;

namespace {

// Runs the function in a child process whose files may grow to at most maxFileBytes, and
// returns its exit code.
int InChild(rlim_t maxFileBytes, const std::function<int()> &run)
{
    const pid_t pid = fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{maxFileBytes, maxFileBytes};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(run());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The random kill times: seeded from MOYEXUAN_SEED when set, so a failure can be replayed;
// the seed is logged either way.
QRandomGenerator &KillClock()
{
    static QRandomGenerator clock = [] {
        bool given = false;
        const quint32 seed = qEnvironmentVariableIntValue("MOYEXUAN_SEED", &given);
        const quint32 used = given ? seed : QRandomGenerator::securelySeeded().generate();
        qInfo("kill times seeded with MOYEXUAN_SEED=%u", used);
        return QRandomGenerator(used);
    }();
    return clock;
}

// Starts the function looping in a child process and kills it after a random moment.
void KillDuringLoop(int maxMicroseconds, const std::function<void()> &step)
{
    const pid_t pid = fork();
    if (pid == 0) {
        for (;;)
            step();
    }
    usleep(useconds_t(KillClock().bounded(maxMicroseconds)));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// A book with a title line before its chapters, whose lines are long enough for the disk limits
// of these tests.
QByteArray Book(int chapters, int linesPerChapter)
{
    return MadeBook({.chapters = chapters, .linesPerChapter = linesPerChapter, .front = G("书名\r\n"), .bodyFill = G("，第几次写到这里，已经记不清了。")});
}

// Every chapter file of the split, in order.
QList<QByteArray> Chapters(const core::SplitResult &result)
{
    QList<QByteArray> chapters;
    for (const QString &file : result.chapterFiles)
        chapters.append(ReadFile(result.bookDir + file));
    return chapters;
}

bool AllInside(const QString &dir, const QString &root)
{
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        if (!QFileInfo(it.next()).canonicalFilePath().startsWith(QFileInfo(dir).canonicalFilePath()))
            return false;
    }
    return true;
}

} // namespace

class FaultsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void split_diskFullIsNotClaimedAndSplitsAgain();
    void openBook_saysWhenTheCacheIsIncomplete();
    void openBook_cacheThatCannotBeWrittenShowsTheBooksText();
    void split_fullFileSystemIsNotClaimed();
    void settings_failedSaveKeepsFileAndSaysSo();
    void record_failedSaveKeepsFileAndWindowOpen();
    void split_killedAnywhereComesOutRight();
    void settings_killedAnywhereIsOldOrNew();
    void split_replacesLinksInsteadOfWritingThrough();
    void split_hostileTitlesStayInsideBookDir();
    void record_hostileBookNamesAddNoKeys_data();
    void record_hostileBookNamesAddNoKeys();
    void split_oddBooks_data();
    void split_oddBooks();
    void split_bigBook();
    void split_bookCutShortMeanwhileDoesNotCrash();
    void fifos_neverBlock_data();
    void fifos_neverBlock();
    void openBook_unreadableBookTouchesNoCache();
    void split_nonUtf8FileNameOpens();
    void removeFolderTree_takesGbkNamesAndLeavesLinkTargets();
    void split_longBookNamesFitTheFileSystem();
    void split_crOnlyBookKeepsItsFingerprint();
    void split_linkedBookFolderIsNotWrittenThrough();
    void split_bookNamedDotTxtGetsAFolder();
    void record_twoProcessesSavingLoseNothing();
    void record_lockHeldElsewhereIsSaid();
    void write_lockLeftByACrashDoesNotBlock_data();
    void write_lockLeftByACrashDoesNotBlock();
    void write_lockKilledWhileTakenDoesNotBlock();
    void recent_twoCopiesOpeningBooksLoseNoEntry();
    void write_failedSaveLeavesNoTemporaryFile();
    void marks_killedWritesLeaveTheDatabaseWhole();

private:
    std::unique_ptr<DataFolder> m_data;
};

void FaultsTest::init()
{
    m_data = std::make_unique<DataFolder>();
}

void FaultsTest::split_diskFullIsNotClaimedAndSplitsAgain()
{
    const QString book = m_data->Path(u"书.txt"_qs);
    const QByteArray text = Book(5, 2000);
    WriteFile(book, text);
    const int failedAsClaimed = InChild(64 * 1024, [&] {
        QList<QByteArray> titles;
        return SplitInto(book, m_data->Root(), titles).CacheComplete() ? 1 : 0;
    });
    QCOMPARE(failedAsClaimed, 0);
    const QString index = m_data->Root() + S("书/书_Data.ini");
    QCOMPARE(core::ReadIniText(index, "Data", G("章节数")), QByteArray("0"));

    QList<QByteArray> titles;
    const core::SplitResult result = SplitInto(book, m_data->Root(), titles);
    QVERIFY(result.CacheComplete());
    QCOMPARE(Chapters(result).join(), text.mid(text.indexOf(G("第1章"))));
    QCOMPARE(core::ReadIniText(index, "Data", G("章节数")), QByteArray("5"));
}

void FaultsTest::openBook_saysWhenTheCacheIsIncomplete()
{
    const QString book = m_data->Path(u"书.txt"_qs);
    WriteFile(book, Book(3, 2000));
    const int code = InChild(64 * 1024, [&] {
        FakeReaderView view;
        reader::ReaderState state(view, m_data->Root(), core::SettingsFileOf(m_data->Root()));
        view.path = book;
        state.OpenBook();
        return state.ChapterCount() == 3 && view.messages == QList<QByteArray>{reader::ReaderState::CacheFailedMessage(EFBIG)} ? 0 : 1;
    });
    QCOMPARE(code, 0);
    FakeReaderView view;
    reader::ReaderState state(view, m_data->Root(), core::SettingsFileOf(m_data->Root()));
    view.path = book;
    state.OpenBook();
    QVERIFY(view.messages.isEmpty());
}

void FaultsTest::openBook_cacheThatCannotBeWrittenShowsTheBooksText()
{
    // Three chapters whose files are each over the 64 bytes the child below may write: after
    // the book is edited, no chapter file can be replaced, and the old ones stay in the cache.
    const QByteArray body = G("这一段文字写得足够长，让每一章的缓存文件都超过六十四个字节。\r\n");
    const auto book = [&](const QByteArray &third) {
        return G("第1章 一\r\n") + body + G("第2章 二\r\n") + body + G("第3章 三\r\n") + third + body;
    };
    const QString path = m_data->Path(u"书.txt"_qs);
    WriteFile(path, book(G("旧的第三章。\r\n")));
    {
        FakeReaderView view;
        reader::ReaderState state(view, m_data->Root(), core::SettingsFileOf(m_data->Root()));
        view.path = path;
        state.OpenBook();
        QCOMPARE(state.ChapterCount(), 3);
    }
    WriteFile(path, book(G("改过的第三章，多了几个字。\r\n")));
    const int code = InChild(64, [&] {
        FakeReaderView view;
        reader::ReaderState state(view, m_data->Root(), core::SettingsFileOf(m_data->Root()));
        view.path = path;
        state.OpenBook();
        state.ShowChapter(3);
        if (view.messages != QList<QByteArray>{reader::ReaderState::CacheFailedMessage(EFBIG)})
            return 1;
        // The text the book holds now, not the cached one.
        return view.chapterText == G("第3章 三\r\n改过的第三章，多了几个字。\r\n") + body ? 0 : 2;
    });
    QCOMPARE(code, 0);
}

void FaultsTest::split_fullFileSystemIsNotClaimed()
{
    const QString mountPoint = m_data->Path(u"small"_qs);
    QDir().mkpath(mountPoint);
    if (mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=256k") != 0)
        QSKIP("cannot mount a small file system here (needs root)");
    const auto unmount = qScopeGuard([&] { umount(QFile::encodeName(mountPoint).constData()); });
    const QString book = m_data->Path(u"书.txt"_qs);
    WriteFile(book, Book(8, 1000));
    QList<QByteArray> titles;
    const core::SplitResult result = SplitInto(book, mountPoint, titles);
    QVERIFY(!result.CacheComplete());
    QCOMPARE(titles.size(), 8);
    const QString index = result.bookDir + S("书_Data.ini");
    QCOMPARE(core::ReadIniText(index, "Data", G("章节数"), "missing"), QByteArray("0"));
    QCOMPARE(core::ReadIniText(index, "Data", G("指纹"), "missing"), QByteArray("missing"));
}

void FaultsTest::settings_failedSaveKeepsFileAndSaysSo()
{
    const QString settings = core::SettingsFileOf(m_data->Root());
    const QByteArray before = reader::SettingsStore::DefaultSettings() + G("[阅读记录]\r\n长夜=3\r\n");
    WriteFile(settings, before);
    const int code = InChild(64, [&] {
        FakeSettingsView view;
        view.textColor = 1;
        reader::Settings file(settings);
        const bool saved = reader::SettingsStore(file).SaveSettings(view);
        return !saved && view.messages == QList<QByteArray>{reader::SettingsStore::SaveFailedMessage()} ? 0 : 1;
    });
    QCOMPARE(code, 0);
    QCOMPARE(ReadFile(settings), before);
}

void FaultsTest::record_failedSaveKeepsFileAndWindowOpen()
{
    const QString settings = core::SettingsFileOf(m_data->Root());
    const QByteArray before = reader::SettingsStore::DefaultSettings();
    WriteFile(settings, before);
    const QString book = m_data->Path(u"长夜.txt"_qs);
    WriteFile(book, Book(3, 2));
    QList<QByteArray> titles;
    SplitInto(book, m_data->Root(), titles);
    const int code = InChild(64, [&] {
        FakeReaderView view;
        reader::ReaderState state(view, m_data->Root(), settings);
        view.path = book;
        state.OpenBook();
        state.NextChapter();
        view.answer = reader::ReaderView::Answer::Yes;
        const bool closes = state.ConfirmClose();
        return !closes && view.messages == QList<QByteArray>{reader::ReaderState::RecordFailedMessage()} ? 0 : 1;
    });
    QCOMPARE(code, 0);
    QCOMPARE(ReadFile(settings), before);
}

void FaultsTest::split_killedAnywhereComesOutRight()
{
    const QString book = m_data->Path(u"书.txt"_qs);
    const QByteArray text = Book(300, 60);
    WriteFile(book, text);
    QTemporaryDir reference;
    QList<QByteArray> expectedTitles;
    const QList<QByteArray> expected = Chapters(SplitInto(book, reference.path(), expectedTitles));
    const QString index = m_data->Root() + S("书/书_Data.ini");
    for (int round = 0; round < 30; ++round) {
        KillDuringLoop(40000, [&] {
            QFile::remove(index);
            QList<QByteArray> titles;
            SplitInto(book, m_data->Root(), titles);
        });
        QList<QByteArray> titles;
        const core::SplitResult result = SplitInto(book, m_data->Root(), titles);
        QCOMPARE(titles, expectedTitles);
        QCOMPARE(Chapters(result), expected);
    }
}

void FaultsTest::settings_killedAnywhereIsOldOrNew()
{
    const QString settings = core::SettingsFileOf(m_data->Root());
    FakeSettingsView first;
    FakeSettingsView second;
    second.textColor = 255;
    second.fullScreen = true;
    reader::Settings file(settings);
    const reader::SettingsStore store(file);
    store.SaveSettings(second);
    const QByteArray secondBytes = ReadFile(settings);
    store.SaveSettings(first);
    const QByteArray firstBytes = ReadFile(settings);
    QVERIFY(firstBytes != secondBytes);
    for (int round = 0; round < 30; ++round) {
        KillDuringLoop(20000, [&] {
            store.SaveSettings(first);
            store.SaveSettings(second);
        });
        const QByteArray now = ReadFile(settings);
        QVERIFY2(now == firstBytes || now == secondBytes, now.constData());
    }
}

void FaultsTest::split_replacesLinksInsteadOfWritingThrough()
{
    const QString outside = m_data->Path(u"outside.txt"_qs);
    WriteFile(outside, "precious");
    QDir().mkpath(m_data->Root() + S("书"));
    QVERIFY(QFile::link(outside, m_data->Root() + S("书/第1章 题1.txt")));
    const QString book = m_data->Path(u"书.txt"_qs);
    WriteFile(book, Book(2, 1));
    QList<QByteArray> titles;
    const core::SplitResult result = SplitInto(book, m_data->Root(), titles);
    QCOMPARE(ReadFile(outside), QByteArray("precious"));
    QVERIFY(!QFileInfo(result.bookDir + result.chapterFiles[0]).isSymLink());
    QVERIFY(ReadFile(result.bookDir + result.chapterFiles[0]).startsWith(G("第1章 题1")));
}

void FaultsTest::split_hostileTitlesStayInsideBookDir()
{
    const QList<QByteArray> hostile = {G("第1章 ../x"), G("第2章 /etc/x"), G("第3章 a/../../b"), G("第4章 ") + QByteArray(200, 'L'),
                                       G("第5章 Abc"), G("第5章 aBC"), G("第6章 a=b[c];d"), G("第7章 ..")};
    QByteArray text;
    for (const QByteArray &title : hostile)
        text += title + "\n" + title.toHex() + "\n";
    const QString book = m_data->Path(u"书.txt"_qs);
    WriteFile(book, text);
    QList<QByteArray> titles;
    const core::SplitResult result = SplitInto(book, m_data->Root(), titles);
    QCOMPARE(titles, hostile);
    QVERIFY(AllInside(result.bookDir, result.bookDir));
    QCOMPARE(QDir(m_data->Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 2);
    for (qsizetype k = 0; k < hostile.size(); ++k) {
        QVERIFY(!result.chapterFiles[k].contains(u'/'));
        QCOMPARE(ReadFile(result.bookDir + result.chapterFiles[k]), hostile[k] + "\n" + hostile[k].toHex() + "\n");
    }
    // The index gives every title back as it was, and adds no key.
    QList<QByteArray> again;
    SplitInto(book, m_data->Root(), again);
    QCOMPARE(again, hostile);
    QCOMPARE(ReadFile(result.bookDir + S("书_Data.ini")).count('\n'), hostile.size() + 5);
}

void FaultsTest::record_hostileBookNamesAddNoKeys_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("saved");
    QTest::newRow("equals") << u"a=b.txt"_qs << true;
    QTest::newRow("section") << u"[配色].txt"_qs << true;
    QTest::newRow("semicolon") << u";x.txt"_qs << true;
    QTest::newRow("blanks at both ends") << u" 长夜 .txt"_qs << true;
    // The record's own key: the book's chapter must not replace the last book's path.
    QTest::newRow("the last-book key") << u"上次阅读.txt"_qs << true;
    QTest::newRow("the last-book key escaped") << u"%C9%CF次阅读.txt"_qs << true;
    // A path with a line break cannot stand on one line: the record is refused, and said so.
    QTest::newRow("carriage return") << u"a\r[最大化]\r隐藏章节表=真.txt"_qs << false;
}

void FaultsTest::record_hostileBookNamesAddNoKeys()
{
    QFETCH(QString, name);
    QFETCH(bool, saved);
    const QString settings = core::SettingsFileOf(m_data->Root());
    WriteFile(settings, reader::SettingsStore::DefaultSettings());
    const QString book = m_data->Path(name);
    WriteFile(book, Book(3, 1));
    FakeReaderView view;
    reader::ReaderState state(view, m_data->Root(), settings);
    view.path = book;
    state.OpenBook();
    QCOMPARE(state.ChapterCount(), 3);
    state.NextChapter();
    state.NextChapter();
    view.answer = reader::ReaderView::Answer::Yes;
    QCOMPARE(state.ConfirmClose(), saved);
    const QByteArray after = ReadFile(settings);
    if (!saved) {
        QCOMPARE(after, reader::SettingsStore::DefaultSettings());
        QCOMPARE(view.messages, QList<QByteArray>{reader::ReaderState::RecordFailedMessage()});
        return;
    }
    // The defaults, ten recent books, the record's section with two keys, the line's with one,
    // the kept place's with two.
    QCOMPARE(after.count('\n'), 13 + 11 + 3 + 2 + 3);
    QVERIFY(after.startsWith(reader::SettingsStore::DefaultSettings()));

    // The next run opens the book at the saved chapter.
    FakeReaderView next;
    reader::ReaderState reopened(next, m_data->Root(), settings);
    reopened.ReopenLastBook();
    QCOMPARE(next.path, book);
    QCOMPARE(reopened.CurrentChapter(), 2);
}

void FaultsTest::split_oddBooks_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("chapters");
    QByteArray line(50 << 20, 'x');
    line.replace(1000, 9, G("第一章 中"));
    QTest::newRow("50 MB line without a break") << line << 1;
    QTest::newRow("all 第") << G("第").repeated(5 << 20) << 0;
    QByteArray noise(5 << 20, 0);
    QRandomGenerator random(7);
    for (char &c : noise)
        c = char(0x80 | random.bounded(128));
    QTest::newRow("invalid GBK everywhere") << noise + G("\n第一章 末\n") << 1;
    QTest::newRow("zero byte in the first line") << QByteArray("a\0", 2) + Book(3, 1) << 0;
}

void FaultsTest::split_oddBooks()
{
    QFETCH(QByteArray, text);
    QFETCH(int, chapters);
    const QString book = m_data->Path(u"书.txt"_qs);
    WriteFile(book, text);
    QList<QByteArray> titles;
    const core::SplitResult result = SplitInto(book, m_data->Root(), titles);
    QCOMPARE(result.chapterCount, chapters);
    QCOMPARE(titles.size(), chapters);
    if (chapters > 0)
        QVERIFY(text.endsWith(Chapters(result).join()));
}

void FaultsTest::split_bigBook()
{
#ifdef MOYEXUAN_SANITIZED
    QSKIP("the 500 MB book runs in the plain build");
#endif
    const QString book = m_data->Path(u"书.txt"_qs);
    {
        QFile file(book);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray chunk = Book(10, 2300);
        for (qint64 written = 0; written < (500LL << 20); written += chunk.size())
            QVERIFY(file.write(chunk) == chunk.size());
    }
    QList<QByteArray> titles;
    const core::SplitResult result = SplitInto(book, m_data->Root(), titles);
    QVERIFY(result.CacheComplete());
    QVERIFY(result.chapterCount > 4000);
    // The chapters hold the whole book but the first chunk's title line.
    qint64 total = 0;
    for (const QString &file : result.chapterFiles)
        total += QFileInfo(result.bookDir + file).size();
    QCOMPARE(total, QFileInfo(book).size() - G("书名\r\n").size());
}

void FaultsTest::split_bookCutShortMeanwhileDoesNotCrash()
{
    // The book is cut to a few bytes while its chapters are written; read through a mapping,
    // the next access to its pages would end the process with SIGBUS. Split for the first
    // time, it is written as it is read, and read again when it changed: the cache holds what
    // the book holds now.
    const QString book = m_data->Path(u"书.txt"_qs);
    WriteFile(book, Book(200, 400));
    QList<QByteArray> titles;
    const auto cutAtSecond = [&](int done, int) {
        if (done == 1)
            QFile::resize(book, 3);
        return true;
    };
    const core::SplitResult first = SplitInto(book, m_data->Root(), titles, cutAtSecond);
    QCOMPARE(first.outcome, core::SplitOutcome::Done);
    QCOMPARE(first.chapterCount, 0);
    QCOMPARE(ReadFile(first.bookDir + first.frontMatterFile), Book(200, 400).first(3));

    // Split again, the book is read first and its files written in a second reading.
    WriteFile(book, Book(200, 400));
    const core::SplitResult result = SplitInto(book, m_data->Root(), titles, cutAtSecond);
    QCOMPARE(result.chapterCount, 200);
    // Whether the bytes already read reach chapter 200 depends on the block size; either way
    // the split says the book changed under it, and the index is left unfinished.
    QCOMPARE(result.outcome, core::SplitOutcome::Changed);
    QVERIFY(result.fingerprint.isEmpty());
    // The book changed since: the next open splits what it holds now.
    WriteFile(book, Book(2, 1));
    const core::SplitResult again = SplitInto(book, m_data->Root(), titles);
    QCOMPARE(again.chapterCount, 2);
}

void FaultsTest::fifos_neverBlock_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("index") << u"index"_qs;
    QTest::newRow("chapter file") << u"chapter"_qs;
    QTest::newRow("settings file") << u"settings"_qs;
}

void FaultsTest::fifos_neverBlock()
{
    QFETCH(QString, where);
    const QString book = m_data->Path(u"书.txt"_qs);
    WriteFile(book, Book(3, 1));
    const QString settings = core::SettingsFileOf(m_data->Root());
    QList<QByteArray> titles;
    const core::SplitResult first = SplitInto(book, m_data->Root(), titles);
    const QString fifo = where == u"index"_qs     ? first.bookDir + S("书_Data.ini")
                         : where == u"chapter"_qs ? first.bookDir + first.chapterFiles[1]
                                                  : settings;
    QFile::remove(fifo);
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    // A child that blocks is killed after ten seconds and fails the test.
    const int code = InChild(RLIM_INFINITY, [&] {
        alarm(10);
        FakeReaderView view;
        reader::ReaderState state(view, m_data->Root(), settings);
        view.path = book;
        state.OpenBook();
        state.NextChapter();
        state.NextChapter();
        view.answer = reader::ReaderView::Answer::Yes;
        state.ConfirmClose();
        return state.ChapterCount() == 3 ? 0 : 1;
    });
    QCOMPARE(code, 0);
}

void FaultsTest::openBook_unreadableBookTouchesNoCache()
{
    const QString book = m_data->Path(u"书.txt"_qs);
    WriteFile(book, Book(3, 1));
    QList<QByteArray> titles;
    const core::SplitResult first = SplitInto(book, m_data->Root(), titles);
    const QString index = first.bookDir + S("书_Data.ini");
    const QByteArray indexBytes = ReadFile(index);
    QVERIFY(QFile::setPermissions(book, {}));
    // Root reads any file: the open runs as an ordinary user where the test runs as root.
    const int code = InChild(RLIM_INFINITY, [&] {
        if (geteuid() == 0) {
            for (const QString &path : {m_data->Path(), m_data->Root(), first.bookDir, index})
                ::chmod(QFile::encodeName(path).constData(), 0777);
            if (setgid(65534) != 0 || setuid(65534) != 0)
                return 2;
        }
        FakeReaderView view;
        reader::ReaderState state(view, m_data->Root(), core::SettingsFileOf(m_data->Root()));
        view.path = book;
        state.OpenBook();
        const bool said = view.messages.size() == 1 && view.messages[0].startsWith(G("无法读取这本书"));
        return said && state.BookName().isEmpty() && state.ChapterCount() == 0 ? 0 : 1;
    });
    QCOMPARE(code, 0);
    QCOMPARE(ReadFile(index), indexBytes);
}

void FaultsTest::split_nonUtf8FileNameOpens()
{
    // A name written in GBK, as archives made on Windows hold them.
    const QByteArray nativeBook = QFile::encodeName(m_data->Path()) + '/' + G("长夜") + ".txt";
    const QString book = core::PathFromNative(nativeBook);
    QVERIFY(core::WriteFileBytes(book, Book(3, 1)));
    QVERIFY(core::StatFile(book).kind == core::FileKind::Regular);
    FakeReaderView view;
    reader::ReaderState state(view, m_data->Root(), core::SettingsFileOf(m_data->Root()));
    view.path = book;
    state.OpenBook();
    QCOMPARE(state.ChapterCount(), 3);
    QCOMPARE(state.BookName(), G("长夜"));
    QCOMPARE(view.caption, G("长夜[卷首]"));
    QVERIFY(view.messages.isEmpty());
    // The cache folder carries the same bytes.
    QCOMPARE(core::StatFile(core::PathFromNative(QFile::encodeName(m_data->Root()) + G("长夜"))).kind, core::FileKind::Directory);
}

// A folder of a book named in GBK, as the split leaves it, is deleted whole; a link in it is
// deleted, not what it points at.
void FaultsTest::removeFolderTree_takesGbkNamesAndLeavesLinkTargets()
{
    const QByteArray top = QFile::encodeName(m_data->Path()) + "/tree";
    const QByteArray gbk = top + '/' + G("长夜");
    QVERIFY(QDir().mkpath(QFile::decodeName(top)));
    QCOMPARE(::mkdir(gbk.constData(), 0755), 0);
    QVERIFY(core::WriteFileBytes(core::PathFromNative(gbk + '/' + G("第一章") + ".txt"), "x"));
    const QString outside = m_data->Path(u"kept.txt"_qs);
    WriteFile(outside, "kept");
    QCOMPARE(::symlink(QFile::encodeName(outside).constData(), (gbk + "/link").constData()), 0);
    QVERIFY(core::RemoveFolderTree(core::PathFromNative(top)));
    QCOMPARE(::access(top.constData(), F_OK), -1);
    QCOMPARE(ReadFile(outside), QByteArray("kept"));
    QVERIFY(!core::RemoveFolderTree(core::PathFromNative(top)));
}

void FaultsTest::split_longBookNamesFitTheFileSystem()
{
    for (const int length : {240, 247, 251, 255 - 4}) {
        const QString name = QString(length - 4, u'n') + u".txt"_qs;
        const QString book = m_data->Path(name.left(length - 4) + u".txt"_qs);
        WriteFile(book, Book(2, 1));
        FakeReaderView view;
        reader::ReaderState state(view, m_data->Root(), core::SettingsFileOf(m_data->Root()));
        view.path = book;
        state.OpenBook();
        QVERIFY2(view.messages.isEmpty(), view.messages.value(0).constData());
        QCOMPARE(state.ChapterCount(), 2);
        QList<QByteArray> titles;
        core::SplitResult again = SplitInto(book, m_data->Root(), titles);
        QVERIFY(again.CacheComplete());
        QVERIFY(QFileInfo(again.bookDir).fileName().size() <= 246);
    }
}

void FaultsTest::split_crOnlyBookKeepsItsFingerprint()
{
    QByteArray text = Book(3, 200);
    text.replace("\r\n", "\r");
    text += G("第4章 ") + QByteArray(3 << 20, 'x');
    const QString book = m_data->Path(u"书.txt"_qs);
    WriteFile(book, text);
    QList<QByteArray> titles;
    const core::SplitResult first = SplitInto(book, m_data->Root(), titles);
    // A lone CR ends a line: the chapters of the same book with CR LF, the last one's title
    // (a line of 3 MB) cut.
    QCOMPARE(first.chapterCount, 4);
    for (const QByteArray &title : std::as_const(titles)) {
        QVERIFY(title.size() <= core::MaxTitleBytes);
        QVERIFY(!title.contains('\r'));
    }
    QCOMPARE(titles[3].size(), core::MaxTitleBytes);
    const QString index = first.bookDir + S("书_Data.ini");
    QVERIFY(ReadFile(index).contains(G("指纹=")));
    struct stat before {};
    ::stat(QFile::encodeName(index).constData(), &before);
    SplitInto(book, m_data->Root(), titles);
    struct stat after {};
    ::stat(QFile::encodeName(index).constData(), &after);
    QCOMPARE(after.st_ino, before.st_ino);
}

void FaultsTest::split_linkedBookFolderIsNotWrittenThrough()
{
    const QString outside = m_data->Path(u"outside"_qs);
    QDir().mkpath(outside);
    QVERIFY(QFile::link(outside, m_data->Root() + S("书")));
    const QString book = m_data->Path(u"书.txt"_qs);
    WriteFile(book, Book(3, 1));
    QList<QByteArray> titles;
    const core::SplitResult result = SplitInto(book, m_data->Root(), titles);
    QCOMPARE(result.chapterCount, 3);
    QVERIFY(QDir(outside).isEmpty());
    QVERIFY(!QFileInfo(m_data->Root() + S("书")).isSymLink());
    QVERIFY(AllInside(m_data->Root(), m_data->Root()));
}

void FaultsTest::split_bookNamedDotTxtGetsAFolder()
{
    const QString book = m_data->Path(u".txt"_qs);
    WriteFile(book, Book(2, 1));
    FakeReaderView view;
    reader::ReaderState state(view, m_data->Root(), core::SettingsFileOf(m_data->Root()));
    view.path = book;
    state.OpenBook();
    QCOMPARE(state.BookName(), QByteArray(".txt"));
    QCOMPARE(state.BookDir(), m_data->Root() + u".txt/"_qs);
    QCOMPARE(QDir(m_data->Root()).entryList(QDir::Files | QDir::Hidden), QStringList{u"Configure.ini"_qs});
    view.answer = reader::ReaderView::Answer::Yes;
    QVERIFY(state.ConfirmClose());
    QCOMPARE(core::ReadIniText(core::SettingsFileOf(m_data->Root()), G("阅读记录"), ".txt"), QByteArray("0"));
}

void FaultsTest::record_twoProcessesSavingLoseNothing()
{
    const QString settings = core::SettingsFileOf(m_data->Root());
    WriteFile(settings, reader::SettingsStore::DefaultSettings());
    constexpr int Rounds = 40;
    QList<pid_t> children;
    for (const char *writer : {"a", "b"}) {
        const pid_t pid = fork();
        if (pid == 0) {
            // A long wait: the test is about lost changes, and the lock is not fair, so one
            // writer may wait out many of the other's on a slow disk.
            for (int k = 0; k < Rounds; ++k) {
                if (!core::WriteIniValues(settings, {{G("阅读记录"), writer + QByteArray::number(k), "1"}}, nullptr, 60000))
                    _exit(1);
            }
            _exit(0);
        }
        children.append(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (const char *writer : {"a", "b"}) {
        for (int k = 0; k < Rounds; ++k)
            QCOMPARE(core::ReadIniText(settings, G("阅读记录"), writer + QByteArray::number(k)), QByteArray("1"));
    }
}

void FaultsTest::record_lockHeldElsewhereIsSaid()
{
    const QString settings = core::SettingsFileOf(m_data->Root());
    WriteFile(settings, reader::SettingsStore::DefaultSettings());
    const QString book = m_data->Path(u"长夜.txt"_qs);
    WriteFile(book, Book(3, 1));
    FakeReaderView view;
    reader::ReaderState state(view, m_data->Root(), settings);
    view.path = book;
    state.OpenBook();
    // Another copy holds the lock for longer than the wait. It says so through a pipe once the
    // lock is held: the lock file appears before it is locked, so its mere presence raced.
    int held[2];
    QCOMPARE(pipe(held), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        ::close(held[0]);
        core::IniFileLock lock(settings + u".lock"_qs);
        if (lock.Acquire(5000) != core::IniFileLock::Outcome::Held)
            _exit(2);
        if (::write(held[1], "h", 1) != 1)
            _exit(2);
        sleep(30);
        _exit(0);
    }
    ::close(held[1]);
    pollfd said{held[0], POLLIN, 0};
    QCOMPARE(::poll(&said, 1, 20000), 1);
    char byte = 0;
    QCOMPARE(::read(held[0], &byte, 1), ssize_t(1));
    ::close(held[0]);
    view.answer = reader::ReaderView::Answer::Yes;
    QVERIFY(!state.ConfirmClose());
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    QCOMPARE(view.messages.last(), reader::ReaderState::RecordLockedMessage());
    QVERIFY(!ReadFile(settings).contains(G("长夜=")));
}

// What a copy of the program may leave at the lock's name when it dies, and what nothing of
// the program made. None of them is held by a living process, so none may cost a save.
void FaultsTest::write_lockLeftByACrashDoesNotBlock_data()
{
    QTest::addColumn<QByteArray>("kind");
    // Killed between creating the lock file and writing into it: the case that blocked every
    // save until the file was old enough to count as stale.
    QTest::newRow("empty") << QByteArray("empty");
    // Killed in the middle of writing its process id.
    QTest::newRow("half written") << QByteArray("half");
    // Killed while holding it: the process it names is gone.
    QTest::newRow("owner gone") << QByteArray("gone");
    // Not readable at all: no copy of the program can hold it.
    QTest::newRow("unreadable") << QByteArray("unreadable");
    // A FIFO must neither block the program nor count as a holder.
    QTest::newRow("fifo") << QByteArray("fifo");
}

void FaultsTest::write_lockLeftByACrashDoesNotBlock()
{
    QFETCH(QByteArray, kind);
    const QString settings = core::SettingsFileOf(m_data->Root());
    WriteFile(settings, reader::SettingsStore::DefaultSettings());
    const QString lock = settings + u".lock"_qs;
    if (kind == "empty") {
        WriteFile(lock, {});
    } else if (kind == "half") {
        WriteFile(lock, "12");
    } else if (kind == "gone") {
        const pid_t gone = fork();
        if (gone == 0)
            _exit(0);
        waitpid(gone, nullptr, 0);
        WriteFile(lock, QByteArray::number(gone) + "\nmoyexuan\n" + QSysInfo::machineHostName().toUtf8() + '\n');
    } else if (kind == "unreadable") {
        WriteFile(lock, "1\n");
        QFile::setPermissions(lock, {});
    } else if (kind == "fifo") {
        QCOMPARE(mkfifo(core::NativePath(lock).constData(), 0644), 0);
    }
    // A short wait: a leftover must be taken over at once, not once it has aged.
    core::IniWriteError error = core::IniWriteError::None;
    QVERIFY(core::WriteIniValues(settings, {{G("阅读记录"), "k", "1"}}, &error, 200));
    QCOMPARE(error, core::IniWriteError::None);
    QCOMPARE(core::ReadIniText(settings, G("阅读记录"), "k"), QByteArray("1"));
    QVERIFY(!QFileInfo::exists(lock));
}

void FaultsTest::write_lockKilledWhileTakenDoesNotBlock()
{
    const QString settings = core::SettingsFileOf(m_data->Root());
    WriteFile(settings, reader::SettingsStore::DefaultSettings());
    // Killed at a random moment of taking, holding or letting go of the lock, the writer
    // leaves whatever it had: nothing, an empty file, a file naming it. None may block.
    for (int round = 0; round < 20; ++round) {
        KillDuringLoop(20000, [&] { core::WriteIniText(settings, G("阅读记录"), "k", "1"); });
        core::IniWriteError error = core::IniWriteError::None;
        QVERIFY2(core::WriteIniValues(settings, {{G("阅读记录"), "round", QByteArray::number(round)}}, &error, 200),
                 qPrintable(u"round %1, error %2"_qs.arg(round).arg(int(error))));
        QCOMPARE(core::ReadIniText(settings, G("阅读记录"), "round"), QByteArray::number(round));
    }
}

void FaultsTest::recent_twoCopiesOpeningBooksLoseNoEntry()
{
    const QString settings = core::SettingsFileOf(m_data->Root());
    WriteFile(settings, reader::SettingsStore::DefaultSettings());
    // Five books for each copy, ten in all: the list holds ten, so every book opened stays in
    // it unless one copy writes back a list it read before the other's change.
    QStringList books[2];
    for (int copy = 0; copy < 2; ++copy) {
        for (int k = 0; k < 5; ++k) {
            books[copy].append(m_data->Path(u"%1-%2.txt"_qs.arg(copy).arg(k)));
            WriteFile(books[copy].back(), Book(2, 1));
        }
    }
    for (int round = 0; round < 10; ++round) {
        core::WriteIniValues(settings, [] {
            QList<core::IniEntry> cleared;
            for (int k = 1; k <= reader::ReadingRecord::RecentBookLimit; ++k)
                cleared.append({G("最近阅读"), QByteArray::number(k), {}});
            return cleared;
        }());
        // Both copies start together, on a byte through a pipe, to open their books at once.
        int start[2];
        QCOMPARE(pipe(start), 0);
        QList<pid_t> children;
        for (int copy = 0; copy < 2; ++copy) {
            const pid_t pid = fork();
            if (pid == 0) {
                ::close(start[1]);
                char go = 0;
                if (::read(start[0], &go, 1) != 1)
                    _exit(2);
                FakeReaderView view;
                view.answer = reader::ReaderView::Answer::No;
                reader::ReaderState state(view, m_data->Root(), settings);
                for (const QString &book : books[copy]) {
                    view.path = book;
                    state.OpenBook();
                }
                _exit(0);
            }
            children.append(pid);
        }
        ::close(start[0]);
        QCOMPARE(::write(start[1], "gg", 2), 2);
        ::close(start[1]);
        for (const pid_t pid : children) {
            int status = 0;
            waitpid(pid, &status, 0);
            QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        FakeReaderView view;
        const reader::ReaderState state(view, m_data->Root(), settings);
        QStringList listed;
        for (const reader::RecentBook &book : state.RecentBooks())
            listed.append(book.path);
        for (int copy = 0; copy < 2; ++copy) {
            for (const QString &book : books[copy])
                QVERIFY2(listed.contains(book), qPrintable(u"round %1 lost %2"_qs.arg(round).arg(book)));
        }
    }
}

void FaultsTest::write_failedSaveLeavesNoTemporaryFile()
{
    const QString folder = m_data->Path(u"f"_qs);
    QDir().mkpath(folder);
    const QString file = folder + u"/Configure.ini"_qs;
    WriteFile(file, "old");
    const int code = InChild(64, [&] {
        return core::WriteFileBytes(file, QByteArray(4096, 'x'), core::WriteMode::Durable) ? 1 : 0;
    });
    QCOMPARE(code, 0);
    QCOMPARE(ReadFile(file), QByteArray("old"));
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{u"Configure.ini"_qs});
}

// Marks added, noted and removed in a loop by a process killed at random moments, 200 times:
// SQLite's journal must leave the file whole, and every mark stored before a kill whole too.
void FaultsTest::marks_killedWritesLeaveTheDatabaseWhole()
{
    const QString file = m_data->Root() + reader::MarkStore::FileName();
    // Made once here, so that every round has writes to be killed in (a busy machine could
    // otherwise kill all 200 before the first file was made).
    QCOMPARE(reader::MarkStore(file).Status(), reader::StoreStatus::Ok);
    for (int round = 0; round < 200; ++round) {
        KillDuringLoop(30000, [&] {
            reader::MarkStore store(file);
            const std::optional<qint64> book = store.BookId({"1-2-3", u"/b.txt"_qs, "b"});
            if (!book)
                return;
            reader::Mark mark;
            mark.anchor.text = QByteArray(200, 'x');
            mark.note = G("笔记");
            if (const std::optional<qint64> id = store.AddMark(*book, mark); id && *id % 3 == 0)
                store.RemoveMark(*id);
            store.AddReadingTime(*book, u"2026-12-13"_qs, 1);
        });
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_qs, u"check"_qs);
        db.setDatabaseName(file);
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(u"PRAGMA integrity_check"_qs) && query.next());
        QCOMPARE(query.value(0).toString(), u"ok"_qs);
        QVERIFY2(query.exec(u"SELECT COUNT(*) FROM marks WHERE length(text) != 200 OR note != x'b1cabcc7'"_qs), qPrintable(query.lastError().text()));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toInt(), 0);
        QVERIFY(query.exec(u"SELECT COUNT(*) FROM marks"_qs) && query.next());
        QVERIFY(query.value(0).toInt() > 0);  // the rounds did write
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(u"check"_qs);
    reader::MarkStore store(file);
    QCOMPARE(store.Status(), reader::StoreStatus::Ok);
}

QTEST_GUILESS_MAIN(FaultsTest)
#include "faults_test.moc"
