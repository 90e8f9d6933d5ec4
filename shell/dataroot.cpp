#include "dataroot.h"

#include "core/paths.h"

#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace shell {

using namespace Qt::StringLiterals;

namespace {

// A program installed by the package manager may find its folder writable (run as root), but
// a data folder inside /usr would belong to no user and be removed with the package.
bool IsSystemFolder(const QString &directory)
{
    const QString folder = core::WithSeparator(directory);
    return folder.startsWith(u"/usr/"_s) || folder.startsWith(u"/bin/"_s) || folder.startsWith(u"/sbin/"_s);
}

} // namespace

QString ChooseDataRoot(const QString &runDirectory, const QString &userDataDirectory)
{
    const QString beside = core::WithSeparator(runDirectory) + u"Txt Data/"_s;
    if (!IsSystemFolder(runDirectory)) {
        if (core::EnsureDirectory(beside) && ::access(QFile::encodeName(beside).constData(), W_OK) == 0)
            return beside;
        if (QFileInfo(core::SettingsFileOf(beside)).isFile())
            return beside;
    }
    const QString own = core::WithSeparator(userDataDirectory);
    core::EnsureDirectory(own);
    return own;
}

} // namespace shell
