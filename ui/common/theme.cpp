#include "ui/common/theme.h"

#include <cstdint>

namespace tvr {

const ThemeColours& theme_colours(Theme theme)
{
    static const ThemeColours light{
        QColor(235, 235, 235),
        QColor(20, 20, 20),
        QColor(21, 21, 21),
        Qt::white,
        QColor(210, 210, 210),
        Qt::white,
        Qt::black,
        QColor(225, 225, 225),
        QColor(140, 140, 140),
        QColor(0, 120, 215),
        Qt::white,
        QColor(208, 208, 208),
        QColor(255, 226, 140),
        QColor(255, 246, 200),
    };
    static const ThemeColours dark{
        QColor(37, 38, 41),
        QColor(226, 226, 226),
        QColor(12, 12, 12),
        Qt::white,
        QColor(200, 200, 200),
        QColor(24, 25, 28),
        QColor(232, 232, 232),
        QColor(56, 58, 62),
        QColor(118, 118, 118),
        QColor(38, 110, 190),
        Qt::white,
        QColor(60, 62, 66),
        QColor(120, 92, 24),
        QColor(70, 62, 30),
    };
    return theme == Theme::dark ? dark : light;
}

QPalette theme_palette(Theme theme)
{
    const ThemeColours& c = theme_colours(theme);
    QPalette p;
    const bool dark = theme == Theme::dark;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool off = group == QPalette::Disabled;
        const QColor text = off ? c.disabled_text : c.text;
        p.setColor(group, QPalette::Window, c.body);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, off ? c.body : c.field);
        p.setColor(group, QPalette::AlternateBase, c.field.darker(dark ? 80 : 104));
        p.setColor(group, QPalette::Text, off ? c.disabled_text : c.field_text);
        p.setColor(group, QPalette::Button, c.button);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::BrightText, dark ? Qt::white : Qt::red);
        p.setColor(group, QPalette::PlaceholderText, dark ? QColor(140, 140, 140) : QColor(118, 118, 118));
        p.setColor(group, QPalette::ToolTipBase, dark ? QColor(50, 50, 54) : QColor(255, 255, 220));
        p.setColor(group, QPalette::ToolTipText, dark ? QColor(235, 235, 235) : Qt::black);
        p.setColor(group, QPalette::Highlight, off ? c.disabled_text : c.highlight);
        p.setColor(group, QPalette::HighlightedText, c.highlight_text);
        p.setColor(group, QPalette::Link, dark ? QColor(110, 170, 255) : QColor(0, 90, 190));
        p.setColor(group, QPalette::LinkVisited, dark ? QColor(170, 130, 255) : QColor(100, 40, 160));
        // Bevels of buttons and frames, derived from the button colour as the styles expect.
        p.setColor(group, QPalette::Light, c.button.lighter(dark ? 160 : 120));
        p.setColor(group, QPalette::Midlight, c.button.lighter(dark ? 130 : 110));
        p.setColor(group, QPalette::Mid, c.button.darker(dark ? 120 : 130));
        p.setColor(group, QPalette::Dark, c.button.darker(dark ? 150 : 200));
        p.setColor(group, QPalette::Shadow, dark ? Qt::black : QColor(90, 90, 90));
    }
    return p;
}

QColor identifier_colour(std::uint32_t id, Theme theme)
{
    // Golden-angle hue steps spread consecutive identifiers around the colour wheel.
    const int hue = static_cast<int>((static_cast<std::uint64_t>(id) * 137u) % 360u);
    return theme == Theme::dark ? QColor::fromHsv(hue, 110, 78) : QColor::fromHsv(hue, 46, 255);
}

} // namespace tvr
