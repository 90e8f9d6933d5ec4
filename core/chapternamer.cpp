#include "chapternamer.h"

#include "codepage.h"

#include <QHashFunctions>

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

} // namespace

ChapterNamer::ChapterNamer(qsizetype expected)
{
    size_t capacity = 16;
    while (qsizetype(capacity) < 2 * expected)
        capacity *= 2;
    m_slots.assign(capacity, Slot{});
}

void ChapterNamer::MakeNameable(QString &text)
{
    // A "/" would lead out of the folder.
    text.replace(u'/', u'\uFF0F');
    text.replace(QChar(0), u'\uFFFD');
}

void ChapterNamer::AppendBaseName(QString &names, QStringView decoded)
{
    names.append(decoded.first(FittingLength(decoded)));
    names.append(u".txt"_s);
}

quint32 ChapterNamer::HashOf(QStringView name)
{
    return quint32(qHash(name));
}

QStringView ChapterNamer::Add(QByteArrayView title)
{
    QString decoded = FromGbk(title.toByteArray());
    MakeNameable(decoded);
    QString base;
    AppendBaseName(base, decoded);
    AddBase(base, HashOf(base));
    return m_names.View(m_names.size() - 1);
}

void ChapterNamer::AddBase(QStringView name, quint32 hash)
{
    const qsizetype k = m_names.size();
    m_names.Append(name);
    if (!Contains(name, hash)) {
        Remember(k, hash);
        return;
    }
    QString numbered = name.chopped(4).toString() + u" ("_s + QString::number(k + 1) + u')';
    while (Contains(numbered + u".txt"_s, HashOf(numbered + u".txt"_s)))
        numbered += u'_';
    m_names.ReplaceLast(numbered + u".txt"_s);
    Remember(k, HashOf(m_names.View(k)));
}

bool ChapterNamer::Contains(QStringView name, quint32 hash) const
{
    for (size_t i = hash & Mask(); m_slots[i].index >= 0; i = (i + 1) & Mask()) {
        if (m_slots[i].hash == hash && m_names.View(m_slots[i].index) == name)
            return true;
    }
    return false;
}

void ChapterNamer::Remember(qsizetype index, quint32 hash)
{
    if (2 * (m_count + 1) > qsizetype(m_slots.size())) {
        std::vector<Slot> old(2 * m_slots.size());
        old.swap(m_slots);
        for (const Slot &slot : old) {
            if (slot.index >= 0)
                Put(slot.hash, slot.index);
        }
    }
    Put(hash, index);
    ++m_count;
}

void ChapterNamer::Put(quint32 hash, qsizetype index)
{
    size_t i = hash & Mask();
    while (m_slots[i].index >= 0)
        i = (i + 1) & Mask();
    m_slots[i] = {hash, qint32(index)};
}

} // namespace core
