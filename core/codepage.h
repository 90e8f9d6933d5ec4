#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>
#include <QStringView>

// The system's texts (book text, titles, INI content) are byte strings in GBK. They are
// converted with the GB18030 codec, which gives GBK's bytes for every GBK character and can
// represent every other character as well, so converting text to bytes loses nothing.
namespace core {

// Bytes to text. Byte sequences that form no character become U+FFFD; the decoder keeps no
// state between calls, so a lone lead byte at the end also becomes U+FFFD.
QString FromGbk(QByteArrayView bytes);

// Text to bytes. Never fails: GB18030 covers all of Unicode.
QByteArray ToGbk(QStringView text);

// Shorthand for the program's own literals, written in UTF-8 in the source.
QByteArray Gbk(const char16_t *literal);

// The length in bytes of the character that starts at p (p < end), walking GB18030 as the
// decoder does: 1 for ASCII and for a byte that starts no valid sequence, 2 for a lead byte
// followed by a trail byte, 4 for a valid four-byte sequence. Never more than end - p.
inline int GbkCharLength(const unsigned char *p, const unsigned char *end)
{
    const unsigned char c = p[0];
    if (c < 0x81 || c == 0xFF || end - p < 2)
        return 1;
    const unsigned char t = p[1];
    if ((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFE))
        return 2;
    if (t >= 0x30 && t <= 0x39 && end - p >= 4 && p[2] >= 0x81 && p[2] <= 0xFE
        && p[3] >= 0x30 && p[3] <= 0x39)
        return 4;
    return 1;
}

// The byte offset of every UTF-16 index of FromGbk(bytes), and of its end: FromGbk gives one
// unit per character as GbkCharLength walks them (a byte that starts no character becomes one
// U+FFFD), two for a four-byte sequence beyond the basic plane (lead byte 0x90 and up). A text
// with such bytes re-encoded would not give the same lengths back (U+FFFD is four bytes in
// GB18030), so offsets of matches found in decoded text are taken from here.
std::vector<qsizetype> Utf16ByteOffsets(QByteArrayView bytes);

// The position of the first single-byte character c, walking characters as GbkCharLength
// does, so the second byte of a double-byte character never counts; -1 when there is none.
qsizetype IndexOfSingleByte(QByteArrayView bytes, char c);

// True when the GBK text holds nothing but blanks, tabs, line ends (CR, LF, FF, VT) and the
// full-width space.
bool IsBlankText(QByteArrayView bytes);

// The byte array up to, not including, its first zero byte (all of it when it holds none).
QByteArrayView UpToZero(QByteArrayView bytes);

} // namespace core
