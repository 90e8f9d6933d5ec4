#pragma once

#include <QPalette>
#include <QtGlobal>

namespace shell {

// The palette of the whole window for a text colour and a background colour (0x00BBGGRR):
// the lists, fields, bars, buttons, menus and dialogs take the background, a shade of it
// toward the text for their frames, and the text colour for their writing, so that a dark
// reading theme leaves no light area around the text. A selection is the text colour's
// shade on the background, its writing the background.
QPalette ThemePalette(quint32 textColor, quint32 backgroundColor);

} // namespace shell
