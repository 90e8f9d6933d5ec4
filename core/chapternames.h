#pragma once

#include <QByteArray>
#include <QList>
#include "chapterfiles.h"

namespace core {

// The file name of every chapter in its book's folder, one per title, in order. The same
// mapping serves the writer and the reader of the cache.
//
// An ordinary title gives title + ".txt". A "/" becomes a full-width "／", so no name leaves
// the folder; a name too long for the file system is cut at a character boundary. A
// chapter whose name an earlier chapter already took gets " (k)" added, k being its number
// (and "_" more until the name is free), so no chapter's text replaces another's.
ChapterFiles ChapterFileNames(const QList<QByteArray> &titles);

} // namespace core
