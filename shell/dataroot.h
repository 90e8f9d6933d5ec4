#pragma once

#include <QString>

namespace shell {

// The folder for the cache and the settings file: "Txt Data" in the program's folder when it
// can be created there and written to, otherwise the per-user data folder. A program in a
// system folder (/usr/..., /bin, /sbin: installed by a package) always uses the per-user
// folder, even when run as root. A "Txt Data" there that holds a settings file but can no
// longer be written (a folder made read-only) is still used: its record and marks are read,
// and each save that fails says so, rather than the reader starting empty elsewhere without a
// word. Ends in "/".
QString ChooseDataRoot(const QString &runDirectory, const QString &userDataDirectory);

} // namespace shell
