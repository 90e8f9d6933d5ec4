#include "dataroot.h"

#include "core/paths.h"

#include <QFile>

#include <unistd.h>

namespace shell {

using namespace Qt::StringLiterals;

QString ChooseDataRoot(const QString &runDirectory, const QString &userDataDirectory)
{
    const QString beside = core::WithSeparator(runDirectory) + u"Txt Data/"_s;
    if (core::EnsureDirectory(beside) && ::access(QFile::encodeName(beside).constData(), W_OK) == 0)
        return beside;
    const QString own = core::WithSeparator(userDataDirectory);
    core::EnsureDirectory(own);
    return own;
}

} // namespace shell
