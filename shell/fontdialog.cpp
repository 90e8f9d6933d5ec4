/*
 * Turns a font description into the chooser's request and the answer back into a description, the
 * face name going from GBK to Unicode and back.
 */
#include "fontdialog.h"

#include "core/codepage.h"

namespace shell {

std::optional<reader::FontDescription> FontDialog(Dialogs &dialogs, const reader::FontDescription &initial)
{
    const FontRequest request{core::FromGbk(initial.name), initial.size, initial.bold,
                              initial.italic, initial.underline, initial.strikeout};
    const std::optional<FontChoice> choice = dialogs.ChooseFont(request);
    if (!choice)
        return std::nullopt;
    reader::FontDescription font;
    font.bold = choice->weight == 700;
    font.italic = choice->italic;
    font.underline = choice->underline;
    font.strikeout = choice->strikeout;
    // Integer division drops the tenths: 109 gives 10, and 9 gives 0.
    font.size = choice->pointSizeTenths / 10;
    font.name = core::ToGbk(choice->family);
    return font;
}

} // namespace shell
