#pragma once

#include <QByteArrayView>
#include <QtGlobal>

namespace core {

// The first place in [from, end) where the needle stands, or nullptr; an empty needle stands
// at from. Fast on Chinese text, where the needle's first byte (a common lead byte) stands
// almost everywhere.
const char *FindBytes(const char *from, const char *end, QByteArrayView needle);

// The number of bytes of 0x80 and above.
qsizetype CountHighBytes(QByteArrayView bytes);

} // namespace core
