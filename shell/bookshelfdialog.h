#pragma once

#include "reader/bookshelf.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace shell {

class Dialogs;

// 书架: every book the reader has a trace of, one row each (name, progress, last read, time
// read, chapters, cache size, and whether its file is gone), sorted by last read, name or
// progress. "打开" (or Enter, a double-click) opens the book; "移除" deletes its cache folder
// and, after a question naming what would be lost, its reading record, marks and reading
// time. The book being read is not removed.
class BookshelfDialog : public QDialog
{
    Q_OBJECT

public:
    // open: opens the book at that path; openBookDir: the cache folder of the book being read.
    BookshelfDialog(reader::Bookshelf shelf, Dialogs &dialogs, QString openBookDir,
                    std::function<void(const QString &path)> open, QWidget *parent);

    // Lists the books again, in the order chosen.
    void Fill();
    void OpenCurrent();
    void RemoveCurrent();
    const QList<reader::ShelfBook> &Books() const { return m_books; }

    QTableWidget *table = nullptr;
    QComboBox *orderBox = nullptr;
    QPushButton *openButton = nullptr;
    QPushButton *removeButton = nullptr;
    QLabel *status = nullptr;

private:
    const reader::ShelfBook *Current() const;

    reader::Bookshelf m_shelf;
    Dialogs &m_dialogs;
    QString m_openBookDir;
    std::function<void(const QString &path)> m_open;
    QList<reader::ShelfBook> m_books;
};

} // namespace shell
