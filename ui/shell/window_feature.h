// A feature of the main window (signals, plot, find, files, filter, follow, copy): made with the
// window's WindowHost, it adds its menus, actions and widgets, and hears of what happens in the
// window through these hooks, each doing nothing unless the feature needs it.
#pragma once

#include "ui/common/theme.h"

#include <QString>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class QEvent;
class QKeyEvent;
class QSettings;

namespace tvr {

// A frame details box as the features add to it: text below the frame's, and buttons.
struct FrameDetails {
    unsigned row = 0; // the engine row
    std::string text;
    struct Button {
        std::string label;
        std::function<void()> pressed;
    };
    std::vector<Button> buttons;
};

class WindowFeature {
public:
    virtual ~WindowFeature() = default;

    // Each tick of the window, after the engine's.
    virtual void after_tick() {}
    // The engine repainted the window's lines (a trace opened, a capture cleared).
    virtual void repainted() {}
    // The list's rows changed (new frames, another filter or mode).
    virtual void rows_changed() {}
    // The list started over: Scroll log switched, a trace opened.
    virtual void list_reset() {}
    // The program selected a row for the user (found, picked in the plot).
    virtual void row_selected() {}
    // Another protocol (CAN, LIN) was chosen: its own columns and buses.
    virtual void protocol_changed() {}
    // The message names of the loaded databases changed (WindowHost::message_names()).
    virtual void message_names_changed() {}
    // The list's columns were placed again (another protocol, columns shown or hidden).
    virtual void columns_placed() {}
    // A new model is shown in the list (with a new selection model).
    virtual void list_model_changed() {}
    virtual void theme_changed(Theme) {}
    // A key in the list, before the list's own handling; true when taken.
    virtual bool list_key(QKeyEvent*) { return false; }
    // True while the user looks at an older part of the list, which Follow latest must not move.
    virtual bool holds_list() const { return false; }
    // True while the window's ticks must wait (a long copy reads the rows as they are).
    virtual bool holds_ticks() const { return false; }
    // The filter boxes' texts on their way to the engine and back (message names for identifiers).
    virtual std::u16string filter_in(const std::u16string& text, bool) const { return text; }
    virtual std::u16string filter_out(const std::u16string& text, bool) const { return text; }
    // Adds to the details box of a frame.
    virtual void describe(FrameDetails&) {}
    // Settings kept between runs: read once after construction, written when the window closes.
    virtual void restore_settings(QSettings&) {}
    virtual void save_settings(QSettings&) const {}
    // The window is about to close (the close was accepted).
    virtual void closing() {}
};

} // namespace tvr
