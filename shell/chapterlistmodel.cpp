#include "chapterlistmodel.h"

#include "core/bytesearch.h"
#include "core/codepage.h"

#include <QStringList>

#include <algorithm>
#include <array>

namespace shell {

using namespace Qt::StringLiterals;

namespace {

// For every two-byte GBK code, the code of its case-folded character (itself when it has no
// other case, or when its folded form takes other than two bytes), and whether another
// character folds to it. Made once from the decoder's own mapping, so it folds as the text
// would.
struct TwoByteFolds
{
    std::array<quint16, 0x10000> folded;
    std::array<bool, 0x10000> isTarget;
};

const TwoByteFolds &Folds()
{
    static const TwoByteFolds folds = [] {
        TwoByteFolds table{};
        for (int code = 0; code < 0x10000; ++code)
            table.folded[size_t(code)] = quint16(code);
        QByteArray all;
        QList<quint16> codes;
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                if (trail == 0x7F)
                    continue;
                // Each followed by a line feed, so each decodes by itself.
                all += char(lead);
                all += char(trail);
                all += '\n';
                codes.append(quint16(lead << 8 | trail));
            }
        }
        const QStringList characters = core::FromGbk(all).split(u'\n');
        for (qsizetype i = 0; i < codes.size() && i < characters.size(); ++i) {
            const QString &character = characters[i];
            const QString folded = character.toCaseFolded();
            if (folded == character)
                continue;
            const QByteArray bytes = core::ToGbk(folded);
            if (bytes.size() != 2)
                continue;
            const quint16 target = quint16(quint8(bytes[0]) << 8 | quint8(bytes[1]));
            table.folded[codes[i]] = target;
            table.isTarget[target] = true;
        }
        return table;
    }();
    return folds;
}

// True when no character of the GBK text has another case: the text then matches the
// titles as they are, and they need no folding.
bool Caseless(QByteArrayView text)
{
    const TwoByteFolds &folds = Folds();
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *end = p + text.size();
    while (p < end) {
        const int length = core::GbkCharLength(p, end);
        if (length == 1 && ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z')))
            return false;
        if (length == 2) {
            const size_t code = size_t(p[0] << 8 | p[1]);
            if (folds.folded[code] != code || folds.isTarget[code])
                return false;
        }
        p += length;
    }
    return true;
}

// Writes the GBK text with every letter in its folded case to out, the same length,
// character for character; returns the end of what it wrote.
unsigned char *FoldGbkInto(QByteArrayView text, unsigned char *out)
{
    const auto &folds = Folds().folded;
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *end = p + text.size();
    while (p < end) {
        const int length = core::GbkCharLength(p, end);
        if (length == 2) {
            const quint16 code = folds[size_t(p[0] << 8 | p[1])];
            *out++ = quint8(code >> 8);
            *out++ = quint8(code);
        } else if (length == 1 && *p >= 'A' && *p <= 'Z') {
            *out++ = quint8(*p + ('a' - 'A'));
        } else {
            out = std::copy(p, p + length, out);
        }
        p += length;
    }
    return out;
}

QByteArray FoldedGbk(QByteArrayView text)
{
    QByteArray folded(text.size(), Qt::Uninitialized);
    FoldGbkInto(text, reinterpret_cast<unsigned char *>(folded.data()));
    return folded;
}

// Whether a match at the byte at stands where a character of the text starts; walk is where
// the walk through the text's characters stands, and moves on to at.
bool StartsCharacter(QByteArrayView text, qsizetype &walk, qsizetype at)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *end = p + text.size();
    while (walk < at)
        walk += core::GbkCharLength(p + walk, end);
    return walk == at;
}

// Whether the folded title holds the folded needle where a character starts.
bool TitleHolds(QByteArrayView title, const QByteArray &needle)
{
    qsizetype walk = 0;
    for (const char *from = title.data(), *end = title.data() + title.size();;) {
        const char *hit = core::FindBytes(from, end, needle);
        if (!hit || end - hit < needle.size())
            return false;
        if (StartsCharacter(title, walk, hit - title.data()))
            return true;
        from = hit + 1;
    }
}

} // namespace

void ChapterListModel::Clear()
{
    SetRows({});
}

void ChapterListModel::SetRows(const reader::ChapterRows &rows)
{
    beginResetModel();
    m_rows = rows;
    m_filter.clear();
    m_shown.clear();
    DropJoinedTitles();
    m_volumes.clear();
    m_grouped.clear();
    m_viewOfRow.clear();
    endResetModel();
}

void ChapterListModel::SetTitles(const reader::ChapterRows &rows)
{
    if (rows.Count() != m_rows.Count()) {
        SetRows(rows);
        return;
    }
    m_rows = rows;
    DropJoinedTitles();
    if (Filtered()) {
        // The rows shown are those whose new title holds the text.
        beginResetModel();
        m_shown = ShownByFilter();
        endResetModel();
    } else if (rowCount() > 0) {
        Q_EMIT dataChanged(index(0, 1), index(rowCount() - 1, 1));
    }
}

QList<int> ChapterListModel::ShownByFilter() const
{
    JoinTitles();
    if (!m_caseless && m_foldedTitles.isEmpty())
        m_foldedTitles = FoldedGbk(m_joinedTitles);
    return RowsHolding(m_caseless ? m_joinedTitles : m_foldedTitles, m_needle);
}

void ChapterListModel::DropJoinedTitles()
{
    m_joinedTitles.clear();
    m_foldedTitles.clear();
    m_titleStarts.clear();
}

void ChapterListModel::SetVolumes(const QList<std::pair<int, QByteArray>> &volumes)
{
    beginResetModel();
    m_volumes.clear();
    for (const auto &[row, title] : volumes) {
        if (row >= 0 && row < m_rows.Count() && (m_volumes.isEmpty() || m_volumes.back().row <= row))
            m_volumes.append({row, title, false});
    }
    GroupRows();
    endResetModel();
}

void ChapterListModel::GroupRows()
{
    m_grouped.clear();
    m_viewOfRow.fill(-1, m_rows.Count());
    if (m_volumes.isEmpty())
        return;
    qsizetype volume = 0;
    bool hidden = false;
    for (int row = 0; row < m_rows.Count(); ++row) {
        for (; volume < m_volumes.size() && m_volumes[volume].row == row; ++volume) {
            m_grouped.append(int(-1 - volume));
            hidden = m_volumes[volume].collapsed;
        }
        if (hidden)
            continue;
        m_viewOfRow[row] = int(m_grouped.size());
        m_grouped.append(row);
    }
}

bool ChapterListModel::IsVolumeRow(int viewRow) const
{
    return Grouped() && viewRow >= 0 && viewRow < m_grouped.size() && m_grouped[viewRow] < 0;
}

bool ChapterListModel::ToggleVolume(int viewRow)
{
    if (!IsVolumeRow(viewRow))
        return false;
    beginResetModel();
    Volume &volume = m_volumes[-1 - m_grouped[viewRow]];
    volume.collapsed = !volume.collapsed;
    GroupRows();
    endResetModel();
    return true;
}

QByteArray ChapterListModel::Cell(int row, int column) const
{
    return m_rows.Cell(row, column);
}

void ChapterListModel::SetFilter(const QString &text)
{
    if (text == m_filter)
        return;
    beginResetModel();
    m_filter = text;
    const QByteArray needle = core::ToGbk(text);
    // Digits and Chinese, what a reader mostly types here, match the titles as they stand.
    m_caseless = Caseless(needle);
    m_needle = m_caseless ? needle : FoldedGbk(needle);
    m_shown.clear();
    if (Filtered())
        m_shown = ShownByFilter();
    GroupRows();
    endResetModel();
}

int ChapterListModel::ViewRowOf(int row) const
{
    if (row < 0 || row >= m_rows.Count())
        return -1;
    if (Grouped())
        return m_viewOfRow.value(row, -1);
    if (!Filtered())
        return row;
    const auto at = std::lower_bound(m_shown.cbegin(), m_shown.cend(), row);
    return at != m_shown.cend() && *at == row ? int(at - m_shown.cbegin()) : -1;
}

int ChapterListModel::RowOfViewRow(int viewRow) const
{
    if (viewRow < 0 || viewRow >= rowCount())
        return -1;
    if (Grouped()) {
        const int entry = m_grouped[viewRow];
        return entry >= 0 ? entry : m_volumes[-1 - entry].row;
    }
    return Filtered() ? m_shown[viewRow] : viewRow;
}

bool ChapterListModel::Matches(int row) const
{
    const QByteArray &title = m_rows.Title(row);
    return TitleHolds(m_caseless ? title : FoldedGbk(title), m_needle);
}

void ChapterListModel::JoinTitles() const
{
    if (!m_titleStarts.isEmpty())
        return;
    const int rows = m_rows.Count();
    qsizetype bytes = 0;
    for (int row = 0; row < rows; ++row)
        bytes += m_rows.Title(row).size() + 1;
    m_joinedTitles.clear();
    m_joinedTitles.reserve(bytes);
    m_titleStarts.reserve(rows + 1);
    for (int row = 0; row < rows; ++row) {
        m_titleStarts.append(m_joinedTitles.size());
        m_joinedTitles += m_rows.Title(row);
        m_joinedTitles += '\n';
    }
    m_titleStarts.append(m_joinedTitles.size());
    // Folded as a whole later: a line feed is never part of a character, so each title
    // folds as it would alone.
}

QList<int> ChapterListModel::RowsHolding(const QByteArray &joined, const QByteArray &needle) const
{
    QList<int> rows;
    const QByteArrayView titles(joined);
    const char *const begin = titles.data();
    const char *const end = begin + titles.size();
    int row = 0;
    qsizetype walk = 0;  // where the walk through the characters of the row's title stands
    for (const char *from = begin;;) {
        const char *hit = core::FindBytes(from, end, needle);
        if (!hit || end - hit < needle.size())
            break;
        const qsizetype at = hit - begin;
        while (row + 1 < m_titleStarts.size() && m_titleStarts[row + 1] <= at) {
            ++row;
            walk = m_titleStarts[row];
        }
        // Inside one title (short of its line feed) and where a character starts.
        if (at + needle.size() < m_titleStarts[row + 1] && StartsCharacter(titles, walk, at)) {
            rows.append(row);
            from = begin + m_titleStarts[row + 1];
        } else {
            from = hit + 1;
        }
    }
    return rows;
}

int ChapterListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    if (Grouped())
        return int(m_grouped.size());
    return Filtered() ? int(m_shown.size()) : m_rows.Count();
}

int ChapterListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant ChapterListModel::data(const QModelIndex &index, int role) const
{
    if (IsVolumeRow(index.row())) {
        const Volume &volume = m_volumes[-1 - m_grouped[index.row()]];
        if (role == Qt::DisplayRole)
            return index.column() == 0 ? QVariant(volume.collapsed ? u"▸"_s : u"▾"_s) : QVariant(core::FromGbk(volume.title));
        if (role == Qt::ToolTipRole)
            return u"单击 ▾ 收起或展开，双击转到本卷第一章"_s;
        return {};
    }
    const int row = index.isValid() ? RowOfViewRow(index.row()) : -1;
    if (role != Qt::DisplayRole || row < 0)
        return {};
    return core::FromGbk(m_rows.Cell(row, index.column()));
}

QVariant ChapterListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return {};
    return section == 0 ? u"ID"_s : u"章"_s;
}

} // namespace shell
