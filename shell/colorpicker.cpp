/*
 * Shows a packed colour as a button's background and lets a click replace it through Dialogs,
 * which is held by reference and must outlive the button.
 */
#include "colorpicker.h"

#include "colorref.h"
#include "dialogs.h"

namespace shell {

using namespace Qt::StringLiterals;

ColorPicker::ColorPicker(Dialogs &dialogs, quint32 colour, QWidget *parent)
    : QPushButton(parent), m_dialogs(dialogs)
{
    SetColour(colour);
    connect(this, &QPushButton::clicked, this, &ColorPicker::Pick);
}

void ColorPicker::SetColour(quint32 colour)
{
    m_colour = colour;
    setStyleSheet(u"QPushButton { background-color: %1; border: 1px solid #808080; }"_s.arg(
        ToQColor(colour).name()));
}

void ColorPicker::Pick()
{
    if (const auto picked = m_dialogs.ChooseColor(ToQColor(m_colour))) {
        SetColour(ToColorRef(*picked));
        // Sent after SetColour, so a receiver that asks Colour() gets the new value.
        Q_EMIT colourPicked(m_colour);
    }
}

} // namespace shell
