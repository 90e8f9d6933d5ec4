#pragma once

#include <QAbstractTableModel>
#include <QByteArray>
#include <QList>

#include <array>

namespace shell {

// The chapter list's rows: column 0 the chapter number, column 1 the title, both GBK.
// Rows added one by one are announced to the view in one batch (at the next Flush or when
// the event loop runs), so filling twenty thousand rows costs one insertion.
class ChapterListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    void Clear();
    int AddRow(const QByteArray &text);
    void SetCell(int row, int column, const QByteArray &text);
    // Empty for a row or column that does not exist.
    QByteArray Cell(int row, int column) const;
    // Announces the rows added since the last flush.
    void Flush();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<std::array<QByteArray, 2>> m_rows;
    int m_announced = 0;
    bool m_flushQueued = false;
};

} // namespace shell
