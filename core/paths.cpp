#include "paths.h"

#include "fileio.h"
#include "nativepath.h"

#include <cerrno>
#include <sys/stat.h>

namespace core {

using namespace Qt::StringLiterals;

namespace {

// Folder and file names may be 255 bytes long; the index adds "_Data.ini" to the book's name.
constexpr qsizetype MaxCacheNameBytes = 255 - 9;

// The name cut at a character boundary so that its bytes on disk fit MaxCacheNameBytes.
QString FittedName(const QString &name)
{
    if (NativePath(name).size() <= MaxCacheNameBytes)
        return name;
    QString cut;
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const qsizetype length = name[i].isHighSurrogate() && i + 1 < name.size() ? 2 : 1;
        const qsizetype size = NativePath(QStringView(name).sliced(i, length)).size();
        if (bytes + size > MaxCacheNameBytes)
            break;
        bytes += size;
        cut += QStringView(name).sliced(i, length);
        i += length - 1;
    }
    return cut;
}

} // namespace

bool FileExists(const QString &path)
{
    return StatFile(path).kind != FileKind::Missing;
}

QString FileNameOf(const QString &path, bool keepExtension)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i + 1 < path.size(); ++i) {
        if (path[i] == u'/')
            start = i + 1;
    }
    const QString part = path.mid(start);
    if (part.endsWith(u'/'))
        return {};
    if (keepExtension)
        return part;
    return part.chopped(ExtensionOf(part).size());
}

QString ExtensionOf(const QString &path)
{
    const QString name = FileNameOf(path, true);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot);
}

bool EnsureDirectory(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QByteArray native = NativePath(path);
    int failed = 0;
    for (qsizetype slash = native.indexOf('/', 1); ; slash = native.indexOf('/', slash + 1)) {
        const QByteArray part = slash < 0 ? native : native.left(slash);
        if (::mkdir(part.constData(), 0755) != 0 && errno != EEXIST) {
            failed = errno;
            break;
        }
        if (slash < 0)
            break;
    }
    if (StatFile(path).kind == FileKind::Directory)
        return true;
    // The reason is the folder's that could not be made (a read-only disk), not the look after.
    errno = failed != 0 ? failed : ENOTDIR;
    return false;
}

QString WithSeparator(const QString &path)
{
    return path.endsWith(u'/') ? path : path + u'/';
}

QString BookNameOf(const QString &bookPath)
{
    const QString name = FileNameOf(bookPath, false);
    // A file named ".txt" is a name, not an extension alone.
    return name.isEmpty() ? FileNameOf(bookPath, true) : name;
}

namespace {

// The name is one of the data folder's own files, or of one made beside them (the settings
// file's lock, the database's journals).
bool IsDataFolderFile(const QString &name)
{
    const QString marks = QString::fromUtf16(MarksFileName);
    for (const QString &own : {u"Configure.ini"_s, u"Configure.ini.lock"_s, marks, marks + u"-journal"_s,
                               marks + u"-wal"_s, marks + u"-shm"_s}) {
        if (name == own)
            return true;
    }
    return false;
}

// Names whose folder has a "_" in front.
bool IsPrefixedName(const QString &bookName)
{
    return bookName.isEmpty() || bookName == u"."_s || bookName == u".."_s || IsDataFolderFile(bookName);
}

} // namespace

QString BookDirOf(const QString &dataRoot, const QString &bookName)
{
    return WithSeparator(dataRoot) + FittedName(IsPrefixedName(bookName) ? u'_' + bookName : bookName) + u'/';
}

QString BookNameOfFolder(const QString &folderName)
{
    const QString unprefixed = folderName.mid(1);
    return folderName.startsWith(u'_') && IsPrefixedName(unprefixed) ? unprefixed : folderName;
}

QString BookIndexFileOf(const QString &bookDir, const QString &bookName)
{
    return bookDir + FittedName(bookName) + u"_Data.ini"_s;
}

QString SettingsFileOf(const QString &dataRoot)
{
    return WithSeparator(dataRoot) + u"Configure.ini"_s;
}

} // namespace core
