#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace core {

// The repeated lines found in a book (folded, as RepeatedLines gives them), kept in its cache
// folder as "重复行.lst" under the fingerprint of the split they were found in, so that a book
// opened again needs not read its pages for them. Chapter files all end in ".txt", so the
// name is never a chapter's.

// The lines kept for that fingerprint; nothing when there is no such file, it is not a
// regular file, it was written for another fingerprint or by another version, or the
// fingerprint is empty.
std::optional<QSet<QByteArray>> ReadKeptRepeatedLines(const QString &bookDir, const QByteArray &fingerprint);

// Keeps the lines under the fingerprint (replacing the file at once); false when it could not
// be written or the fingerprint is empty. Lines holding a line break are left out.
bool KeepRepeatedLines(const QString &bookDir, const QByteArray &fingerprint, const QSet<QByteArray> &lines);

// The repeated lines of a split book whose pages are these files in bookDir: those kept for
// the fingerprint, else found in a sample of up to 200 pages spread over the book and kept.
QSet<QByteArray> RepeatedLinesOfBook(const QString &bookDir, const QStringList &pageFiles, const QByteArray &fingerprint);

} // namespace core
