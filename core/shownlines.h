#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace core {

// A page's GBK bytes as the text view holds them: one line of the view for each line of the
// bytes (LF, CR LF and a lone CR end a line alike), and a line longer than maxLine characters
// broken every maxLine characters, since the view lays a line out whole and a line of
// megabytes (a book with CR-only line ends, or none) would take minutes. Maps byte offsets to
// places (line, character) in the view's text and back; the one mapping between the page's
// bytes and what the view holds.
class ShownLines
{
public:
    static constexpr int MaxLine = 4096;

    explicit ShownLines(const QByteArray &bytes = {}, int maxLine = MaxLine);

    // The view's text: its lines, each ended by '\n' but the last.
    QString Text() const;
    int LineCount() const { return int(m_starts.size()); }
    qsizetype ByteCount() const { return m_bytes.size(); }

    struct Place
    {
        int line = 0;
        qsizetype character = 0;  // UTF-16 units from the line's start
    };
    // The place of the byte offset: its line, and the characters before it in that line (at
    // most the line's length). An offset past the end is the end.
    Place PlaceOf(qsizetype offset) const;
    // The byte offset of the place; a character past the line's end is its end. Nothing for a
    // line the text does not have.
    std::optional<qsizetype> OffsetOf(int line, qsizetype character) const;

private:
    // The bytes of the line without its line end.
    QByteArrayView LineBytes(int line) const;

    QByteArray m_bytes;
    QList<qsizetype> m_starts;  // where each line starts in the bytes
};

} // namespace core
