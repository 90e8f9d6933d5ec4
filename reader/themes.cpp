/*
 * Supplies the fixed list of themes and measures the contrast between two packed colours.
 * ContrastRatio takes the Luminance of each, which unpacks the channels in the order Rgb packs
 * them and passes each through Linear.
 */
#include "themes.h"

#include <cmath>

namespace reader {
namespace {

constexpr quint32 Rgb(int red, int green, int blue)
{
    // Red lands in the low byte: Rgb(0xF4, 0xEC, 0xD8) gives 0x00D8ECF4.
    return quint32(red) | (quint32(green) << 8) | (quint32(blue) << 16);
}

double Linear(int channel)
{
    const double c = channel / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(quint32 colour)
{
    return 0.2126 * Linear(int(colour & 0xFF)) + 0.7152 * Linear(int((colour >> 8) & 0xFF))
           + 0.0722 * Linear(int((colour >> 16) & 0xFF));
}

} // namespace

const QList<Theme> &Themes()
{
    static const QList<Theme> themes = {
        {u"日间", Rgb(0x22, 0x22, 0x22), Rgb(0xFA, 0xFA, 0xF7)},
        {u"护眼", Rgb(0x3B, 0x2F, 0x1E), Rgb(0xF4, 0xEC, 0xD8)},
        {u"夜间", Rgb(0xC8, 0xC8, 0xC0), Rgb(0x1E, 0x1E, 0x1E)},
        {u"原始", 8429696, 6316128},
    };
    return themes;
}

double ContrastRatio(quint32 first, quint32 second)
{
    const double a = Luminance(first);
    const double b = Luminance(second);
    // The lighter colour goes on top, so the order of the arguments does not matter.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

} // namespace reader
