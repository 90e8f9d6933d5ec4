#include "searchhitsmodel.h"

#include "core/booksearch.h"
#include "core/codepage.h"
#include "reader/readerstate.h"

#include <algorithm>

namespace shell {

using namespace Qt::StringLiterals;

namespace {

// A chapter's row has no parent; a hit's row carries its chapter's row, plus one, as its id.
constexpr quintptr ChapterRowId = 0;

QString OneLine(const QByteArray &gbk)
{
    QString text = core::FromGbk(gbk);
    text.replace(u'\r', u' ').replace(u'\t', u' ');
    // A hit across a joined line break is one run of text on the page.
    text.remove(u'\n');
    return text;
}

} // namespace

SearchHitsModel::SearchHitsModel(const reader::ReaderState &state, QObject *parent)
    : QAbstractItemModel(parent), m_state(state)
{
}

void SearchHitsModel::Clear()
{
    beginResetModel();
    m_chapters.clear();
    m_listed = 0;
    endResetModel();
}

void SearchHitsModel::Append()
{
    const QList<reader::FoundHit> &hits = m_state.Hits();
    if (hits.size() < m_listed)
        Clear();
    while (m_listed < hits.size()) {
        const int page = hits[m_listed].page;
        int end = m_listed;
        while (end < hits.size() && hits[end].page == page)
            ++end;
        if (!m_chapters.isEmpty() && m_chapters.back().page == page) {
            // More hits of the chapter listed last (its hits came in two takes).
            const int row = int(m_chapters.size()) - 1;
            const QModelIndex chapter = index(row, 0);
            Chapter &last = m_chapters.back();
            beginInsertRows(chapter, last.hits, last.hits + end - m_listed - 1);
            last.hits += end - m_listed;
            endInsertRows();
            Q_EMIT dataChanged(chapter, chapter);
        } else {
            const int row = int(m_chapters.size());
            beginInsertRows({}, row, row);
            m_chapters.append({page, m_listed, end - m_listed});
            endInsertRows();
        }
        m_listed = end;
    }
}

int SearchHitsModel::HitAt(const QModelIndex &index) const
{
    if (!index.isValid() || index.internalId() == ChapterRowId)
        return -1;
    const Chapter &chapter = m_chapters[int(index.internalId() - 1)];
    const int k = chapter.firstHit + index.row();
    return k < m_state.Hits().size() ? k : -1;
}

QModelIndex SearchHitsModel::IndexOfHit(int k) const
{
    if (k < 0 || k >= m_listed)
        return {};
    const auto after = std::upper_bound(m_chapters.cbegin(), m_chapters.cend(), k,
                                        [](int hit, const Chapter &chapter) { return hit < chapter.firstHit; });
    const int row = int(after - m_chapters.cbegin()) - 1;
    if (row < 0)
        return {};
    return createIndex(k - m_chapters[row].firstHit, 0, quintptr(row + 1));
}

QModelIndex SearchHitsModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid())
        return row < m_chapters.size() ? createIndex(row, 0, ChapterRowId) : QModelIndex();
    if (parent.internalId() != ChapterRowId || parent.row() >= m_chapters.size() || row >= m_chapters[parent.row()].hits)
        return {};
    return createIndex(row, 0, quintptr(parent.row() + 1));
}

QModelIndex SearchHitsModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == ChapterRowId)
        return {};
    return createIndex(int(child.internalId() - 1), 0, ChapterRowId);
}

int SearchHitsModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(m_chapters.size());
    if (parent.internalId() != ChapterRowId || parent.row() >= m_chapters.size())
        return 0;
    return m_chapters[parent.row()].hits;
}

int SearchHitsModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant SearchHitsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    if (index.internalId() == ChapterRowId) {
        const Chapter &chapter = m_chapters[index.row()];
        return OneLine(m_state.InShownScript(m_state.PageTitle(chapter.page))) + u"（"_s
               + QString::number(chapter.hits) + u"）"_s;
    }
    return HitText(HitAt(index));
}

QString SearchHitsModel::HitText(int k) const
{
    // The state lets its hits go when another book opens; the rows listed stay until the next
    // search or Clear, and say nothing meanwhile.
    if (k < 0 || k >= m_state.Hits().size())
        return {};
    const core::HitContext context = m_state.HitContextOf(k);
    const QString before = OneLine(m_state.InShownScript(context.before));
    return before.right(CharactersBefore) + u"【"_s + OneLine(m_state.InShownScript(context.hit)) + u"】"_s
           + OneLine(m_state.InShownScript(context.after));
}

} // namespace shell
