#pragma once

#include <QByteArrayList>
#include <QString>

namespace core {

// How a removal of a folder inside the data folder went.
enum class FolderRemoval {
    Removed,     // nothing is left at the name
    Missing,     // nothing stood there
    NotInside,   // the name is not one folder directly inside the root: nothing was touched
    Incomplete   // some entries could not be removed (their error in errno terms is lost)
};

// Removes the folder name directly inside root (a book's cache folder in the data folder) and
// everything in it, without ever leaving it: every step goes from an open handle of the folder
// above, a link is removed as a link and never followed (one standing at the folder's own name
// included), and nothing outside root is touched whatever links the tree holds.
//
// keep names regular files directly in the folder (the reader's own, such as a book's rules)
// that stay: the folder then stays with them, and Removed tells that all else went.
FolderRemoval RemoveFolderInside(const QString &root, const QString &name, const QByteArrayList &keep = {});

// The bytes of the regular files in the folder and below, links not followed; 0 for none.
qint64 FolderBytes(const QString &folder);

} // namespace core
