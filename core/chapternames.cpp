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

QString BaseName(QString name)
{
    name.replace(u'/', u'\uFF0F');
    name.replace(QChar(0), u'\uFFFD');
    // No character takes more than three bytes in UTF-8 (a surrogate pair takes four for two).
    if (name.size() * 3 <= MaxBaseBytes || name.toUtf8().size() <= MaxBaseBytes)
        return name;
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
    return name.left(cut);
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
    GivenNames(const QStringList &names, qsizetype expected)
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
            if (m_slots[i].hash == hash && m_names[m_slots[i].index] == name)
                return true;
        }
        return false;
    }

    // Brings the place a name of this hash is first looked for into the cache.
    void Prefetch(quint32 hash) const { __builtin_prefetch(&m_slots[hash & Mask()]); }

    // The name at index of the list, which Contains said is not there yet.
    void Add(qsizetype index) { Add(index, HashOf(m_names[index])); }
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

    const QStringList &m_names;
    std::vector<Slot> m_slots;
    qsizetype m_count = 0;
};

} // namespace

QStringList ChapterFileNames(const QList<QByteArray> &titles)
{
    QStringList names;
    names.reserve(titles.size());
    GivenNames used(names, titles.size());
    std::vector<quint32> hashes;
    qsizetype batchEnd = 0;
    for (qsizetype batchStart = 0; batchStart < titles.size(); batchStart = batchEnd) {
        const QString decoded = DecodedTitles(titles, batchStart, &batchEnd);
        // The batch's names as their titles give them first, with their hashes.
        hashes.clear();
        qsizetype from = 0;
        for (qsizetype k = batchStart; k < batchEnd; ++k) {
            QString base;
            if (decoded.isEmpty()) {
                base = FromGbk(titles[k]);
            } else {
                const qsizetype end = decoded.indexOf(u'\n', from);
                // Room for ".txt" from the start: one allocation per name.
                base.reserve(end - from + 4);
                base.append(QStringView(decoded).sliced(from, end - from));
                from = end + 1;
            }
            QString name = BaseName(std::move(base));
            name += u".txt"_s;
            hashes.push_back(GivenNames::HashOf(name));
            names.append(std::move(name));
        }
        // Then each is looked up in order, the place of one some names further on fetched
        // meanwhile: in the table of a book of many chapters nearly every look-up misses the
        // cache, and so they wait for memory side by side instead of one after another.
        constexpr qsizetype Ahead = 16;
        for (qsizetype k = batchStart; k < batchEnd; ++k) {
            const qsizetype i = k - batchStart;
            if (i + Ahead < qsizetype(hashes.size()))
                used.Prefetch(hashes[size_t(i + Ahead)]);
            if (!used.Contains(names[k], hashes[size_t(i)])) {
                used.Add(k, hashes[size_t(i)]);
                continue;
            }
            const QString base = names[k].chopped(4);
            QString numbered = base + u" ("_s + QString::number(k + 1) + u')';
            while (used.Contains(numbered + u".txt"_s))
                numbered += u'_';
            names[k] = numbered + u".txt"_s;
            used.Add(k);
        }
    }
    return names;
}

} // namespace core
