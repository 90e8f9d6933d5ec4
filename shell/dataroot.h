#pragma once

#include <QString>

namespace shell {

// The folder for the cache and the settings file: "Txt Data" in the program's folder when it
// can be created there and written to, otherwise the per-user data folder (for a program
// installed in a system folder). Ends in "/".
QString ChooseDataRoot(const QString &runDirectory, const QString &userDataDirectory);

} // namespace shell
