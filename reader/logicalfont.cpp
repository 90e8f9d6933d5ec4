/*
 * Converts between a FontDescription, sized in points, and a LogicalFont, sized in pixels. Both
 * directions go through MulDiv with the same dpi, so that 12 points at 96 dpi become height -16
 * and read back as 12.
 */
#include "logicalfont.h"

#include "core/codepage.h"

#include <cstdlib>
#include <limits>

namespace reader {

int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const qint64 product = qint64(a) * b;
    qint64 quotient = product / c;
    const qint64 remainder = product % c;
    // 11 * 96 / 72 leaves quotient 14 and remainder 48; twice 48 reaches 72, so the result is 15.
    // The sign comes from product and c because the quotient may already be 0.
    if (2 * std::llabs(remainder) >= std::llabs(qint64(c)))
        quotient += (product < 0) != (c < 0) ? -1 : 1;
    // A result outside int gives -1 too, the same as c being 0.
    if (quotient > std::numeric_limits<int>::max() || quotient < std::numeric_limits<int>::min())
        return -1;
    return int(quotient);
}

QByteArray FallbackFaceName()
{
    return core::Gbk(u"宋体");
}

void LogicalFont::SetAngle(int angle)
{
    int reduced = angle % 3600;
    // The remainder keeps the sign of angle: -900 stays -900 and becomes 2700 here.
    if (reduced < 0)
        reduced += 3600;
    escapement = reduced;
    orientation = reduced;
}

void LogicalFont::SetBold(bool bold)
{
    weight = bold ? 700 : 0;
}

void LogicalFont::SetSize(int size, int dpiY)
{
    height = -MulDiv(size < 0 ? 0 : size, dpiY, 72);
}

void LogicalFont::SetName(const QByteArray &name)
{
    faceName = name.isEmpty() || name.size() >= 32 ? FallbackFaceName() : name;
}

int LogicalFont::Size(int dpiY) const
{
    return MulDiv(std::abs(height), 72, dpiY);
}

LogicalFont LogicalFont::FromFontDescription(const FontDescription &chosen, int dpiY)
{
    LogicalFont font;
    font.SetSize(chosen.size, dpiY);
    font.escapement = chosen.angle;
    font.orientation = chosen.angle;
    font.SetBold(chosen.bold);
    font.italic = chosen.italic;
    font.underline = chosen.underline;
    font.strikeout = chosen.strikeout;
    font.SetName(chosen.name);
    return font;
}

FontDescription LogicalFont::ToFontDescription(int dpiY) const
{
    // Filled by position: strikeout comes before underline here, the reverse of LogicalFont, and
    // swapping the two would still compile.
    return {Angle(), Bold(), italic, strikeout, underline, Size(dpiY), faceName};
}

} // namespace reader
