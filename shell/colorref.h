#pragma once

#include <QColor>
#include <QtGlobal>

namespace shell {

// Colours as the settings keep them: red in the low byte, green in the next, blue in the
// third (0x00BBGGRR). Bits above the third byte are not shown.
inline QColor ToQColor(quint32 colour)
{
    return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

inline quint32 ToColorRef(const QColor &colour)
{
    return quint32(colour.red()) | quint32(colour.green()) << 8 | quint32(colour.blue()) << 16;
}

} // namespace shell
