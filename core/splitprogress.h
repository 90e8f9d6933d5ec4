#pragma once

#include <QtGlobal>

#include <functional>

namespace core {

// Called between chapters while a book's cache is written, with the number of chapters
// written so far and their total; the total is 0 while it is not known yet (a book split for
// the first time is written as it is read, its headings found as the files are). Returning
// false stops the split there.
using SplitProgress = std::function<bool(int done, int total)>;

// Called after each block of the book's first reading (where its headings are found), with the
// bytes read so far and the book's size. Returning false stops the split there.
using ReadProgress = std::function<bool(qint64 read, qint64 size)>;

} // namespace core
