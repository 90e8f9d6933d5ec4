#pragma once

#include <QByteArray>
#include <QList>

namespace reader {

// The rows of the chapter list: the front matter's row first when the book has one (no
// number, its title given), then one row per chapter, its number counted from 1 and its
// title (GBK). The titles are held as given, sharing the list they came from: the rows of a
// book of a million chapters cost no string of their own.
class ChapterRows
{
public:
    ChapterRows() = default;
    // An empty frontMatterTitle: the book has no front matter row.
    ChapterRows(QList<QByteArray> titles, QByteArray frontMatterTitle)
        : m_titles(std::move(titles))
        , m_frontTitle(std::move(frontMatterTitle))
    {
    }

    int Count() const { return int(m_titles.size()) + (HasFrontRow() ? 1 : 0); }
    bool HasFrontRow() const { return !m_frontTitle.isEmpty(); }
    // Column 0 of the row: the chapter's number, empty for the front matter's row.
    QByteArray Number(int row) const
    {
        return HasFrontRow() && row == 0 ? QByteArray() : QByteArray::number(row + (HasFrontRow() ? 0 : 1));
    }
    // Column 1 of the row (row in range).
    const QByteArray &Title(int row) const
    {
        return HasFrontRow() ? row == 0 ? m_frontTitle : m_titles[row - 1] : m_titles[row];
    }
    // Row 0 to Count() - 1; column 0 or 1, empty otherwise.
    QByteArray Cell(int row, int column) const
    {
        if (row < 0 || row >= Count() || column < 0 || column > 1)
            return {};
        return column == 0 ? Number(row) : Title(row);
    }

private:
    QList<QByteArray> m_titles;
    QByteArray m_frontTitle;
};

} // namespace reader
