#pragma once

#include "dialogs.h"

#include "reader/fontdescription.h"

#include <optional>

namespace shell {

// Shows the font chooser started from the given font (empty name and size 0 for none) and
// returns the chosen font: angle 0, bold only for a weight of exactly 700, the size in whole
// points (10.5 gives 10), the face name in GBK. Nothing when the user cancelled, so that a
// cancelled choice changes nothing.
std::optional<reader::FontDescription> FontDialog(Dialogs &dialogs, const reader::FontDescription &initial = {});

} // namespace shell
