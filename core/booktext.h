#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace core {

enum class BookEncoding { Gbk, Utf8, Utf16LittleEndian, Utf16BigEndian, Big5 };

inline bool IsUtf16Encoding(BookEncoding encoding)
{
    return encoding == BookEncoding::Utf16LittleEndian || encoding == BookEncoding::Utf16BigEndian;
}

// The encoding a name chosen by the reader stands for: "GBK", "GB18030" (read as GBK, whose
// bytes it keeps), "UTF-8", "UTF-16LE", "UTF-16BE", "Big5", in any case; none for others.
std::optional<BookEncoding> EncodingNamed(QStringView name);

// The name EncodingNamed takes for the encoding.
QString EncodingName(BookEncoding encoding);

// A book's text in the system's code page, whatever encoding its file is in.
struct BookText
{
    QByteArray text;  // GBK (GB18030 for characters outside GBK), up to the first zero
    BookEncoding encoding = BookEncoding::Gbk;
    bool damaged = false;  // some bytes formed no character of the encoding (U+FFFD stands there)
};

// The bytes of a book's start its encoding is judged by: what a book holds further on never
// changes the judgement, so a book of any size is judged as fast as a small one.
inline constexpr qsizetype EncodingHeadBytes = 1 << 20;

// The encoding of a book judged by its first bytes (head: the first EncodingHeadBytes of the
// file, or all of it when whole): a byte-order mark (UTF-8, UTF-16 LE or BE); UTF-16 without
// a mark when zero bytes stand beside its line ends and nowhere else in pairs; UTF-8 when the
// text up to its first zero byte is not plain ASCII and at most one in twenty of its
// multi-byte sequences is broken (a stray byte, a last character cut short); otherwise GBK,
// which keeps every byte as it is, unless ICU's charset detector judges the text to be Big5
// and it decodes as Big5 without error.
BookEncoding DetectBookEncoding(QByteArrayView head, bool whole);

// Reads the file's bytes as a book: the encoding DetectBookEncoding gives for its first
// EncodingHeadBytes, converted by BookDecoder. For GBK the text shares the file's bytes
// without a copy: they must outlive the result.
// encoding, when given, is used instead of the judged one.
BookText DecodeBookText(QByteArrayView fileBytes, std::optional<BookEncoding> encoding = std::nullopt);

// The start of a book's text in GBK: its first bytes (at most the given number, read through
// BookReader), decoded as their encoding is judged, up to the end of the last line they hold
// whole (all of them when they hold no line end). Empty when the file cannot be read.
QByteArray BookStartText(const QString &path, qsizetype bytes);

// True when the bytes are valid UTF-8 throughout (no overlong forms, surrogates or values
// beyond U+10FFFF).
bool IsStrictUtf8(QByteArrayView bytes);

// Whether a book whose file starts with these bytes (its first block) is GBK as it stands, so
// that its text is its bytes: judged GBK by its first 64 KB (their whole lines), and not
// valid UTF-8 there either (a start of plain ASCII is both; such a book is not taken as GBK
// here, though the split reads it so).
bool StartsAsPlainGbk(QByteArrayView firstBlock);

} // namespace core
