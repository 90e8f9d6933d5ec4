#include "themepalette.h"

#include "colorref.h"

namespace shell {

namespace {

// The colour a share of the way from one colour to the other.
QColor Mix(const QColor &from, const QColor &to, double share)
{
    const auto channel = [share](int a, int b) { return qRound(a + (b - a) * share); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()));
}

} // namespace

QPalette ThemePalette(quint32 textColor, quint32 backgroundColor)
{
    const QColor text = ToQColor(textColor);
    const QColor background = ToQColor(backgroundColor);
    // The window's own surfaces stand a little apart from the page, its frames further.
    const QColor window = Mix(background, text, 0.06);
    QPalette palette(text, window);
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        const QColor writing = disabled ? Mix(background, text, 0.5) : text;
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::WindowText, writing);
        palette.setColor(group, QPalette::Base, background);
        palette.setColor(group, QPalette::AlternateBase, Mix(background, text, 0.04));
        palette.setColor(group, QPalette::Text, writing);
        palette.setColor(group, QPalette::Button, window);
        palette.setColor(group, QPalette::ButtonText, writing);
        palette.setColor(group, QPalette::BrightText, text);
        palette.setColor(group, QPalette::PlaceholderText, Mix(background, text, 0.5));
        palette.setColor(group, QPalette::Light, Mix(background, text, 0.16));
        palette.setColor(group, QPalette::Midlight, Mix(background, text, 0.11));
        palette.setColor(group, QPalette::Mid, Mix(background, text, 0.28));
        palette.setColor(group, QPalette::Dark, Mix(background, text, 0.4));
        palette.setColor(group, QPalette::Shadow, Mix(background, text, 0.55));
        palette.setColor(group, QPalette::Highlight, Mix(background, text, 0.7));
        palette.setColor(group, QPalette::HighlightedText, background);
        palette.setColor(group, QPalette::ToolTipBase, window);
        palette.setColor(group, QPalette::ToolTipText, text);
        palette.setColor(group, QPalette::Link, text);
    }
    return palette;
}

} // namespace shell
