#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace core {

// A byte buffer that holds one text, addressed by 1-based byte positions.
//
// A start position above 0 names that byte, 0 names byte 1, and a negative start counts
// back from the end (-1 is the last byte). A start that then lies before byte 1 or after
// the last byte is invalid.
class TextBuffer
{
public:
    // The content becomes the bytes up to the text's first zero byte. The bytes are shared,
    // not copied: a text made with QByteArray::fromRawData must outlive the buffer's use.
    void SetText(const QByteArray &text);

    // The first position at or after start at which every byte of the needle agrees, byte
    // for byte; -1 when the buffer or the needle is empty, the start is invalid, or there
    // is no such place.
    qsizetype Find(QByteArrayView needle, qsizetype start) const;

    // A copy of min(length, bytes from start to the end) bytes from start; empty when the
    // buffer is empty, the start is invalid or the length is below 1.
    QByteArray Extract(qsizetype start, qsizetype length) const;

    // Extract without the copy, valid while the content stays.
    QByteArrayView View(qsizetype start, qsizetype length) const;

    void Clear();

    qsizetype Size() const { return m_size; }

private:
    // The 0-based index of a start position, or -1 when it is invalid.
    qsizetype IndexOf(qsizetype start) const;

    QByteArray m_bytes;
    qsizetype m_size = 0;
};

} // namespace core
