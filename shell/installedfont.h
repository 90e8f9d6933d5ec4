#pragma once

#include <QString>

namespace shell {

// The family text is shown in: the family itself when it is installed, else the installed
// family that covers Chinese which the system prefers (its match for the family among the
// fonts for Simplified Chinese; the first proportional one when it prefers none), so that a
// settings file written on Windows (微软雅黑, 宋体) shows Chinese in a real Chinese font, and
// the font chooser opens on a family it lists. The family itself when no installed font
// covers Chinese.
QString InstalledFamily(const QString &family);

} // namespace shell
