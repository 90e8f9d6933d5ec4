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

    bool Contains(QStringView name) const
    {
        const quint32 hash = quint32(qHash(name));
        for (size_t i = hash & Mask(); m_slots[i].index >= 0; i = (i + 1) & Mask()) {
            if (m_slots[i].hash == hash && m_names[m_slots[i].index] == name)
                return true;
        }
        return false;
    }

    // The name at index of the list, which Contains said is not there yet.
    void Add(qsizetype index)
    {
        if (2 * (m_count + 1) > qsizetype(m_slots.size()))
            Grow();
        Put(quint32(qHash(QStringView(m_names[index]))), index);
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
    QString decoded;
    qsizetype batchEnd = 0;
    qsizetype from = 0;
    for (qsizetype k = 0; k < titles.size(); ++k) {
        if (k == batchEnd) {
            decoded = DecodedTitles(titles, k, &batchEnd);
            from = 0;
        }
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
        if (used.Contains(name)) {
            const QString base = name.chopped(4);
            QString numbered = base + u" ("_s + QString::number(k + 1) + u')';
            while (used.Contains(numbered + u".txt"_s))
                numbered += u'_';
            name = numbered + u".txt"_s;
        }
        names.append(std::move(name));
        used.Add(names.size() - 1);
    }
    return names;
}

} // namespace core
