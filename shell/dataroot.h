#pragma once

#include <QString>

namespace shell {

// The folder for the cache and the settings file: "Txt Data" in the program's folder when it
// can be created there and written to, otherwise the per-user data folder. A program in a
// system folder (/usr/..., /bin, /sbin: installed by a package) always uses the per-user
// folder, even when run as root. Ends in "/".
QString ChooseDataRoot(const QString &runDirectory, const QString &userDataDirectory);

} // namespace shell
