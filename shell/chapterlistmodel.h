#pragma once

#include "reader/chapterrows.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QList>
#include <QString>

#include <array>

namespace shell {

// The chapter list's rows: column 0 the chapter number, column 1 the title, both GBK. The
// rows are given all at once and held as given (the titles shared, the numbers made when
// shown), so a list of a million rows costs one reset and no string per row.
//
// A filter shows only the rows whose title holds a text, without regard to case (of the
// letters GBK writes in two bytes or one: ASCII, full-width Latin, Greek, Cyrillic...). Rows
// keep their numbers for Cell and SetVolumes (the book's rows); the view sees only the
// rows shown, and ViewRowOf and RowOfViewRow go between the two. Filtering is linear in the
// titles' length and needs no decoding: the titles are held once as GBK, joined and
// case-folded, and searched byte by byte; a match counts only where a character starts.
//
// Volumes group the rows: each is a row of its own above the first row it holds (column 0
// "▾", or "▸" when collapsed, column 1 its line), and the view row of a volume stands for
// that first row (RowOfViewRow), so choosing it goes there. A collapsed volume hides its
// rows; ViewRowOf gives -1 for them. A filter lists the matching rows without volumes.
class ChapterListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    void Clear();
    // Shows the rows, in place of those before; no filter, no volumes.
    void SetRows(const reader::ChapterRows &rows);
    // Gives the rows new titles; the filter (then finding its rows in the new titles) and the
    // volumes stay. Rows of another count are shown as SetRows shows them.
    void SetTitles(const reader::ChapterRows &rows);
    // Empty for a row or column that does not exist.
    QByteArray Cell(int row, int column) const;

    // Shows only the rows whose title holds text (every row for empty text).
    void SetFilter(const QString &text);

    // The volumes: for each, the first row it holds and its line (GBK), in row order; rows
    // before the first volume belong to none. Clear drops them.
    void SetVolumes(const QList<std::pair<int, QByteArray>> &volumes);
    // Whether the view row is a volume's.
    bool IsVolumeRow(int viewRow) const;
    // Collapses or opens the volume at the view row; false when it is no volume's row.
    bool ToggleVolume(int viewRow);
    // The view's row of a book's row, -1 when the filter hides it; and back (-1 for no row).
    int ViewRowOf(int row) const;
    int RowOfViewRow(int viewRow) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    bool Filtered() const { return !m_filter.isEmpty(); }
    bool Matches(int row) const;
    void JoinTitles() const;
    // The book's rows whose title holds the filter.
    QList<int> ShownByFilter() const;
    void DropJoinedTitles();
    QList<int> RowsHolding(const QByteArray &titles, const QByteArray &needle) const;

    bool Grouped() const { return !m_volumes.isEmpty() && !Filtered(); }
    void GroupRows();

    struct Volume
    {
        int row = 0;
        QByteArray title;
        bool collapsed = false;
    };
    QList<Volume> m_volumes;
    QList<int> m_grouped;    // while grouped, each view row: a book's row, or -1 - volume
    QList<int> m_viewOfRow;  // while grouped, each book's row: its view row, -1 when hidden

    reader::ChapterRows m_rows;
    QString m_filter;     // as typed; empty: every row shown
    QByteArray m_needle;  // the filter as GBK, case-folded unless it has no letters with case
    bool m_caseless = true;  // the filter has no letters with case: titles are searched as they are
    QList<int> m_shown;   // the book's rows the view shows, in order, while filtered
    // Every title, each followed by a line feed (which no title holds), and where each starts;
    // made on the first filter and dropped when a title changes. The same case-folded, made
    // on the first filter with letters that have case.
    mutable QByteArray m_joinedTitles;
    mutable QByteArray m_foldedTitles;
    mutable QList<qsizetype> m_titleStarts;
};

} // namespace shell
