#include "codepage.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <cstring>

namespace core {

// Opening a converter costs far more than converting a short text, and the splitter
// converts one heading line at a time; each thread keeps one of each.
QString FromGbk(QByteArrayView bytes)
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

QByteArray ToGbk(QStringView text)
{
    thread_local QStringEncoder encoder("GB18030", QStringConverter::Flag::Stateless);
    encoder.resetState();
    return encoder.encode(text);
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
