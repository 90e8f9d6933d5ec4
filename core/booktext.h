#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace core {

enum class BookEncoding { Gbk, Utf8, Utf16LittleEndian, Utf16BigEndian, Big5 };

// A book's text in the system's code page, whatever encoding its file is in.
struct BookText
{
    QByteArray text;  // GBK (GB18030 for characters outside GBK), up to the first zero
    BookEncoding encoding = BookEncoding::Gbk;
};

// Reads the file's bytes as a book: a byte-order mark first (UTF-8, UTF-16 LE or BE), then
// UTF-8 when the whole text is strictly valid UTF-8 and not plain ASCII; otherwise GBK, which
// keeps every byte as it is, unless ICU's charset detector judges the text to be Big5 and it
// decodes as Big5 without error. Text in another encoding is converted. For GBK the text
// shares the file's bytes without a copy: they must outlive the result.
BookText DecodeBookText(QByteArrayView fileBytes);

// True when the bytes are valid UTF-8 throughout (no overlong forms, surrogates or values
// beyond U+10FFFF).
bool IsStrictUtf8(QByteArrayView bytes);

} // namespace core
