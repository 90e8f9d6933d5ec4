#include "codepage.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <array>
#include <cstring>

namespace core {

namespace {

constexpr int FirstLead = 0x81;
constexpr int FirstTrail = 0x40;
constexpr int Trails = 0xFE - FirstTrail + 1;

// DecodedPairs: every two-byte character (lead 0x81-0xFE, trail 0x40-0xFE), by (lead - 0x81) *
// Trails + trail - 0x40; 0 where the decoder gives other than one UTF-16 unit of its own.
// EncodedPairs: by UTF-16 unit, lead * 256 + trail of the character of the basic plane the
// encoder gives two bytes for; 0 for any other. Both made at build time by the converter
// itself, each character alone: GB18030 keeps no state from one character to the next, so a
// lookup gives what the converter gives in any text.
#include "gbktables.inc"
static_assert(DecodedPairs.size() == size_t(0xFE - FirstLead + 1) * Trails && EncodedPairs.size() == 0x10000);

// Opening a converter costs far more than converting a short text, and the splitter
// converts one heading line at a time; each thread keeps one of each.
QString Decoded(QByteArrayView bytes)
{
    thread_local QStringDecoder decoder("GB18030");
    decoder.resetState();
    QString text = decoder.decode(bytes);
    // A sequence cut short at the end is held back by the decoder; a line feed, which no
    // sequence continues with, brings it out as U+FFFD, so no byte is dropped in silence.
    QString tail = decoder.decode(QByteArrayView("\n", 1));
    tail.chop(1);
    return tail.isEmpty() ? text : text + tail;
}

QByteArray Encoded(QStringView text)
{
    thread_local QStringEncoder encoder("GB18030", QStringConverter::Flag::Stateless);
    encoder.resetState();
    return encoder.encode(text);
}

bool IsTrail(unsigned char c)
{
    return c >= FirstTrail && c <= 0xFE && c != 0x7F;
}

} // namespace

// ASCII and two-byte characters, nearly all of a book, are looked up; a text with anything
// else (a four-byte sequence, a byte that starts no character, one cut short) goes to the
// decoder whole, whose every call costs as much as decoding a short line.
QString FromGbk(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t *const begin = reinterpret_cast<char16_t *>(text.data());
    char16_t *out = begin;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *const end = p + bytes.size();
    while (p < end) {
        if (*p < 0x80) {
            *out++ = *p++;
            continue;
        }
        const char16_t character = *p >= FirstLead && *p <= 0xFE && end - p >= 2 && IsTrail(p[1])
                                       ? DecodedPairs[size_t((*p - FirstLead) * Trails + p[1] - FirstTrail)]
                                       : char16_t(0);
        if (character == 0)
            return Decoded(bytes);
        *out++ = character;
        p += 2;
    }
    text.truncate(out - begin);
    return text;
}

// As FromGbk: ASCII and two-byte characters are looked up, a text with any other goes to the
// encoder whole.
QByteArray ToGbk(QStringView text)
{
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    char *out = bytes.data();
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit < 0x80) {
            *out++ = char(unit);
            continue;
        }
        const char16_t pair = EncodedPairs[unit];
        if (pair == 0)
            return Encoded(text);
        *out++ = char(pair >> 8);
        *out++ = char(pair & 0xFF);
    }
    bytes.truncate(out - bytes.data());
    return bytes;
}

QByteArray Gbk(const char16_t *literal)
{
    return ToGbk(QStringView(literal));
}

std::vector<qsizetype> Utf16ByteOffsets(QByteArrayView bytes)
{
    std::vector<qsizetype> offsets;
    offsets.reserve(size_t(bytes.size()) + 1);
    const auto *begin = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = begin + bytes.size();
    for (const unsigned char *p = begin; p < end;) {
        const int length = GbkCharLength(p, end);
        offsets.push_back(p - begin);
        if (length == 4 && p[0] >= 0x90)
            offsets.push_back(p - begin);
        p += length;
    }
    offsets.push_back(bytes.size());
    return offsets;
}

qsizetype IndexOfSingleByte(QByteArrayView bytes, char c)
{
    const auto *begin = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = begin + bytes.size();
    for (const auto *p = begin; p < end; p += GbkCharLength(p, end)) {
        if (*p == static_cast<unsigned char>(c))
            return p - begin;
    }
    return -1;
}

bool IsBlankText(QByteArrayView bytes)
{
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == 0xA1 && i + 1 < bytes.size() && static_cast<unsigned char>(bytes[i + 1]) == 0xA1) {
            ++i;
            continue;
        }
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\f' && c != '\v')
            return false;
    }
    return true;
}

QByteArrayView UpToZero(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return bytes;
    const void *zero = std::memchr(bytes.data(), 0, size_t(bytes.size()));
    if (!zero)
        return bytes;
    return bytes.first(static_cast<const char *>(zero) - bytes.data());
}

} // namespace core
