#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace core {

// A place in a book's text held by what stands there, so it can be found again after the book
// was edited, saved in another encoding or split by another rule. All of it is GBK bytes of the
// whole book's text (the front matter and every chapter, in order), as the cache holds it.
struct TextAnchor
{
    qint64 offset = 0;    // where the marked text started when the anchor was made
    QByteArray text;      // the marked bytes (a line's start for a bookmark)
    QByteArray before;    // up to ContextBytes bytes before it, cut at a character start
    QByteArray after;     // up to ContextBytes bytes after it
};

inline constexpr qsizetype ContextBytes = 24;

// The anchor for length bytes at offset of the book's text. The range is brought inside the
// text and widened to whole characters (a cut through a double-byte character would match
// nowhere once the book is read in another way).
TextAnchor MakeAnchor(QByteArrayView bookText, qint64 offset, qint64 length);

// Where the anchor's text stands now, or nothing when it is gone (the mark is lost; it is never
// moved to a guess). First the old place itself, then the text with its context (the nearest
// place to the old offset when it stands more than once), then the text with either side of its
// context, then, for a text long enough to name a place (8 bytes or more), the text alone,
// nearest the old offset.
std::optional<qint64> FindAnchor(QByteArrayView bookText, const TextAnchor &anchor);

} // namespace core
