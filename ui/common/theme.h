// The window's two colour sets. Every control gets a complete palette (all roles, all three colour
// groups), so that a dark desktop theme cannot leave light text on the window's light fields or make
// disabled controls look like enabled ones.
#pragma once

#include <QColor>
#include <QPalette>
#include <cstdint>

namespace tvr {

enum class Theme { light, dark };

// The colours the window paints itself (canvas, status lines, list).
struct ThemeColours {
    QColor body;     // window body behind the controls
    QColor text;     // labels, summary, status and hint lines, control text
    QColor band;     // the header band under the texture
    QColor title;    // title over the band
    QColor subtitle; // subtitle over the band
    QColor field;    // edit fields, drop-downs and the list
    QColor field_text;
    QColor button;
    QColor disabled_text;
    QColor highlight; // selected rows
    QColor highlight_text;
    QColor grid_line;
    QColor changed; // background of payload bytes that just changed
    QColor pending; // filter box holding text that is not applied yet
};

const ThemeColours& theme_colours(Theme theme);

// Every role of every colour group for the theme.
QPalette theme_palette(Theme theme);

// The background tint of a row of identifier `id` when colour per identifier is on: the same
// identifier always gets the same colour, neighbours get clearly different ones.
QColor identifier_colour(std::uint32_t id, Theme theme);

} // namespace tvr
