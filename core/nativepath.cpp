/*
 * Converts paths in runs: stretches of valid UTF-8 go through Qt's conversion, and a byte outside
 * them crosses alone as a low surrogate. PathFromNative makes these escapes, while NativePath and
 * HoldsRawBytes recognise them by the same test, so a change to the escape form must reach all
 * three.
 */
#include "nativepath.h"

#include "codepage.h"

namespace core {
namespace {

using Byte = unsigned char;

constexpr char16_t EscapeBase = 0xDC00;

bool IsEscapedByte(QChar c)
{
    return c.unicode() >= EscapeBase + 0x80 && c.unicode() <= EscapeBase + 0xFF;
}

// The length of the valid UTF-8 sequence at p, or 0 when none starts there.
int Utf8Length(const Byte *p, const Byte *end)
{
    const Byte c = p[0];
    if (c < 0x80)
        return 1;
    int length = 0;
    char32_t lowest = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
        lowest = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        lowest = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        lowest = 0x10000;
    } else {
        return 0;
    }
    if (end - p < length)
        return 0;
    // Keeps the payload bits of the lead byte: for length 3 the mask is 0x0F, so E4 BD A0 starts
    // from 4 and ends as U+4F60.
    char32_t value = c & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (p[i] & 0x3F);
    }
    const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
    // Overlong forms and encoded surrogates count as invalid, because toUtf8 could not give the
    // same bytes back; they are escaped byte by byte instead.
    return value < lowest || value > 0x10FFFF || surrogate ? 0 : length;
}

} // namespace

QByteArray NativePath(QStringView path)
{
    QByteArray bytes;
    bytes.reserve(path.size() * 3);
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < path.size(); ++i) {
        // The low half of a real pair can lie in the escape range: U+1F4DA is D83D DCDA. Without
        // this check it would be torn into the single byte DA.
        const bool pairedLow = i > 0 && path[i - 1].isHighSurrogate();
        if (!IsEscapedByte(path[i]) || pairedLow)
            continue;
        bytes += path.sliced(runStart, i - runStart).toUtf8();
        bytes += char(path[i].unicode() - EscapeBase);
        runStart = i + 1;
    }
    bytes += path.sliced(runStart).toUtf8();
    return bytes;
}

QString PathFromNative(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const Byte *>(bytes.data());
    const Byte *const end = p + bytes.size();
    QString path;
    path.reserve(bytes.size());
    const Byte *runStart = p;
    while (p < end) {
        const int length = Utf8Length(p, end);
        if (length > 0) {
            p += length;
            continue;
        }
        path += QString::fromUtf8(reinterpret_cast<const char *>(runStart), p - runStart);
        path += QChar(char16_t(EscapeBase + *p));
        runStart = ++p;
    }
    path += QString::fromUtf8(reinterpret_cast<const char *>(runStart), end - runStart);
    return path;
}

bool HoldsRawBytes(QStringView path)
{
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (IsEscapedByte(path[i]) && !(i > 0 && path[i - 1].isHighSurrogate()))
            return true;
    }
    return false;
}

QByteArray NameAsGbk(QStringView name)
{
    return HoldsRawBytes(name) ? NativePath(name) : ToGbk(name);
}

} // namespace core
