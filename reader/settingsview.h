#pragma once

#include "logicalfont.h"

#include <QByteArray>
#include <QtGlobal>

namespace reader {

// What the settings store needs of the window. Colours are 32-bit values with red in the
// low byte, green in the next and blue in the third (0x00BBGGRR).
class SettingsView
{
public:
    virtual ~SettingsView() = default;

    virtual quint32 TextColor() const = 0;
    virtual void SetTextColor(quint32 colour) = 0;
    virtual quint32 BackgroundColor() const = 0;
    virtual void SetBackgroundColor(quint32 colour) = 0;
    virtual void SetTextPickerColor(quint32 colour) = 0;
    virtual void SetBackgroundPickerColor(quint32 colour) = 0;

    // The text view's font; before one was set, the window's default font.
    virtual LogicalFont ViewFont() const = 0;
    virtual void SetViewFont(const LogicalFont &font) = 0;
    // The screen's pixels per logical inch along its height.
    virtual int ScreenDpiY() const = 0;

    // The "全屏" check box; setting it does not run the switch.
    virtual bool FullScreenChecked() const = 0;
    virtual void SetFullScreenChecked(bool checked) = 0;
    // Hides or shows the chapter list by the check, as a click on the box does.
    virtual void RunFullScreenSwitch() = 0;

    // An information box captioned "信息：" with an OK button; returns when it is closed.
    virtual void ShowMessage(const QByteArray &text) = 0;
};

} // namespace reader
