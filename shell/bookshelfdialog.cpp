/*
 * Shows the shelf as a table and opens or removes the selected book. Fill loads m_books and writes
 * the table from it in the same order, so a table row is also an index into m_books, and Current
 * relies on that. Sorting therefore belongs to the shelf's Books call; sorting the table itself
 * would break the match. Opening closes the dialog and hands the path to the callback, while a
 * removal that was tried ends in another Fill.
 */
#include "bookshelfdialog.h"

#include "dialogs.h"

#include "core/codepage.h"

#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace shell {

using namespace Qt::StringLiterals;

namespace {

QString Duration(qint64 seconds)
{
    // Below an hour the minutes are rounded up, so 61 seconds show as 2 minutes; from an hour on
    // they are rounded down, so 3700 seconds show as 1 hour 1 minute.
    if (seconds <= 0)
        return u"—"_s;
    if (seconds < 3600)
        return u"%1 分钟"_s.arg(qMax<qint64>(1, (seconds + 59) / 60));
    return u"%1 小时 %2 分"_s.arg(seconds / 3600).arg(seconds % 3600 / 60);
}

QString Bytes(qint64 bytes)
{
    // One decimal, in units that are powers of 1024; zero or less shows as a dash.
    return bytes <= 0 ? u"—"_s : QLocale::system().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

// A cell that shows, and cannot be edited.
QTableWidgetItem *Cell(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

} // namespace

BookshelfDialog::BookshelfDialog(reader::Bookshelf shelf, Dialogs &dialogs, QString openBookDir,
                                 std::function<void(const QString &path)> open, QWidget *parent)
    : QDialog(parent), m_shelf(std::move(shelf)), m_dialogs(dialogs), m_openBookDir(std::move(openBookDir)),
      m_open(std::move(open))
{
    setObjectName(u"bookshelfDialog"_s);
    setWindowTitle(u"书架"_s);
    resize(760, 420);
    orderBox = new QComboBox(this);
    orderBox->setObjectName(u"shelfOrder"_s);
    orderBox->addItems({u"按上次阅读"_s, u"按书名"_s, u"按进度"_s});
    // Connected after the items are added: adding the first one changes the index from -1 to 0,
    // and Fill would then run while table and status are still null.
    connect(orderBox, &QComboBox::currentIndexChanged, this, &BookshelfDialog::Fill);
    table = new QTableWidget(this);
    table->setObjectName(u"shelfTable"_s);
    table->setColumnCount(7);
    table->setHorizontalHeaderLabels({u"书名"_s, u"进度"_s, u"上次阅读"_s, u"阅读时间"_s, u"章节"_s, u"缓存"_s, u"状态"_s});
    table->verticalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setColumnWidth(0, 200);
    connect(table, &QTableWidget::cellActivated, this, [this] { OpenCurrent(); });
    status = new QLabel(this);
    openButton = new QPushButton(u"打开"_s, this);
    openButton->setObjectName(u"shelfOpen"_s);
    removeButton = new QPushButton(u"移除"_s, this);
    removeButton->setObjectName(u"shelfRemove"_s);
    auto *closeButton = new QPushButton(u"关闭"_s, this);
    connect(openButton, &QPushButton::clicked, this, &BookshelfDialog::OpenCurrent);
    connect(removeButton, &QPushButton::clicked, this, &BookshelfDialog::RemoveCurrent);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(u"排序："_s, this));
    top->addWidget(orderBox);
    top->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(status, 1);
    buttons->addWidget(openButton);
    buttons->addWidget(removeButton);
    buttons->addWidget(closeButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(table, 1);
    layout->addLayout(buttons);
    // Must come last, as Fill uses the order box, the table and the status label.
    Fill();
}

void BookshelfDialog::Fill()
{
    static const reader::ShelfOrder orders[] = {reader::ShelfOrder::LastRead, reader::ShelfOrder::Name,
                                                reader::ShelfOrder::Progress};
    // The array follows the order of the items in orderBox, so the two must change together. An
    // index of -1, meaning no choice, is raised to 0 and lists by last read.
    m_books = m_shelf.Books(orders[qBound(0, orderBox->currentIndex(), 2)]);
    table->setRowCount(int(m_books.size()));
    for (int row = 0; row < m_books.size(); ++row) {
        const reader::ShelfBook &book = m_books[row];
        QTableWidgetItem *name = Cell(core::FromGbk(book.name));
        name->setToolTip(book.path);
        // The table owns its items, and setItem deletes the one it replaces, so filling again
        // leaves no old cells behind.
        table->setItem(row, 0, name);
        table->setItem(row, 1, Cell(book.hasCache ? QString::number(book.progress, 'f', 1) + u'%' : u"—"_s));
        table->setItem(row, 2, Cell(book.lastRead > 0
                                        ? QDateTime::fromSecsSinceEpoch(book.lastRead).toString(u"yyyy-MM-dd HH:mm"_s)
                                        : u"—"_s));
        table->setItem(row, 3, Cell(Duration(book.secondsRead)));
        table->setItem(row, 4, Cell(book.hasCache ? QString::number(book.chapters) : u"—"_s));
        table->setItem(row, 5, Cell(Bytes(book.cacheBytes)));
        // An unknown path takes precedence over a missing file. The count of marks follows after a
        // comma if there is already a text, and stands alone otherwise.
        QString state = book.path.isEmpty() ? u"不知道书的位置"_s : book.fileGone ? u"文件已不在"_s : QString();
        if (book.marks > 0)
            state += (state.isEmpty() ? u""_s : u"，"_s) + u"%1 条书签和笔记"_s.arg(book.marks);
        table->setItem(row, 6, Cell(state));
        // Done once all seven cells of the row are set, because item returns null for a cell
        // without one.
        if (book.fileGone)
            for (int column = 0; column < table->columnCount(); ++column)
                table->item(row, column)->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
    }
    status->setText(u"共 %1 本书"_s.arg(m_books.size()));
    // Every refill moves the selection to the first row, also after a removal.
    if (!m_books.isEmpty())
        table->selectRow(0);
}

// The pointer leads into m_books and holds only until the next Fill. It is null when no row is
// current, as in an empty table.
const reader::ShelfBook *BookshelfDialog::Current() const
{
    const int row = table->currentRow();
    return row >= 0 && row < m_books.size() ? &m_books[row] : nullptr;
}

void BookshelfDialog::OpenCurrent()
{
    const reader::ShelfBook *book = Current();
    if (!book)
        return;
    if (book->path.isEmpty() || book->fileGone) {
        m_dialogs.ShowMessage(u"找不到这本书的文件："_s + (book->path.isEmpty() ? core::FromGbk(book->name) : book->path));
        return;
    }
    // The path is copied out of the list and the dialog closed before the callback runs.
    const QString path = book->path;
    close();
    m_open(path);
}

void BookshelfDialog::RemoveCurrent()
{
    const reader::ShelfBook *found = Current();
    if (!found)
        return;
    // A copy, so the book stays valid for the questions and messages below whatever becomes of
    // m_books.
    const reader::ShelfBook book = *found;
    // By its folder: a copy of the book read, opened from elsewhere, shares its cache.
    if (!m_openBookDir.isEmpty() && book.cacheDir == m_openBookDir) {
        m_dialogs.ShowMessage(u"正在阅读的书不能移除：请先打开另一本书。"_s);
        return;
    }
    // Removal has two steps. The first call passes false and runs without a question; only if it
    // reports Removed is the user asked about the rest, and only Yes leads to the second call with
    // true. Any other answer keeps the outcome Removed, so no message follows, and the first step
    // is not undone.
    reader::ShelfRemoval outcome = m_shelf.Remove(book, false);
    if (outcome == reader::ShelfRemoval::Removed
        && m_dialogs.AskYesNoCancel(core::FromGbk(reader::Bookshelf::RemovalQuestion(book)))
               == reader::ReaderView::Answer::Yes)
        outcome = m_shelf.Remove(book, true);
    switch (outcome) {
    case reader::ShelfRemoval::Removed:
        break;
    case reader::ShelfRemoval::CacheLeft:
        m_dialogs.ShowMessage(u"章节缓存没能全部删除：\n"_s + book.cacheDir);
        break;
    case reader::ShelfRemoval::RecordLeft:
        m_dialogs.ShowMessage(u"阅读记录或书签数据库没能修改，记录保持原样。"_s);
        break;
    case reader::ShelfRemoval::NotInside:
        m_dialogs.ShowMessage(u"这个文件夹不在数据文件夹里，没有删除任何东西：\n"_s + book.cacheDir);
        break;
    }
    // Runs for every outcome, since a removal that failed partway may still have changed what the
    // row should show.
    Fill();
}

} // namespace shell
