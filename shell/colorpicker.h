#pragma once

#include <QPushButton>

namespace shell {

class Dialogs;

// A small button that shows its colour; a click opens the colour chooser, and only a
// confirmed pick changes the colour and emits colourPicked.
class ColorPicker : public QPushButton
{
    Q_OBJECT

public:
    ColorPicker(Dialogs &dialogs, quint32 colour, QWidget *parent = nullptr);

    quint32 Colour() const { return m_colour; }
    // Sets the colour without emitting colourPicked.
    void SetColour(quint32 colour);

Q_SIGNALS:
    void colourPicked(quint32 colour);

private:
    void Pick();

    Dialogs &m_dialogs;
    quint32 m_colour = 0;
};

} // namespace shell
