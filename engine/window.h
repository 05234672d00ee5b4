// What the capture engine reads from the main window and what it asks the window to do. The engine
// never touches a control itself: the desktop window, the command-line recorder and the tests each
// implement this interface. Every call comes from the window thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace tvr {

enum class MessageIcon { error, warning, information, question, none };
enum class MessageButtons { ok, yes_no };
enum class MessageAnswer { ok, yes, no };

// A modal message box owned by the main window. Texts are UTF-8.
struct Message {
    std::string caption;
    std::string text;
    MessageIcon icon = MessageIcon::information;
    MessageButtons buttons = MessageButtons::ok;
    bool default_no = false; // yes_no only: the second button (No) is the default
};

// The save-file chooser's uses, each with its own filter and default extension.
enum class FileChoice {
    recording,  // "ASC recording (*.asc)", default "asc"
    export_can, // "ASC CAN log (*.asc)", default "asc"
    export_lin, // "LIN trace CSV (*.csv)" then "Nelvar LIN trace (*.asc)", default "csv"
};

// Split choices of the recording, in the order the window offers them.
enum SplitChoice : int { split_8mb = 0, split_32mb = 1, split_250k_frames = 2 };

class Window {
public:
    virtual ~Window() = default;

    // The user's choices, read at the moment they are needed.

    // 0 when the protocol is "CAN / CAN FD"; 9600 or 19200 for "LIN".
    virtual unsigned lin_baud() const = 0;
    virtual bool record_to_disk() const = 0;
    virtual void set_record_to_disk(bool checked) = 0; // checked by choosing a recording file
    virtual int split_choice() const = 0;              // a SplitChoice
    virtual bool scroll_log() const = 0;               // all frames (true) or latest per message
    virtual bool follow_latest() const = 0;
    virtual int data_base() const = 0; // 16, 10 or 2
    // Index in the bus box: CAN 0 "All buses", 1 "CAN0", 2 "CAN1", 3 "CAN2"; LIN 0 "LIN0".
    virtual int bus_choice() const = 0;
    // The identifier pattern boxes, as the user typed them (UTF-16 code units).
    virtual std::u16string include_text() const = 0;
    virtual std::u16string exclude_text() const = 0;
    virtual void set_include_text(const std::u16string& text) = 0;
    virtual void set_exclude_text(const std::u16string& text) = 0;

    // Re-applies the enabling rules of the controls from the engine's state.
    virtual void controls() = 0;
    // Redraws the summary and the status line (the engine's `status`).
    virtual void repaint() = 0;

    // Shows a modal box and returns the button pressed (ok for an ok box).
    virtual MessageAnswer message_box(const Message& box) = 0;

    // The frame list, after the engine rebuilt its rows.

    // Widens the Data column when 16 byte groups of the current data base do not fit; never narrows it.
    virtual void widen_data_column() = 0;
    // New number of rows, without scrolling the view.
    virtual void set_row_count(std::size_t rows) = 0;
    // Scrolls so that `row` is fully visible (follow latest).
    virtual void ensure_visible(std::size_t row) = 0;
    // Every row may have changed: repaint the whole list.
    virtual void invalidate_list() = 0;
    // Only the time-dependent cells changed: repaint from the Data column to the right edge.
    virtual void invalidate_data_columns() = 0;

    // The device list box: one entry per discovered device, in order.
    virtual int selected_device() const = 0; // negative when nothing is selected
    virtual void set_device_entries(const std::vector<std::string>& labels) = 0;
    virtual void set_device_entry(int index, const std::string& label) = 0;
    virtual void select_device(int index) = 0; // negative selects nothing

    // The 500 ms timer that polls for a device coming back in main firmware.
    virtual void start_firmware_timer() = 0;
    virtual void stop_firmware_timer() = 0;

    // The save-file chooser; an empty path when the user cancels.
    virtual std::filesystem::path choose_file(FileChoice use) = 0;
};

} // namespace tvr
