#include "chapternames.h"

#include "chapternamer.h"
#include "codepage.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace core {

using namespace Qt::StringLiterals;
namespace {

// The titles from first on, as text, one after another, each followed by a line feed (no
// title holds one), as many as make about BatchBytes: one decoding of many titles costs a
// fraction of one per title (the decoder's set-up outweighs a short title), and a line feed
// ends any sequence the decoder holds, so each title decodes as it would alone; a batch at a
// time keeps the text of a book of many chapters from standing in memory whole. Sets *end
// past the last title taken; empty when a title holds a line feed itself.
QString DecodedTitles(const QList<QByteArray> &titles, qsizetype first, qsizetype *end)
{
    constexpr qsizetype BatchBytes = 64 * 1024;
    qsizetype bytes = 0;
    qsizetype last = first;
    while (last < titles.size() && bytes < BatchBytes)
        bytes += titles[last++].size() + 1;
    *end = last;
    QByteArray joined;
    joined.reserve(bytes);
    for (qsizetype k = first; k < last; ++k) {
        joined += titles[k];
        joined += '\n';
    }
    QString decoded = FromGbk(joined);
    return decoded.count(u'\n') == last - first ? decoded : QString();
}

} // namespace

ChapterFiles ChapterFileNames(const QList<QByteArray> &titles)
{
    ChapterFiles names;
    ChapterNamer namer(titles.size());
    // A GBK character of two bytes is one UTF-16 character: a text of n bytes, h of them over
    // 0x7F, decodes to no more than n - h / 2 of them (but for a byte that is no character at
    // all, which the names grow past). Reserved at the bytes' count, the names of a book of
    // tens of thousands of Chinese titles took twice the memory they fill.
    qsizetype characters = 0;
    for (const QByteArray &title : titles) {
        const auto high = std::count_if(title.cbegin(), title.cend(), [](char c) { return uchar(c) > 0x7F; });
        characters += title.size() - qsizetype(high) / 2;
    }
    names.Reserve(titles.size(), characters + 4 * titles.size());
    QString batchNames;
    std::vector<qsizetype> batchEnds;
    std::vector<quint64> hashes;
    QString numbered;
    qsizetype batchEnd = 0;
    for (qsizetype batchStart = 0; batchStart < titles.size(); batchStart = batchEnd) {
        QString decoded = DecodedTitles(titles, batchStart, &batchEnd);
        // A title that holds a line feed itself (none the split makes) is named alone.
        if (decoded.isEmpty()) {
            for (qsizetype k = batchStart; k < batchEnd; ++k)
                names.Append(namer.Add(titles[k]));
            continue;
        }
        ChapterNamer::MakeNameable(decoded);
        // The batch's names as their titles give them first, one after another, with their
        // hashes: no string of its own for a name.
        batchNames.resize(0);
        batchEnds.clear();
        hashes.clear();
        qsizetype from = 0;
        for (qsizetype k = batchStart; k < batchEnd; ++k) {
            const qsizetype end = decoded.indexOf(u'\n', from);
            const qsizetype nameStart = batchNames.size();
            ChapterNamer::AppendBaseName(batchNames, QStringView(decoded).sliced(from, end - from));
            from = end + 1;
            batchEnds.push_back(batchNames.size());
            hashes.push_back(ChapterNamer::HashOf(QStringView(batchNames).sliced(nameStart)));
        }
        // Then each is looked up in order, the place of one some names further on fetched
        // meanwhile: they wait for memory side by side instead of one after another.
        constexpr size_t Ahead = 16;
        qsizetype nameStart = 0;
        for (size_t i = 0; i < hashes.size(); ++i) {
            if (i + Ahead < hashes.size())
                namer.Prefetch(hashes[i + Ahead]);
            const QStringView name = QStringView(batchNames).sliced(nameStart, batchEnds[i] - nameStart);
            nameStart = batchEnds[i];
            if (namer.Give(name, hashes[i], &numbered))
                names.Append(name);
            else
                names.Append(numbered);
        }
    }
    return names;
}

} // namespace core
