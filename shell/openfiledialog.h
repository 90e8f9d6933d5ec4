#pragma once

#include "dialogs.h"

#include <QString>

namespace shell {

// Shows the file chooser and returns the picked file's full path; for several picked files
// their full paths joined with CR LF, in the chooser's order; empty text when the user
// cancelled. filter holds descriptions and patterns separated by "|" ("TXT文档(*.txt)|*.txt").
// An empty folder starts in the current directory. The current directory is set back to what
// it was before the chooser opened, unless keepCurrentDirectory.
QString OpenFileDialog(Dialogs &dialogs, const QString &title, const QString &filter,
                       const QString &folder = {}, bool keepCurrentDirectory = false);

// "desc|pattern|desc|pattern" as the chooser's "desc(pattern);;desc(pattern)"; a description
// that already names its pattern in parentheses stays as it is.
QString ChooserFilter(const QString &filter);

} // namespace shell
