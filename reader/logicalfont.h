#pragma once

#include "fontdescription.h"

#include <QByteArray>

namespace reader {

// The text view's font as the window holds it: a logical-font record whose FontDescription fields
// are set and read one at a time by fixed rules, so that what is saved is what was applied.
struct LogicalFont
{
    int height = 0;  // negative: character height in pixels
    int width = 0;
    int escapement = 0;
    int orientation = 0;
    int weight = 0;  // 0: the face's default, 700: bold
    bool italic = false;
    bool underline = false;
    bool strikeout = false;
    QByteArray faceName;  // GBK, 1 to 31 bytes

    // angle modulo 3600 (0 to 3599), as escapement and orientation.
    void SetAngle(int angle);
    // weight 700 when true, 0 when false.
    void SetBold(bool bold);
    void SetItalic(bool italic) { this->italic = italic; }
    void SetStrikeout(bool strikeout) { this->strikeout = strikeout; }
    void SetUnderline(bool underline) { this->underline = underline; }
    // height = -MulDiv(size, dpiY, 72); a negative size counts as 0.
    void SetSize(int size, int dpiY);
    // a name of 1 to 31 bytes, else "宋体".
    void SetName(const QByteArray &name);

    int Angle() const { return orientation; }
    bool Bold() const { return weight >= 700; }
    // MulDiv(|height|, 72, dpiY).
    int Size(int dpiY) const;

    // The whole font made afresh from a FontDescription, as a font chooser's result is applied:
    // the angle is taken unreduced, bold gives weight 700 and anything else 0.
    static LogicalFont FromFontDescription(const FontDescription &font, int dpiY);

    // The FontDescription fields read back by the rules above.
    FontDescription ToFontDescription(int dpiY) const;

    friend bool operator==(const LogicalFont &, const LogicalFont &) = default;
};

// a * b / c rounded to the nearest integer, halves away from zero; -1 when c is 0.
int MulDiv(int a, int b, int c);

// The face name an empty or overlong name falls back to.
QByteArray FallbackFaceName();

} // namespace reader
