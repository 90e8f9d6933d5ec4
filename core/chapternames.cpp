#include "chapternames.h"

#include "codepage.h"

#include <QHashFunctions>

#include <vector>

#include <utility>

namespace core {

using namespace Qt::StringLiterals;
namespace {

// File systems take names of up to 255 bytes; room is kept for ".txt" and a number.
constexpr qsizetype MaxBaseBytes = 255 - 4 - 24;

// The length of the name's start that fits MaxBaseBytes in UTF-8, cut at a character boundary.
qsizetype FittingLength(QStringView name)
{
    // No character takes more than three bytes in UTF-8 (a surrogate pair takes four for two).
    if (name.size() * 3 <= MaxBaseBytes)
        return name.size();
    qsizetype bytes = 0;
    qsizetype cut = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char32_t c = name[i].unicode();
        const bool pair = name[i].isHighSurrogate() && i + 1 < name.size();
        const int length = pair ? 4 : c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        if (bytes + length > MaxBaseBytes)
            break;
        bytes += length;
        i += pair ? 1 : 0;
        cut = i + 1;
    }
    return cut;
}

// What no file name may hold, replaced character for character: a "/" by a full-width "／"
// (so no name leaves the folder), a zero by U+FFFD.
void MakeNameable(QString &text)
{
    text.replace(u'/', u'\uFF0F');
    text.replace(QChar(0), u'\uFFFD');
}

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

// The names given so far, looked up by their hash in one flat table that holds each name's
// place in the list, not a copy of it: a book of a million chapters made a set of a million
// strings, most of whose cost was its memory.
class GivenNames
{
public:
    GivenNames(const ChapterFiles &names, qsizetype expected)
        : m_names(names)
    {
        qsizetype capacity = 16;
        while (capacity < 2 * expected)
            capacity *= 2;
        m_slots.assign(size_t(capacity), Slot{});
    }

    static quint32 HashOf(QStringView name) { return quint32(qHash(name)); }

    bool Contains(QStringView name) const { return Contains(name, HashOf(name)); }
    bool Contains(QStringView name, quint32 hash) const
    {
        for (size_t i = hash & Mask(); m_slots[i].index >= 0; i = (i + 1) & Mask()) {
            if (m_slots[i].hash == hash && m_names.View(m_slots[i].index) == name)
                return true;
        }
        return false;
    }

    // Brings the place a name of this hash is first looked for into the cache.
    void Prefetch(quint32 hash) const { __builtin_prefetch(&m_slots[hash & Mask()]); }

    // The name at index of the list, which Contains said is not there yet.
    void Add(qsizetype index) { Add(index, HashOf(m_names.View(index))); }
    void Add(qsizetype index, quint32 hash)
    {
        if (2 * (m_count + 1) > qsizetype(m_slots.size()))
            Grow();
        Put(hash, index);
        ++m_count;
    }

private:
    // Half of the hash beside the place: a book has fewer than 2^31 chapters.
    struct Slot
    {
        quint32 hash = 0;
        qint32 index = -1;
    };

    size_t Mask() const { return m_slots.size() - 1; }

    void Put(quint32 hash, qsizetype index)
    {
        size_t i = hash & Mask();
        while (m_slots[i].index >= 0)
            i = (i + 1) & Mask();
        m_slots[i] = {hash, qint32(index)};
    }

    void Grow()
    {
        std::vector<Slot> old(2 * m_slots.size());
        old.swap(m_slots);
        for (const Slot &slot : old) {
            if (slot.index >= 0)
                Put(slot.hash, slot.index);
        }
    }

    const ChapterFiles &m_names;
    std::vector<Slot> m_slots;
    qsizetype m_count = 0;
};

} // namespace

ChapterFiles ChapterFileNames(const QList<QByteArray> &titles)
{
    ChapterFiles names;
    qsizetype titleBytes = 0;
    for (const QByteArray &title : titles)
        titleBytes += title.size();
    // A title's GBK bytes are at least as many as its UTF-16 characters.
    names.Reserve(titles.size(), titleBytes + 4 * titles.size());
    GivenNames used(names, titles.size());
    QString batchNames;
    std::vector<qsizetype> batchEnds;
    std::vector<quint32> hashes;
    qsizetype batchEnd = 0;
    for (qsizetype batchStart = 0; batchStart < titles.size(); batchStart = batchEnd) {
        QString decoded = DecodedTitles(titles, batchStart, &batchEnd);
        // A title that holds a line feed itself (none the split makes) is decoded alone.
        QStringList alone;
        if (decoded.isEmpty()) {
            for (qsizetype k = batchStart; k < batchEnd; ++k)
                alone.append(FromGbk(titles[k]));
            for (QString &title : alone)
                MakeNameable(title);
        }
        MakeNameable(decoded);
        // The batch's names as their titles give them first, one after another, with their
        // hashes: no string of its own for a name.
        batchNames.resize(0);
        batchEnds.clear();
        hashes.clear();
        qsizetype from = 0;
        for (qsizetype k = batchStart; k < batchEnd; ++k) {
            QStringView base;
            if (alone.isEmpty()) {
                const qsizetype end = decoded.indexOf(u'\n', from);
                base = QStringView(decoded).sliced(from, end - from);
                from = end + 1;
            } else {
                base = alone[k - batchStart];
            }
            const qsizetype nameStart = batchNames.size();
            batchNames.append(base.first(FittingLength(base)));
            batchNames.append(u".txt"_s);
            batchEnds.push_back(batchNames.size());
            hashes.push_back(GivenNames::HashOf(QStringView(batchNames).sliced(nameStart)));
        }
        // Then each is looked up in order, the place of one some names further on fetched
        // meanwhile: in the table of a book of many chapters nearly every look-up misses the
        // cache, and so they wait for memory side by side instead of one after another.
        constexpr qsizetype Ahead = 16;
        qsizetype nameStart = 0;
        for (qsizetype k = batchStart; k < batchEnd; ++k) {
            const size_t i = size_t(k - batchStart);
            if (i + Ahead < hashes.size())
                used.Prefetch(hashes[i + Ahead]);
            const QStringView name = QStringView(batchNames).sliced(nameStart, batchEnds[i] - nameStart);
            nameStart = batchEnds[i];
            names.Append(name);
            if (!used.Contains(name, hashes[i])) {
                used.Add(k, hashes[i]);
                continue;
            }
            const QStringView base = name.chopped(4);
            QString numbered = base.toString() + u" ("_s + QString::number(k + 1) + u')';
            while (used.Contains(numbered + u".txt"_s))
                numbered += u'_';
            names.ReplaceLast(numbered + u".txt"_s);
            used.Add(k);
        }
    }
    return names;
}

} // namespace core
