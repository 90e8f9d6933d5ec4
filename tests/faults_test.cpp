#include "core/booksplitter.h"
#include "core/fileio.h"
#include "core/inifile.h"
#include "core/paths.h"
#include "fakeviews.h"
#include "reader/readerstate.h"
#include "reader/settingsstore.h"
#include "testsupport.h"

#include <QDirIterator>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <functional>
#include <sys/mount.h>
#include <sys/resource.h>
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

// Starts the function looping in a child process and kills it after a random moment.
void KillDuringLoop(int maxMicroseconds, const std::function<void()> &step)
{
    const pid_t pid = fork();
    if (pid == 0) {
        for (;;)
            step();
    }
    usleep(useconds_t(QRandomGenerator::global()->bounded(maxMicroseconds)));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

QByteArray Book(int chapters, int paragraphsPerChapter)
{
    QByteArray text = G("书名\r\n");
    for (int k = 1; k <= chapters; ++k) {
        text += G("第") + QByteArray::number(k) + G("章 题") + QByteArray::number(k) + "\r\n";
        for (int p = 0; p < paragraphsPerChapter; ++p)
            text += G("　　正文，第几次写到这里，已经记不清了。") + QByteArray::number(p) + "\r\n";
    }
    return text;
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

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_root;
};

void FaultsTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_root = m_dir->filePath(u"Txt Data/"_qs);
    QDir().mkpath(m_root);
}

void FaultsTest::split_diskFullIsNotClaimedAndSplitsAgain()
{
    const QString book = m_dir->filePath(u"书.txt"_qs);
    const QByteArray text = Book(5, 2000);
    WriteFile(book, text);
    const int failedAsClaimed = InChild(64 * 1024, [&] {
        QList<QByteArray> titles;
        return core::SplitBook(book, m_root, titles).cacheComplete ? 1 : 0;
    });
    QCOMPARE(failedAsClaimed, 0);
    const QString index = m_root + S("书/书_Data.ini");
    QCOMPARE(core::ReadIniText(index, "Data", G("章节数")), QByteArray("0"));

    QList<QByteArray> titles;
    const core::SplitResult result = core::SplitBook(book, m_root, titles);
    QVERIFY(result.cacheComplete);
    QCOMPARE(Chapters(result).join(), text.mid(text.indexOf(G("第1章"))));
    QCOMPARE(core::ReadIniText(index, "Data", G("章节数")), QByteArray("5"));
}

void FaultsTest::openBook_saysWhenTheCacheIsIncomplete()
{
    const QString book = m_dir->filePath(u"书.txt"_qs);
    WriteFile(book, Book(3, 2000));
    const int code = InChild(64 * 1024, [&] {
        FakeReaderView view;
        reader::ReaderState state(view, m_root, core::SettingsFileOf(m_root));
        view.path = book;
        state.OpenBook();
        return state.ChapterCount() == 3 && view.messages == QList<QByteArray>{reader::ReaderState::CacheFailedMessage(EFBIG)} ? 0 : 1;
    });
    QCOMPARE(code, 0);
    FakeReaderView view;
    reader::ReaderState state(view, m_root, core::SettingsFileOf(m_root));
    view.path = book;
    state.OpenBook();
    QVERIFY(view.messages.isEmpty());
}

void FaultsTest::split_fullFileSystemIsNotClaimed()
{
    const QString mountPoint = m_dir->filePath(u"small"_qs);
    QDir().mkpath(mountPoint);
    if (mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=256k") != 0)
        QSKIP("cannot mount a small file system here (needs root)");
    const auto unmount = qScopeGuard([&] { umount(QFile::encodeName(mountPoint).constData()); });
    const QString book = m_dir->filePath(u"书.txt"_qs);
    WriteFile(book, Book(8, 1000));
    QList<QByteArray> titles;
    const core::SplitResult result = core::SplitBook(book, mountPoint, titles);
    QVERIFY(!result.cacheComplete);
    QCOMPARE(titles.size(), 8);
    const QString index = result.bookDir + S("书_Data.ini");
    QCOMPARE(core::ReadIniText(index, "Data", G("章节数"), "missing"), QByteArray("0"));
    QCOMPARE(core::ReadIniText(index, "Data", G("指纹"), "missing"), QByteArray("missing"));
}

void FaultsTest::settings_failedSaveKeepsFileAndSaysSo()
{
    const QString settings = core::SettingsFileOf(m_root);
    const QByteArray before = reader::SettingsStore::DefaultSettings() + G("[阅读记录]\r\n长夜=3\r\n");
    WriteFile(settings, before);
    const int code = InChild(64, [&] {
        FakeSettingsView view;
        view.textColor = 1;
        const bool saved = reader::SettingsStore(settings).SaveSettings(view);
        return !saved && view.messages == QList<QByteArray>{reader::SettingsStore::SaveFailedMessage()} ? 0 : 1;
    });
    QCOMPARE(code, 0);
    QCOMPARE(ReadFile(settings), before);
}

void FaultsTest::record_failedSaveKeepsFileAndWindowOpen()
{
    const QString settings = core::SettingsFileOf(m_root);
    const QByteArray before = reader::SettingsStore::DefaultSettings();
    WriteFile(settings, before);
    const QString book = m_dir->filePath(u"长夜.txt"_qs);
    WriteFile(book, Book(3, 2));
    QList<QByteArray> titles;
    core::SplitBook(book, m_root, titles);
    const int code = InChild(64, [&] {
        FakeReaderView view;
        reader::ReaderState state(view, m_root, settings);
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
    const QString book = m_dir->filePath(u"书.txt"_qs);
    const QByteArray text = Book(300, 60);
    WriteFile(book, text);
    QTemporaryDir reference;
    QList<QByteArray> expectedTitles;
    const QList<QByteArray> expected = Chapters(core::SplitBook(book, reference.path(), expectedTitles));
    const QString index = m_root + S("书/书_Data.ini");
    for (int round = 0; round < 30; ++round) {
        KillDuringLoop(40000, [&] {
            QFile::remove(index);
            QList<QByteArray> titles;
            core::SplitBook(book, m_root, titles);
        });
        QList<QByteArray> titles;
        const core::SplitResult result = core::SplitBook(book, m_root, titles);
        QCOMPARE(titles, expectedTitles);
        QCOMPARE(Chapters(result), expected);
    }
}

void FaultsTest::settings_killedAnywhereIsOldOrNew()
{
    const QString settings = core::SettingsFileOf(m_root);
    FakeSettingsView first;
    FakeSettingsView second;
    second.textColor = 255;
    second.fullScreen = true;
    const reader::SettingsStore store(settings);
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
    const QString outside = m_dir->filePath(u"outside.txt"_qs);
    WriteFile(outside, "precious");
    QDir().mkpath(m_root + S("书"));
    QVERIFY(QFile::link(outside, m_root + S("书/第1章 题1.txt")));
    const QString book = m_dir->filePath(u"书.txt"_qs);
    WriteFile(book, Book(2, 1));
    QList<QByteArray> titles;
    const core::SplitResult result = core::SplitBook(book, m_root, titles);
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
    const QString book = m_dir->filePath(u"书.txt"_qs);
    WriteFile(book, text);
    QList<QByteArray> titles;
    const core::SplitResult result = core::SplitBook(book, m_root, titles);
    QCOMPARE(titles, hostile);
    QVERIFY(AllInside(result.bookDir, result.bookDir));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 2);
    for (qsizetype k = 0; k < hostile.size(); ++k) {
        QVERIFY(!result.chapterFiles[k].contains(u'/'));
        QCOMPARE(ReadFile(result.bookDir + result.chapterFiles[k]), hostile[k] + "\n" + hostile[k].toHex() + "\n");
    }
    // The index gives every title back as it was, and adds no key.
    QList<QByteArray> again;
    core::SplitBook(book, m_root, again);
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
    const QString settings = core::SettingsFileOf(m_root);
    WriteFile(settings, reader::SettingsStore::DefaultSettings());
    const QString book = m_dir->filePath(name);
    WriteFile(book, Book(3, 1));
    FakeReaderView view;
    reader::ReaderState state(view, m_root, settings);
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
    // The defaults, ten recent books, the record's section with two keys, the line's with one.
    QCOMPARE(after.count('\n'), 13 + 11 + 3 + 2);
    QVERIFY(after.startsWith(reader::SettingsStore::DefaultSettings()));

    // The next run opens the book at the saved chapter.
    FakeReaderView next;
    reader::ReaderState reopened(next, m_root, settings);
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
    const QString book = m_dir->filePath(u"书.txt"_qs);
    WriteFile(book, text);
    QList<QByteArray> titles;
    const core::SplitResult result = core::SplitBook(book, m_root, titles);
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
    const QString book = m_dir->filePath(u"书.txt"_qs);
    {
        QFile file(book);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray chunk = Book(10, 2300);
        for (qint64 written = 0; written < (500LL << 20); written += chunk.size())
            QVERIFY(file.write(chunk) == chunk.size());
    }
    QList<QByteArray> titles;
    const core::SplitResult result = core::SplitBook(book, m_root, titles);
    QVERIFY(result.cacheComplete);
    QVERIFY(result.chapterCount > 4000);
    // The chapters hold the whole book but the first chunk's title line.
    qint64 total = 0;
    for (const QString &file : result.chapterFiles)
        total += QFileInfo(result.bookDir + file).size();
    QCOMPARE(total, QFileInfo(book).size() - G("书名\r\n").size());
}

QTEST_GUILESS_MAIN(FaultsTest)
#include "faults_test.moc"
