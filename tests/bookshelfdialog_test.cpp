/*
 * Drives the main window as a reader would: three books are opened in turn, the first one's file
 * is deleted, and the shelf is raised by its shortcut over the traces they left. The steps form
 * one sequence, each resting on the state before it: a refused removal, a granted one, then a book
 * opened from the table. Fake dialogs answer the questions and record what was asked.
 */
#include "core/paths.h"
#include "fakedialogs.h"
#include "shell/bookshelfdialog.h"
#include "shell/filedroptarget.h"
#include "shell/mainwindow.h"
#include "testsupport.h"

#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace testsupport;
using namespace Qt::StringLiterals;
using Answer = reader::ReaderView::Answer;

class BookshelfDialogTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shelf_opensABookAndRemovesAnotherAfterTheQuestion();

private:
    // Finds a book by the text in column 0, so each row needs an item there. The number holds only
    // until the table is sorted or loses a row; -1 means the book is not listed.
    int RowOf(const shell::BookshelfDialog &shelf, const QString &name) const
    {
        for (int row = 0; row < shelf.table->rowCount(); ++row)
            if (shelf.table->item(row, 0)->text() == name)
                return row;
        return -1;
    }
};

void BookshelfDialogTest::shelf_opensABookAndRemovesAnotherAfterTheQuestion()
{
    DataFolder data;
    FakeDialogs dialogs;
    dialogs.answer = Answer::Yes;
    shell::FileDropTarget drop;
    const QString first = data.Book(u"甲.txt"_s, MadeBook({.chapters = 3, .lineEnd = "\n"}));
    const QString second = data.Book(u"乙.txt"_s, MadeBook({.chapters = 5, .lineEnd = "\n", .bodyFill = G("乙")}));
    const QString gone = data.Book(u"丙.txt"_s, MadeBook({.chapters = 2, .lineEnd = "\n", .bodyFill = G("丙")}));
    shell::MainWindow window(data.Root(), dialogs, drop);
    window.Start(gone);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.SetPathText(second);
    QTest::mouseClick(window.findChild<QPushButton *>(u"按钮2"_s), Qt::LeftButton);
    window.SetPathText(first);
    QTest::mouseClick(window.findChild<QPushButton *>(u"按钮2"_s), Qt::LeftButton);
    QCOMPARE(window.State().BookPath(), first);
    // Deleted only after it was opened, so the shelf still lists it by its traces and must show
    // its file as missing.
    QVERIFY(QFile::remove(gone));

    QTest::keyClick(&window, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
    auto *shelf = window.findChild<shell::BookshelfDialog *>(u"bookshelfDialog"_s);
    QVERIFY(shelf && shelf->isVisible());
    QCOMPARE(shelf->table->rowCount(), 3);
    const int goneRow = RowOf(*shelf, u"丙"_s);
    QVERIFY(goneRow >= 0);
    QCOMPARE(shelf->table->item(goneRow, 6)->text(), u"文件已不在"_s);
    QCOMPARE(shelf->table->item(RowOf(*shelf, u"乙"_s), 4)->text(), u"5"_s);

    // The book being read is not removed.
    shelf->table->selectRow(RowOf(*shelf, u"甲"_s));
    shelf->removeButton->click();
    QCOMPARE(dialogs.messages.size(), 1);
    QVERIFY(QFileInfo::exists(core::BookDirOf(data.Root(), u"甲"_s)));

    // Removing another: its cache goes, and after the question its record.
    const qsizetype asked = dialogs.questions.size();  // the close questions of the books left
    // The row found earlier still holds, since the refused removal took none away.
    shelf->table->selectRow(goneRow);
    shelf->removeButton->click();
    QCOMPARE(dialogs.questions.size(), asked + 1);
    QVERIFY(dialogs.questions.last().contains(u"[丙]"_s));
    QVERIFY(!QFileInfo::exists(core::BookDirOf(data.Root(), u"丙"_s)));
    QCOMPARE(shelf->table->rowCount(), 2);
    QCOMPARE(RowOf(*shelf, u"丙"_s), -1);

    // Sorted by name, then opened by Enter.
    shelf->orderBox->setCurrentIndex(1);
    shelf->table->setFocus();
    shelf->table->setCurrentCell(RowOf(*shelf, u"乙"_s), 0);
    QTest::keyClick(shelf->table, Qt::Key_Return);
    QCOMPARE(window.State().BookPath(), second);
    // Five chapters tell 乙 from 甲, which has three and was open until now.
    QCOMPARE(window.State().ChapterCount(), 5);
}

// Widgets need a QApplication, which QTEST_GUILESS_MAIN would not create.
QTEST_MAIN(BookshelfDialogTest)
#include "bookshelfdialog_test.moc"
