#include "fontdialog.h"

#include "core/codepage.h"

namespace shell {

std::optional<reader::FontSpec> FontDialog(Dialogs &dialogs, const reader::FontSpec &initial)
{
    const FontRequest request{core::FromGbk(initial.name), initial.size, initial.bold,
                              initial.italic, initial.underline, initial.strikeout};
    const std::optional<FontChoice> choice = dialogs.ChooseFont(request);
    if (!choice)
        return std::nullopt;
    reader::FontSpec spec;
    spec.bold = choice->weight == 700;
    spec.italic = choice->italic;
    spec.underline = choice->underline;
    spec.strikeout = choice->strikeout;
    spec.size = choice->pointSizeTenths / 10;
    spec.name = core::ToGbk(choice->family);
    return spec;
}

} // namespace shell
