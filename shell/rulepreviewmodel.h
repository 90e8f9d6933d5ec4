#pragma once

#include "core/tableofcontents.h"

#include <QAbstractItemModel>
#include <QByteArray>
#include <QList>

namespace shell {

// The chapter list of the heading-rules workbench: the chapters a rule gives and the volume
// lines that group them, held as given with the book's text; a cell's text is made only when a
// view asks for it, so a list of a million chapters costs one reset and no string per row.
//
// Columns: 序号 (the chapter's number in the whole list, from 1), 标题 (its heading's title
// read from the text, core::TocTitle, decoded from GBK; the entries need no titles of their own),
// 字数 and 标记 (the flags by name, joined by "，"). StartRole gives, in every column, the
// byte the row stands at in the text: the chapter's heading or the volume's line.
//
// A volume stands above the first chapter that starts after its line and holds the chapters
// up to the next volume's: it is a top-level row (序号 and 标记 empty, 标题 its line in bold,
// 字数 the sum of its chapters', 0 for none) whose children are those chapters. Chapters
// before the first volume are top-level rows of their own; volumes after the last chapter
// open none and are no row. With no volume the list is flat.
class RulePreviewModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    static constexpr int StartRole = Qt::UserRole;

    // A volume line: where it starts in the text and its title (GBK, as shown).
    struct Volume
    {
        qsizetype start = 0;
        QByteArray title;
    };

    using QAbstractItemModel::QAbstractItemModel;

    // Shows the chapters of the text (GBK), in text order, grouped by the volumes (in text
    // order), in place of the rows before.
    void SetRows(QByteArray text, QList<core::TocEntry> entries, const QList<Volume> &volumes);
    void Clear();

    // The volumes shown as rows (those that stand before some chapter).
    qsizetype GroupCount() const { return m_groups.size(); }
    // The top-level row of the group, or an invalid index for no group.
    QModelIndex GroupIndex(qsizetype group) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Group
    {
        qsizetype start = 0;
        QByteArray title;
        qsizetype first = 0;  // its chapters, [first, end) in m_entries
        qsizetype end = 0;
        qint64 characters = 0;
    };
    // What a valid index stands for: a chapter (entry >= 0) or a group.
    struct Row
    {
        qsizetype entry = -1;
        qsizetype group = -1;
    };
    Row RowAt(const QModelIndex &index) const;
    QVariant ChapterData(qsizetype entry, int column, int role) const;
    QVariant GroupData(const Group &group, int column, int role) const;

    QByteArray m_text;
    QList<core::TocEntry> m_entries;
    QList<Group> m_groups;
    qsizetype m_leading = 0;  // the chapters before the first group: top-level rows
};

} // namespace shell
