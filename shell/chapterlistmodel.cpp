#include "chapterlistmodel.h"

#include "core/codepage.h"

#include <algorithm>

namespace shell {

using namespace Qt::StringLiterals;

void ChapterListModel::Clear()
{
    beginResetModel();
    m_rows.clear();
    m_announced = 0;
    m_filter.clear();
    m_shown.clear();
    m_foldedTitles.clear();
    m_titleStarts.clear();
    endResetModel();
}

int ChapterListModel::AddRow(const QByteArray &text)
{
    m_rows.append({text, QByteArray()});
    m_foldedTitles.clear();
    m_titleStarts.clear();
    if (!m_flushQueued) {
        m_flushQueued = true;
        QMetaObject::invokeMethod(this, &ChapterListModel::Flush, Qt::QueuedConnection);
    }
    return int(m_rows.size() - 1);
}

void ChapterListModel::SetCell(int row, int column, const QByteArray &text)
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column > 1)
        return;
    m_rows[row][size_t(column)] = text;
    if (column == 1) {
        m_foldedTitles.clear();
        m_titleStarts.clear();
    }
    const int viewRow = row < m_announced ? ViewRowOf(row) : -1;
    if (viewRow >= 0)
        Q_EMIT dataChanged(index(viewRow, column), index(viewRow, column));
}

QByteArray ChapterListModel::Cell(int row, int column) const
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column > 1)
        return {};
    return m_rows[row][size_t(column)];
}

void ChapterListModel::Flush()
{
    m_flushQueued = false;
    if (m_announced >= m_rows.size())
        return;
    if (!Filtered()) {
        beginInsertRows({}, m_announced, int(m_rows.size() - 1));
        m_announced = int(m_rows.size());
        endInsertRows();
        return;
    }
    QList<int> added;
    for (int row = m_announced; row < m_rows.size(); ++row) {
        if (Matches(row))
            added.append(row);
    }
    m_announced = int(m_rows.size());
    if (added.isEmpty())
        return;
    beginInsertRows({}, int(m_shown.size()), int(m_shown.size() + added.size() - 1));
    m_shown += added;
    endInsertRows();
}

void ChapterListModel::SetFilter(const QString &text)
{
    const QString folded = text.toCaseFolded();
    if (folded == m_filter)
        return;
    beginResetModel();
    m_filter = folded;
    m_shown.clear();
    if (Filtered())
        m_shown = RowsHolding(folded);
    endResetModel();
}

int ChapterListModel::ViewRowOf(int row) const
{
    if (row < 0 || row >= m_announced)
        return -1;
    if (!Filtered())
        return row;
    const auto at = std::lower_bound(m_shown.cbegin(), m_shown.cend(), row);
    return at != m_shown.cend() && *at == row ? int(at - m_shown.cbegin()) : -1;
}

int ChapterListModel::RowOfViewRow(int viewRow) const
{
    if (viewRow < 0 || viewRow >= rowCount())
        return -1;
    return Filtered() ? m_shown[viewRow] : viewRow;
}

bool ChapterListModel::Matches(int row) const
{
    return core::FromGbk(m_rows[row][1]).toCaseFolded().contains(m_filter);
}

void ChapterListModel::FoldTitles() const
{
    if (!m_titleStarts.isEmpty() || m_rows.isEmpty())
        return;
    // One decoding and one folding of all titles, rather than one per title and keystroke.
    qsizetype bytes = 0;
    for (const auto &row : m_rows)
        bytes += row[1].size() + 1;
    QByteArray joined;
    joined.reserve(bytes);
    for (const auto &row : m_rows) {
        joined += row[1];
        joined += '\n';
    }
    m_foldedTitles = core::FromGbk(joined).toCaseFolded();
    joined = QByteArray();
    m_titleStarts.reserve(m_rows.size() + 1);
    m_titleStarts.append(0);
    for (qsizetype at = m_foldedTitles.indexOf(u'\n'); at >= 0; at = m_foldedTitles.indexOf(u'\n', at + 1))
        m_titleStarts.append(at + 1);
    // A title the decoder could not keep apart from the next (a lone lead byte at its end
    // taking the line feed): each is then decoded by itself.
    if (m_titleStarts.size() != m_rows.size() + 1) {
        m_foldedTitles.clear();
        m_titleStarts.clear();
        m_titleStarts.append(0);
        for (const auto &row : m_rows) {
            m_foldedTitles += core::FromGbk(row[1]).toCaseFolded().remove(u'\n');
            m_foldedTitles += u'\n';
            m_titleStarts.append(m_foldedTitles.size());
        }
    }
}

QList<int> ChapterListModel::RowsHolding(const QString &folded) const
{
    FoldTitles();
    QList<int> rows;
    const QStringView titles(m_foldedTitles);
    int row = 0;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = titles.indexOf(folded, from);
        if (at < 0)
            break;
        while (row + 1 < m_titleStarts.size() && m_titleStarts[row + 1] <= at)
            ++row;
        if (row >= m_announced)
            break;
        // A hit that runs past its title's line feed is no hit in one title.
        if (at + folded.size() < m_titleStarts[row + 1]) {
            rows.append(row);
            from = m_titleStarts[row + 1];
        } else {
            from = at + 1;
        }
    }
    return rows;
}

int ChapterListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return Filtered() ? int(m_shown.size()) : m_announced;
}

int ChapterListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant ChapterListModel::data(const QModelIndex &index, int role) const
{
    const int row = index.isValid() ? RowOfViewRow(index.row()) : -1;
    if (role != Qt::DisplayRole || row < 0)
        return {};
    return core::FromGbk(m_rows[row][size_t(index.column())]);
}

QVariant ChapterListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return {};
    return section == 0 ? u"ID"_s : u"章"_s;
}

} // namespace shell
