#include "chapternamer.h"

#include "codepage.h"

#include <xxhash.h>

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

// The title as text, decoded as ChapterFileNames decodes titles many at a time: followed by a
// line feed, which ends what the decoder holds. Alone, a title that ends in the first half of a
// four-byte character ("\xB5" "9") decoded both bytes as one U+FFFD, where before a line feed
// they are U+FFFD and "9": a name the split wrote and the one its index gives had differed.
QString DecodedTitle(QByteArrayView title)
{
    if (title.contains('\n'))
        return FromGbk(title.toByteArray());
    QByteArray line;
    line.reserve(title.size() + 1);
    line.append(title);
    line.append('\n');
    QString decoded = FromGbk(line);
    if (!decoded.endsWith(u'\n'))
        return FromGbk(title.toByteArray());
    decoded.chop(1);
    return decoded;
}

} // namespace

ChapterNamer::ChapterNamer(qsizetype expected)
{
    size_t capacity = 16;
    while (qsizetype(capacity) < 2 * expected)
        capacity *= 2;
    m_slots.assign(capacity, 0);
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

quint64 ChapterNamer::HashOf(QStringView name)
{
    const quint64 hash = XXH3_64bits(name.data(), size_t(name.size()) * sizeof(QChar));
    return hash == 0 ? 1 : hash;
}

QString ChapterNamer::Add(QByteArrayView title)
{
    QString decoded = DecodedTitle(title);
    MakeNameable(decoded);
    QString name;
    AppendBaseName(name, decoded);
    QString numbered;
    return Give(name, HashOf(name), &numbered) ? name : numbered;
}

bool ChapterNamer::Give(QStringView name, quint64 hash, QString *numbered)
{
    const qsizetype k = m_count;
    if (!Contains(hash)) {
        Remember(hash);
        return true;
    }
    *numbered = name.chopped(4).toString() + u" ("_s + QString::number(k + 1) + u')';
    while (Contains(HashOf(*numbered + u".txt"_s)))
        *numbered += u'_';
    *numbered += u".txt"_s;
    Remember(HashOf(*numbered));
    return false;
}

bool ChapterNamer::Contains(quint64 hash) const
{
    for (size_t i = hash & Mask(); m_slots[i] != 0; i = (i + 1) & Mask()) {
        if (m_slots[i] == hash)
            return true;
    }
    return false;
}

void ChapterNamer::Remember(quint64 hash)
{
    if (2 * (m_count + 1) > qsizetype(m_slots.size())) {
        std::vector<quint64> old(2 * m_slots.size(), 0);
        old.swap(m_slots);
        for (const quint64 slot : old) {
            if (slot != 0)
                Put(slot);
        }
    }
    Put(hash);
    ++m_count;
}

void ChapterNamer::Put(quint64 hash)
{
    size_t i = hash & Mask();
    while (m_slots[i] != 0)
        i = (i + 1) & Mask();
    m_slots[i] = hash;
}

} // namespace core
