#pragma once

#include "core/bookfile.h"

#include <QByteArray>
#include <QString>

namespace reader {

// What the reader is told, in GBK, when a path cannot be opened as a book: the problem, the
// path as it was given and what to do. Empty for BookFileProblem::None.
QByteArray BookProblemMessage(core::BookFileProblem problem, const QString &path);

} // namespace reader
