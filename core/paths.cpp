#include "paths.h"

#include <QDir>
#include <QFileInfo>

namespace core {

using namespace Qt::StringLiterals;

bool FileExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo::exists(path);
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
    QDir().mkpath(path);
    return QFileInfo(path).isDir();
}

QString WithSeparator(const QString &path)
{
    return path.endsWith(u'/') ? path : path + u'/';
}

QString BookNameOf(const QString &bookPath)
{
    return FileNameOf(bookPath, false);
}

QString BookDirOf(const QString &dataRoot, const QString &bookName)
{
    const bool dots = bookName == u"."_s || bookName == u".."_s;
    return WithSeparator(dataRoot) + (dots ? u'_' + bookName : bookName) + u'/';
}

QString BookIndexFileOf(const QString &bookDir, const QString &bookName)
{
    return bookDir + bookName + u"_Data.ini"_s;
}

QString SettingsFileOf(const QString &dataRoot)
{
    return WithSeparator(dataRoot) + u"Configure.ini"_s;
}

} // namespace core
