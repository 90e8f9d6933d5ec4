#include "core/inifile.h"
#include "core/paths.h"
#include "fakeviews.h"
#include "reader/readerstate.h"
#include "testsupport.h"

#include <QTemporaryDir>
#include <QTest>

using namespace testsupport;
using Answer = reader::ReaderView::Answer;

class ReaderStateTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void openBook_firstOpenShowsNoChapter();
    void arrows_pageAndStopAtBothEnds();
    void openBook_showsSavedChapter();
    void openBook_keepsSavedChapterBeyondTheEnd();
    void openBook_refusesWhatIsNoBook_data();
    void openBook_refusesWhatIsNoBook();
    void openBook_directoryGivesEmptyList();
    void showChapter_missingFileShowsEmptyText();
    void jumpToRow_withAndWithoutSelection();
    void confirmClose_answers_data();
    void confirmClose_answers();
    void confirmClose_failedWriteKeepsWindowOpen();
    void reopenLastBook_opensAtSavedChapter();
    void openBook_stoppedSplitKeepsPreviousBook();
    void openBook_refusesReentryDuringSplit();

private:
    QString MakeBook(const QString &name, int chapters);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_dataRoot;
    QString m_settings;
    FakeReaderView m_view;
};

void ReaderStateTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_dataRoot = m_dir->filePath(u"Txt Data/"_qs);
    QDir().mkpath(m_dataRoot);
    m_settings = core::SettingsFileOf(m_dataRoot);
    m_view = FakeReaderView();
}

QString ReaderStateTest::MakeBook(const QString &name, int chapters)
{
    QByteArray text = G("书名\r\n");
    for (int k = 1; k <= chapters; ++k)
        text += G("第") + QByteArray::number(k) + G("章 题") + QByteArray::number(k) + "\r\n" + G("正文") + QByteArray::number(k) + "\r\n";
    const QString path = m_dir->filePath(name);
    WriteFile(path, text);
    return path;
}

void ReaderStateTest::openBook_firstOpenShowsNoChapter()
{
    reader::ReaderState state(m_view, m_dataRoot, m_settings);
    m_view.path = MakeBook(u"长夜.txt"_qs, 3);
    state.OpenBook();
    QCOMPARE(state.ChapterCount(), 3);
    QCOMPARE(state.CurrentChapter(), 0);
    QCOMPARE(state.BookName(), G("长夜"));
    QCOMPARE(m_view.rows.size(), 3);
    QCOMPARE(m_view.rows[2], (QList<QByteArray>{"3", G("第3章 题3")}));
    QCOMPARE(m_view.caption, G("解析完成[长夜]"));
    QCOMPARE(m_view.chapterText, QByteArray("welcome"));
    QCOMPARE(m_view.selected, -1);
}

void ReaderStateTest::arrows_pageAndStopAtBothEnds()
{
    reader::ReaderState state(m_view, m_dataRoot, m_settings);
    m_view.path = MakeBook(u"长夜.txt"_qs, 2);
    state.OpenBook();
    state.PreviousChapter();
    QCOMPARE(state.CurrentChapter(), 0);
    QCOMPARE(m_view.chapterText, QByteArray("welcome"));
    state.NextChapter();
    QCOMPARE(state.CurrentChapter(), 1);
    QCOMPARE(m_view.chapterText, G("第1章 题1\r\n正文1\r\n"));
    QCOMPARE(m_view.caption, G("长夜[第1章 题1]"));
    QCOMPARE(m_view.selected, 0);
    state.NextChapter();
    state.NextChapter();
    QCOMPARE(state.CurrentChapter(), 2);
    QCOMPARE(m_view.chapterText, G("第2章 题2\r\n正文2\r\n"));
    state.PreviousChapter();
    state.PreviousChapter();
    QCOMPARE(state.CurrentChapter(), 1);
    QCOMPARE(m_view.selected, 0);
}

void ReaderStateTest::openBook_showsSavedChapter()
{
    QVERIFY(core::WriteIniText(m_settings, G("阅读记录"), G("长夜"), "5"));
    reader::ReaderState state(m_view, m_dataRoot, m_settings);
    m_view.path = MakeBook(u"长夜.txt"_qs, 12);
    state.OpenBook();
    QCOMPARE(state.CurrentChapter(), 5);
    QCOMPARE(m_view.selected, 4);
    QCOMPARE(m_view.caption, G("长夜[第5章 题5]"));
    QCOMPARE(m_view.chapterText, G("第5章 题5\r\n正文5\r\n"));
}

void ReaderStateTest::openBook_keepsSavedChapterBeyondTheEnd()
{
    QVERIFY(core::WriteIniText(m_settings, G("阅读记录"), G("长夜"), "5"));
    reader::ReaderState state(m_view, m_dataRoot, m_settings);
    m_view.path = MakeBook(u"长夜.txt"_qs, 3);
    state.OpenBook();
    QCOMPARE(state.CurrentChapter(), 5);
    QCOMPARE(m_view.chapterText, QByteArray("welcome"));
    state.NextChapter();
    QCOMPARE(state.CurrentChapter(), 5);
    state.PreviousChapter();
    QCOMPARE(state.CurrentChapter(), 4);
    QCOMPARE(m_view.chapterText, QByteArray("welcome"));
    state.PreviousChapter();
    QCOMPARE(m_view.chapterText, G("第3章 题3\r\n正文3\r\n"));
}

void ReaderStateTest::openBook_refusesWhatIsNoBook_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("empty") << QString();
    QTest::newRow("missing") << u"/no/such/book.txt"_qs;
    QTest::newRow("two paths from a multiple pick") << u"/tmp/a.txt\r\n/tmp/b.txt"_qs;
}

void ReaderStateTest::openBook_refusesWhatIsNoBook()
{
    QFETCH(QString, path);
    reader::ReaderState state(m_view, m_dataRoot, m_settings);
    m_view.path = path;
    state.OpenBook();
    QVERIFY(m_view.calls.isEmpty());
    QVERIFY(state.BookName().isEmpty());
}

void ReaderStateTest::openBook_directoryGivesEmptyList()
{
    reader::ReaderState state(m_view, m_dataRoot, m_settings);
    QDir().mkpath(m_dir->filePath(u"folder.d"_qs));
    m_view.path = m_dir->filePath(u"folder.d"_qs);
    state.OpenBook();
    QCOMPARE(state.ChapterCount(), 0);
    QCOMPARE(m_view.calls, (QStringList{u"ClearRows"_qs, u"SetCaption"_qs}));
    QCOMPARE(m_view.caption, G("解析完成[folder]"));
}

void ReaderStateTest::showChapter_missingFileShowsEmptyText()
{
    reader::ReaderState state(m_view, m_dataRoot, m_settings);
    m_view.path = MakeBook(u"长夜.txt"_qs, 2);
    state.OpenBook();
    QVERIFY(QFile::remove(state.BookDir() + S("第2章 题2.txt")));
    WriteFile(state.BookDir() + S("第1章 题1.txt"), QByteArray("before\0after", 12));
    state.NextChapter();
    QCOMPARE(m_view.chapterText, QByteArray("before"));
    state.NextChapter();
    QCOMPARE(m_view.chapterText, QByteArray());
    QCOMPARE(m_view.caption, G("长夜[第2章 题2]"));
    QCOMPARE(m_view.selected, 1);
}

void ReaderStateTest::jumpToRow_withAndWithoutSelection()
{
    reader::ReaderState state(m_view, m_dataRoot, m_settings);
    m_view.path = MakeBook(u"长夜.txt"_qs, 3);
    state.OpenBook();
    m_view.selected = 2;
    state.JumpToRow();
    QCOMPARE(state.CurrentChapter(), 3);
    QCOMPARE(m_view.chapterText, G("第3章 题3\r\n正文3\r\n"));
    m_view.selected = -1;
    m_view.calls.clear();
    state.JumpToRow();
    QCOMPARE(state.CurrentChapter(), 0);
    QVERIFY(m_view.calls.isEmpty());
    // With no chapter asked for, closing asks nothing.
    QVERIFY(state.ConfirmClose());
    QVERIFY(m_view.questions.isEmpty());
}

void ReaderStateTest::confirmClose_answers_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QByteArray>("lastBook");
    QTest::addColumn<QByteArray>("chapter");
    QTest::newRow("yes writes both") << Answer::Yes << true << QByteArray("BOOK") << QByteArray("2");
    QTest::newRow("no writes nothing") << Answer::No << true << QByteArray("old") << QByteArray("9");
    QTest::newRow("cancel keeps the window") << Answer::Cancel << false << QByteArray("old") << QByteArray("9");
}

void ReaderStateTest::confirmClose_answers()
{
    QFETCH(Answer, answer);
    QFETCH(bool, closes);
    QFETCH(QByteArray, lastBook);
    QFETCH(QByteArray, chapter);
    QVERIFY(core::WriteIniValues(m_settings, {{G("阅读记录"), G("上次阅读"), "old"}, {G("阅读记录"), G("长夜"), "9"},
                                              {G("阅读记录"), G("别的书"), "4"}}));
    reader::ReaderState state(m_view, m_dataRoot, m_settings);
    QVERIFY(state.ConfirmClose());
    QVERIFY(m_view.questions.isEmpty());
    const QString book = MakeBook(u"长夜.txt"_qs, 3);
    m_view.path = book;
    state.OpenBook();
    QCOMPARE(state.CurrentChapter(), 9);
    m_view.selected = 1;
    state.JumpToRow();
    QCOMPARE(state.CurrentChapter(), 2);
    m_view.answer = answer;
    QCOMPARE(state.ConfirmClose(), closes);
    QCOMPARE(m_view.questions, QList<QByteArray>{G("是否保存[长夜]阅读记录？")});
    if (lastBook == "BOOK")
        lastBook = core::ToGbk(book);
    QCOMPARE(core::ReadIniText(m_settings, G("阅读记录"), G("上次阅读")), lastBook);
    QCOMPARE(core::ReadIniText(m_settings, G("阅读记录"), G("长夜")), chapter);
    QCOMPARE(core::ReadIniText(m_settings, G("阅读记录"), G("别的书")), QByteArray("4"));
    QVERIFY(m_view.messages.isEmpty());
}

void ReaderStateTest::confirmClose_failedWriteKeepsWindowOpen()
{
    reader::ReaderState state(m_view, m_dataRoot, m_settings);
    m_view.path = MakeBook(u"长夜.txt"_qs, 3);
    state.OpenBook();
    state.NextChapter();
    // A folder standing at the settings file's name: the record cannot be written.
    QDir().mkpath(m_settings);
    m_view.answer = Answer::Yes;
    QVERIFY(!state.ConfirmClose());
    QCOMPARE(m_view.messages, QList<QByteArray>{reader::ReaderState::RecordFailedMessage()});
    QDir().rmdir(m_settings);
    QVERIFY(state.ConfirmClose());
    QCOMPARE(core::ReadIniText(m_settings, G("阅读记录"), G("长夜")), QByteArray("1"));
}

void ReaderStateTest::reopenLastBook_opensAtSavedChapter()
{
    const QString book = MakeBook(u"长夜.txt"_qs, 4);
    QVERIFY(core::WriteIniValues(m_settings, {{G("阅读记录"), G("上次阅读"), core::ToGbk(book)}, {G("阅读记录"), G("长夜"), "3"}}));
    reader::ReaderState state(m_view, m_dataRoot, m_settings);
    state.ReopenLastBook();
    QCOMPARE(m_view.path, book);
    QCOMPARE(state.CurrentChapter(), 3);
    QCOMPARE(m_view.caption, G("长夜[第3章 题3]"));

    // No record: the path box stays empty and nothing opens.
    QFile::remove(m_settings);
    FakeReaderView fresh;
    reader::ReaderState empty(fresh, m_dataRoot, m_settings);
    empty.ReopenLastBook();
    QCOMPARE(fresh.calls, QStringList{u"SetPathText"_qs});
    QVERIFY(fresh.path.isEmpty());
}

void ReaderStateTest::openBook_stoppedSplitKeepsPreviousBook()
{
    reader::ReaderState state(m_view, m_dataRoot, m_settings);
    m_view.path = MakeBook(u"甲.txt"_qs, 3);
    state.OpenBook();
    state.NextChapter();
    m_view.path = MakeBook(u"乙.txt"_qs, 5);
    m_view.calls.clear();
    m_view.onProgress = [](int done, int) { return done < 2; };
    state.OpenBook();
    QCOMPARE(state.BookName(), G("甲"));
    QCOMPARE(state.ChapterCount(), 3);
    QCOMPARE(state.ChapterTitles().size(), 3);
    QCOMPARE(state.CurrentChapter(), 1);
    QVERIFY(m_view.calls.isEmpty());
    m_view.answer = Answer::Yes;
    QVERIFY(state.ConfirmClose());
    QCOMPARE(m_view.questions, QList<QByteArray>{G("是否保存[甲]阅读记录？")});
    QCOMPARE(core::ReadIniText(m_settings, G("阅读记录"), G("甲")), QByteArray("1"));
    QCOMPARE(core::ReadIniText(m_settings, G("阅读记录"), G("乙"), "none"), QByteArray("none"));
}

void ReaderStateTest::openBook_refusesReentryDuringSplit()
{
    reader::ReaderState state(m_view, m_dataRoot, m_settings);
    m_view.path = MakeBook(u"甲.txt"_qs, 3);
    state.OpenBook();
    state.NextChapter();
    m_view.path = MakeBook(u"乙.txt"_qs, 4);
    // Input handled while the split runs: another open, paging and a jump are refused and the
    // state the handlers see is still the first book's.
    QStringList seen;
    m_view.onProgress = [&](int done, int) {
        if (done == 1) {
            seen << (state.IsSplitting() ? u"splitting"_qs : u"idle"_qs);
            state.OpenBook();
            state.NextChapter();
            state.JumpToRow();
            seen << core::FromGbk(state.BookName()) << QString::number(state.CurrentChapter());
        }
        return true;
    };
    state.OpenBook();
    QVERIFY(!state.IsSplitting());
    QCOMPARE(seen, (QStringList{u"splitting"_qs, S("甲"), u"1"_qs}));
    QCOMPARE(state.BookName(), G("乙"));
    QCOMPARE(state.ChapterCount(), 4);
}

QTEST_GUILESS_MAIN(ReaderStateTest)
#include "readerstate_test.moc"
