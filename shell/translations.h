#pragma once

#include <QCoreApplication>

namespace shell {

// Installs Qt's own Chinese translations (message box buttons, the file, font and colour
// dialogs) on the application. False when they are not installed; Qt then speaks English.
bool InstallChineseTranslations(QCoreApplication &application);

} // namespace shell
