#pragma once

#include <QString>

// Path rules of the book library. Paths are the platform's own: QString, "/" as separator.
namespace core {

// True when the path names an existing file or directory; false for an empty path.
bool FileExists(const QString &path);

// The file-name part of the path: what follows the last "/" that has further characters
// after it. Empty when that part ends in "/" (the path names a directory). Without
// keepExtension, ExtensionOf(part) is removed from its end ("a.b.txt" gives "a.b").
QString FileNameOf(const QString &path, bool keepExtension);

// The extension of the path's file name: from its last "." to the end, "." included;
// empty when the file name holds no ".".
QString ExtensionOf(const QString &path);

// Creates every missing directory along the path. True when the whole path is a
// directory afterwards; false when it cannot be made (a file stands in the way).
bool EnsureDirectory(const QString &path);

// The path with exactly one "/" at its end added when it has none.
QString WithSeparator(const QString &path);

// The book's name: its file name without extension ("长夜" for "/书/长夜.txt"); a file
// name that is all extension (".txt") is kept whole.
QString BookNameOf(const QString &bookPath);

// The marks database's file in the data folder.
inline constexpr const char16_t *MarksFileName = u"moyexuan.db";

// The book's cache folder inside dataRoot, ending in "/". The names "." and ".." and an
// empty name are prefixed with "_" so that the folder always lies inside dataRoot and holds
// only this book; so are the names of the data folder's own files (the settings file and its
// lock, the marks database and its journals), which a book's folder would otherwise take
// before they are made. A name too long for a file name is cut at a character boundary so that
// the folder's name and the index's fit 255 bytes.
QString BookDirOf(const QString &dataRoot, const QString &bookName);

// The book's name its cache folder (a folder name of BookDirOf, without "/") stands for: the
// folder's name but for the "_" BookDirOf puts in front of some.
QString BookNameOfFolder(const QString &folderName);

// BookDir + BookName + "_Data.ini", the name cut as BookDirOf cuts it.
QString BookIndexFileOf(const QString &bookDir, const QString &bookName);

// dataRoot + "Configure.ini".
QString SettingsFileOf(const QString &dataRoot);

} // namespace core
