/*
 * Drives the real main window with key presses and menu actions and checks what the reader sees:
 * marks drawn in the text, the docked panel's list, the messages and the status line. Fake dialogs
 * supply the typed note and the save path and record what was asked or said. Drawn marks are read
 * back as the text view's extra selections. Each test gets a new folder and drop target from init,
 * builds its window with StartWindow, and has it torn down in cleanup.
 */
#include "core/codepage.h"
#include "core/fileio.h"
#include "reader/markstore.h"
#include "shell/dialogs.h"
#include "shell/filedroptarget.h"
#include "shell/mainwindow.h"
#include "shell/markspanel.h"
#include "shell/readingview.h"
#include "fakedialogs.h"
#include "testsupport.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTreeWidget>

using namespace testsupport;
using namespace Qt::StringLiterals;
using Answer = reader::ReaderView::Answer;

class MarksPanelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void marks_keysMenuAndDrawing();
    void panel_listsJumpsRemovesUndoesAndExports();
    void damagedDatabase_saidWhileTheBookReads();
    void statusLine_minutesFromTheBooksEarlierPace();

private:
    void StartWindow(const QString &book);
    // Looked up by object name on each call, so it stays right when a test replaces the window.
    shell::ReadingView *TextView() const { return m_window->findChild<shell::ReadingView *>(u"编辑框2"_s); }
    // Selects the first place the text stands in the view.
    void SelectInView(const QString &text);

    // The window is built from the three members above it, so it is declared last and destroyed
    // first.
    std::unique_ptr<DataFolder> m_data;
    FakeDialogs m_dialogs;
    std::unique_ptr<shell::FileDropTarget> m_drop;
    std::unique_ptr<shell::MainWindow> m_window;
};

void MarksPanelTest::init()
{
    m_data = std::make_unique<DataFolder>();
    // Assigning a new object clears the messages, requests and prepared answers of the test
    // before.
    m_dialogs = FakeDialogs();
    m_drop = std::make_unique<shell::FileDropTarget>();
}

void MarksPanelTest::cleanup()
{
    // The window goes first, as it was given a reference to the drop target.
    m_window.reset();
    m_drop.reset();
}

void MarksPanelTest::StartWindow(const QString &book)
{
    m_window = std::make_unique<shell::MainWindow>(m_data->Root(), m_dialogs, *m_drop);
    m_window->Start(book);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // Keeps events running until the colour is set, so a test starts on a window that has its
    // colours.
    QTRY_VERIFY(m_window->TextColor() != 0);
}

void MarksPanelTest::SelectInView(const QString &text)
{
    QTextCursor cursor = TextView()->document()->find(text);
    // The search gives a null cursor when the text is not in the shown chapter, which would
    // otherwise select nothing and fail later in a less obvious place.
    QVERIFY(!cursor.isNull());
    TextView()->setTextCursor(cursor);
}

void MarksPanelTest::marks_keysMenuAndDrawing()
{
    StartWindow(m_data->Book(u"长夜.txt"_s, MadeBook({.chapters = 3, .linesPerChapter = 4, .lineEnd = "\n"})));
    QTest::keyClick(TextView(), Qt::Key_D, Qt::ControlModifier);
    QCOMPARE(TextView()->extraSelections().size(), 1);
    const QTextEdit::ExtraSelection bookmark = TextView()->extraSelections()[0];
    // A bookmark is drawn across the whole line, while a highlight covers just its characters.
    QVERIFY(bookmark.format.property(QTextFormat::FullWidthSelection).toBool());
    QCOMPARE(bookmark.cursor.block().text(), u"第1章 题1"_s);

    // A selection offers 高亮 and 笔记 in the context menu; without one they wait.
    std::unique_ptr<QMenu> menu(m_window->CreateContextMenu());
    QVERIFY(!menu->findChild<QMenu *>(u"highlightMenu"_s)->isEnabled());
    SelectInView(u"正文1.3"_s);
    // The menu is built again because its entries are enabled for the selection found when it is
    // made. The old one is deleted here, so its submenu has to be looked up again too.
    menu.reset(m_window->CreateContextMenu());
    QMenu *highlight = menu->findChild<QMenu *>(u"highlightMenu"_s);
    QVERIFY(highlight->isEnabled());
    QCOMPARE(highlight->actions().size(), 4);
    highlight->actions()[1]->trigger();
    QCOMPARE(TextView()->extraSelections().size(), 2);
    // The highlight comes second because the bookmark sits on the heading, earlier in the text.
    QCOMPARE(TextView()->extraSelections()[1].cursor.selectedText(), u"正文1.3"_s);
    // See-through, so the text under it shows in every theme.
    QVERIFY(TextView()->extraSelections()[1].format.background().color().alpha() < 255);

    SelectInView(u"正文1.4"_s);
    // Set before the action is triggered, since the fake dialog answers with it during the call.
    m_dialogs.typedText = u"伏笔"_s;
    menu.reset(m_window->CreateContextMenu());
    menu->findChild<QAction *>(u"noteAction"_s)->trigger();
    QCOMPARE(m_dialogs.textRequests.size(), 1);
    // The note is drawn as a third mark but is the only one of the three with a note sign.
    QCOMPARE(TextView()->extraSelections().size(), 3);
    QCOMPARE(TextView()->NoteSigns().size(), 1);
    // Another chapter has none of them; back in the first they are drawn again.
    QTest::keyClick(TextView(), Qt::Key_Right);
    QVERIFY(TextView()->extraSelections().isEmpty());
    QTest::keyClick(TextView(), Qt::Key_Left);
    QCOMPARE(TextView()->extraSelections().size(), 3);
    QVERIFY(m_dialogs.messages.isEmpty());
}

void MarksPanelTest::panel_listsJumpsRemovesUndoesAndExports()
{
    StartWindow(m_data->Book(u"长夜.txt"_s, MadeBook({.chapters = 3, .linesPerChapter = 4, .lineEnd = "\n"})));
    QTest::keyClick(TextView(), Qt::Key_Right);
    QTest::keyClick(TextView(), Qt::Key_Right);
    SelectInView(u"正文3.2"_s);
    m_window->HighlightSelection(0);
    // One chapter back, so the bookmark falls on the heading of chapter 2. It is made after the
    // highlight in chapter 3 but has to be listed before it.
    QTest::keyClick(TextView(), Qt::Key_Left);
    QTest::keyClick(TextView(), Qt::Key_D, Qt::ControlModifier);
    // Taken before the panel opens, to show that the text narrows for it and gets its full width
    // back at the end.
    const QRect textBefore = TextView()->geometry();

    QTest::keyClick(TextView(), Qt::Key_B, Qt::ControlModifier);
    auto *panel = m_window->findChild<shell::MarksPanel *>(u"marksPanel"_s);
    QVERIFY(panel->isVisible());
    // Docked beside the text, which gives it room: nothing of the text is covered.
    QVERIFY(!panel->geometry().intersects(TextView()->geometry()));
    QVERIFY(TextView()->width() < textBefore.width());
    QTreeWidget *list = panel->list;
    // Top-level items are chapters that hold marks, with the marks as their children, so chapter 1
    // is left out.
    QCOMPARE(list->topLevelItemCount(), 2);  // chapters 2 and 3
    QCOMPARE(list->topLevelItem(0)->text(0), u"第2章 题2"_s);
    QCOMPARE(list->topLevelItem(1)->text(0), u"第3章 题3"_s);
    QVERIFY(list->topLevelItem(1)->child(0)->text(0).contains(u"正文3.2"_s));

    list->setCurrentItem(list->topLevelItem(1)->child(0));
    // The window still shows chapter 2, so Return has to change the chapter as well as select the
    // words.
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(m_window->State().CurrentChapter(), 3);
    QCOMPARE(TextView()->textCursor().selectedText(), u"正文3.2"_s);

    list->setFocus();
    list->setCurrentItem(list->topLevelItem(1)->child(0));
    QTest::keyClick(list, Qt::Key_Delete);
    // The chapter's item goes with its only mark. The page has no marks left either, since the
    // remaining bookmark belongs to chapter 2 and chapter 3 is shown.
    QCOMPARE(list->topLevelItemCount(), 1);
    QVERIFY(TextView()->extraSelections().isEmpty());
    QTest::keyClick(list, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(TextView()->extraSelections().size(), 1);

    // The item is fetched anew, because the one used before went away with the removal.
    list->setCurrentItem(list->topLevelItem(1)->child(0));
    m_dialogs.typedText = u"要紧"_s;
    QTest::keyClick(list, Qt::Key_F2);
    // The note stands in the second column, beside the marked text.
    QCOMPARE(list->topLevelItem(1)->child(0)->text(1), u"要紧"_s);

    const QString exported = m_data->Path(u"导出.md"_s);
    m_dialogs.savePath = exported;
    panel->exportButton->click();
    // The fake records the dialog's title and the suggested path, joined by a bar. The suggestion
    // is the book's name followed by 笔记.md, in the book's folder.
    QCOMPARE(m_dialogs.saveRequests.value(0), u"导出 Markdown|"_s + m_data->Path(u"长夜笔记.md"_s));
    const QString markdown = QString::fromUtf8(ReadFile(exported));
    QVERIFY(markdown.startsWith(u"# 长夜\n"_s));
    // Each chapter is a second-level heading, the marked text a quotation and the note a paragraph
    // below it, parted by blank lines.
    QVERIFY(markdown.contains(u"## 第3章 题3\n\n> 正文3.2\n\n要紧\n"_s));

    // Esc closes the panel, not the window, and the text has its room back.
    QTest::keyClick(list, Qt::Key_Escape);
    QVERIFY(!panel->isVisible());
    QVERIFY(m_window->isVisible());
    QCOMPARE(TextView()->width(), textBefore.width());
}

void MarksPanelTest::damagedDatabase_saidWhileTheBookReads()
{
    const QString file = m_data->Root() + reader::MarkStore::FileName();
    WriteFile(file, QByteArray(4096, 'x'));
    StartWindow(m_data->Book(u"长夜.txt"_s, MadeBook({.chapters = 3, .linesPerChapter = 4, .lineEnd = "\n"})));
    // Opening the book gives the one message. Ctrl+D below adds a second because it answers a
    // request, while turning the page adds none.
    QCOMPARE(m_dialogs.messages.size(), 1);
    QVERIFY(m_dialogs.messages[0].startsWith(u"书签数据库已损坏"_s));
    QVERIFY(TextView()->toPlainText().startsWith(u"第1章 题1"_s));
    QTest::keyClick(TextView(), Qt::Key_Right);
    QCOMPARE(m_window->State().CurrentChapter(), 2);
    // Ctrl+D says why it marks nothing.
    QTest::keyClick(TextView(), Qt::Key_D, Qt::ControlModifier);
    QCOMPARE(m_dialogs.messages.size(), 2);
    QVERIFY(TextView()->extraSelections().isEmpty());
    QCOMPARE(ReadFile(file), QByteArray(4096, 'x'));
}

void MarksPanelTest::statusLine_minutesFromTheBooksEarlierPace()
{
    const QString book = m_data->Book(u"长夜.txt"_s, MadeBook({.chapters = 3, .linesPerChapter = 4, .lineEnd = "\n"}));
    StartWindow(book);
    auto *status = m_window->findChild<QLabel *>(u"statusLine"_s);
    QTRY_VERIFY(!status->text().isEmpty());
    // No pace has been stored for this book, so the line makes no guess at the minutes left.
    QVERIFY(!status->text().contains(u"分钟读完本章"_s));
    // The window is closed first, so the pace is put in between two sessions and not under a
    // running one.
    m_window.reset();
    {
        reader::MarkStore store(m_data->Root() + reader::MarkStore::FileName());
        // Opening the book was enough to enter it in the database, though nothing was marked.
        QCOMPARE(store.Books().size(), 1);
        QVERIFY(store.SetPace(store.Books()[0].id, 60.0));
    }
    // The next session knows the pace at once: under 60 bytes of the page left, at 60 a minute.
    StartWindow(book);
    // The label found earlier was destroyed with the first window, so it has to be looked up
    // again.
    status = m_window->findChild<QLabel *>(u"statusLine"_s);
    QTRY_VERIFY2(status->text().contains(u"约 1 分钟读完本章"_s), qPrintable(status->text()));
}

// Real widgets are shown here, so this needs the main function that creates a full QApplication.
QTEST_MAIN(MarksPanelTest)
#include "markspanel_test.moc"
