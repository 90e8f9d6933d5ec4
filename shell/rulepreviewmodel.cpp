#include "rulepreviewmodel.h"

#include "core/codepage.h"

#include <QFont>
#include <QHash>
#include <QStringList>

namespace shell {

using namespace Qt::StringLiterals;

namespace {

constexpr int ColumnCount = 4;

QString FlagNames(const QStringList &flags)
{
    static const QHash<QString, QString> names = {
        {u"empty"_s, u"空章"_s},      {u"repeated"_s, u"重复标题"_s}, {u"gap"_s, u"跳号"_s},
        {u"duplicate"_s, u"重号"_s}, {u"backwards"_s, u"倒序"_s},    {u"prose"_s, u"像正文"_s},
    };
    QStringList shown;
    for (const QString &flag : flags)
        shown << names.value(flag, flag);
    return shown.join(u'，');
}

} // namespace

void RulePreviewModel::SetRows(QByteArray text, QList<core::TocEntry> entries, const QList<Volume> &volumes)
{
    beginResetModel();
    m_text = std::move(text);
    m_entries = std::move(entries);
    m_groups.clear();
    // A volume opens the first chapter after its line; several before the same chapter leave
    // all but the last empty. The entries are read through a const reference: the list is
    // shared with the caller's, and writing access would copy a million of them.
    const QList<core::TocEntry> &chapters = m_entries;
    qsizetype volume = 0;
    for (qsizetype k = 0; k < chapters.size(); ++k) {
        for (; volume < volumes.size() && volumes[volume].start < chapters[k].start; ++volume) {
            if (!m_groups.isEmpty())
                m_groups.back().end = k;
            m_groups.append({volumes[volume].start, volumes[volume].title, k, k, 0});
        }
        if (!m_groups.isEmpty())
            m_groups.back().characters += chapters[k].characters;
    }
    if (!m_groups.isEmpty())
        m_groups.back().end = m_entries.size();
    m_leading = m_groups.isEmpty() ? m_entries.size() : m_groups.front().first;
    endResetModel();
}

void RulePreviewModel::Clear()
{
    beginResetModel();
    // Given up, not cleared: a cleared list keeps its capacity, and a million entries' worth
    // would stay while the next list is made.
    m_text = {};
    m_entries = {};
    m_groups = {};
    m_leading = 0;
    endResetModel();
}

QModelIndex RulePreviewModel::GroupIndex(qsizetype group) const
{
    if (group < 0 || group >= m_groups.size())
        return {};
    return createIndex(int(m_leading + group), 0, quintptr(0));
}

// A top-level index carries 0; a chapter inside a group carries the group's number plus one,
// which is all parent() needs.
QModelIndex RulePreviewModel::index(int row, int column, const QModelIndex &parent) const
{
    if (!hasIndex(row, column, parent))
        return {};
    return createIndex(row, column, parent.isValid() ? quintptr(parent.row() - m_leading + 1) : quintptr(0));
}

QModelIndex RulePreviewModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == 0)
        return {};
    return GroupIndex(qsizetype(child.internalId()) - 1);
}

int RulePreviewModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(m_leading + m_groups.size());
    const Row row = RowAt(parent);
    if (row.group < 0 || parent.column() != 0)
        return 0;
    const Group &group = m_groups[row.group];
    return int(group.end - group.first);
}

int RulePreviewModel::columnCount(const QModelIndex &) const
{
    return ColumnCount;
}

bool RulePreviewModel::hasChildren(const QModelIndex &parent) const
{
    return rowCount(parent) > 0;
}

Qt::ItemFlags RulePreviewModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Telling the view that a chapter has no children spares it asking, row by row.
    const Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    return RowAt(index).entry >= 0 ? flags | Qt::ItemNeverHasChildren : flags;
}

RulePreviewModel::Row RulePreviewModel::RowAt(const QModelIndex &index) const
{
    if (!index.isValid())
        return {};
    if (index.internalId() != 0)
        return {m_groups[qsizetype(index.internalId()) - 1].first + index.row(), -1};
    if (index.row() < m_leading)
        return {index.row(), -1};
    return {-1, index.row() - m_leading};
}

QVariant RulePreviewModel::data(const QModelIndex &index, int role) const
{
    const Row row = RowAt(index);
    if (row.entry >= 0)
        return ChapterData(row.entry, index.column(), role);
    if (row.group >= 0)
        return GroupData(m_groups[row.group], index.column(), role);
    return {};
}

QVariant RulePreviewModel::ChapterData(qsizetype entry, int column, int role) const
{
    const core::TocEntry &chapter = m_entries[entry];
    if (role == StartRole)
        return qlonglong(chapter.start);
    if (role != Qt::DisplayRole)
        return {};
    switch (column) {
    case 0:
        return QString::number(entry + 1);
    case 1:
        return core::FromGbk(core::TocTitle(m_text, chapter.start));
    case 2:
        return QString::number(chapter.characters);
    default:
        return FlagNames(chapter.flags);
    }
}

QVariant RulePreviewModel::GroupData(const Group &group, int column, int role) const
{
    if (role == StartRole)
        return qlonglong(group.start);
    if (role == Qt::FontRole && column == 1) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    if (role != Qt::DisplayRole)
        return {};
    if (column == 1)
        return core::FromGbk(group.title);
    if (column == 2)
        return QString::number(group.characters);
    return QString();
}

QVariant RulePreviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const QStringList labels{u"序号"_s, u"标题"_s, u"字数"_s, u"标记"_s};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= labels.size())
        return {};
    return labels[section];
}

} // namespace shell
