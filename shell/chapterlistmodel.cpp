#include "chapterlistmodel.h"

#include "core/codepage.h"

namespace shell {

using namespace Qt::StringLiterals;

void ChapterListModel::Clear()
{
    beginResetModel();
    m_rows.clear();
    m_announced = 0;
    endResetModel();
}

int ChapterListModel::AddRow(const QByteArray &text)
{
    m_rows.append({text, QByteArray()});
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
    if (row < m_announced)
        Q_EMIT dataChanged(index(row, column), index(row, column));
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
    beginInsertRows({}, m_announced, int(m_rows.size() - 1));
    m_announced = int(m_rows.size());
    endInsertRows();
}

int ChapterListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_announced;
}

int ChapterListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant ChapterListModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_announced)
        return {};
    return core::FromGbk(m_rows[index.row()][size_t(index.column())]);
}

QVariant ChapterListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return {};
    return section == 0 ? u"ID"_s : u"章"_s;
}

} // namespace shell
