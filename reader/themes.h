#pragma once

#include <QList>
#include <QtGlobal>

namespace reader {

// A reading theme: text and background colours (0x00BBGGRR, as the settings keep them).
struct Theme
{
    const char16_t *name;
    quint32 textColor;
    quint32 backgroundColor;
};

// The themes offered, one click each: 日间 (dark on white), 护眼 (brown on sepia), 夜间 (light
// on dark) and 原始, the colours of a new settings file. The first three reach a contrast of at
// least 7:1.
const QList<Theme> &Themes();

// The contrast ratio of two colours as the WCAG defines it, from 1 (none) to 21.
double ContrastRatio(quint32 first, quint32 second);

} // namespace reader
