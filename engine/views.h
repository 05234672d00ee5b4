// What the engine tells the user's screen: the state of the controls and the status line, the frame
// list's rows, the device list and the firmware-start timer. A front end without a screen leaves out
// the parts it has nothing to show on.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tvr {

class StatusView {
public:
    // Re-applies the enabling rules of the controls from the engine's state.
    virtual void controls() = 0;
    // Redraws the summary and the status line (the engine's status()).
    virtual void repaint() = 0;
    // Choosing a recording file checks the recording box.
    virtual void set_record_to_disk(bool checked) = 0;

protected:
    ~StatusView() = default;
};

// The frame list, after the engine changed its rows.
class ListView {
public:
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

protected:
    ~ListView() = default;
};

// The device list box: one entry per discovered device, in order.
class DeviceView {
public:
    virtual void set_device_entries(const std::vector<std::string>& labels) = 0;
    virtual void set_device_entry(int index, const std::string& label) = 0;

protected:
    ~DeviceView() = default;
};

// The 500 ms timer that polls for a device coming back in main firmware.
class FirmwareTimer {
public:
    virtual void start_firmware_timer() = 0;
    virtual void stop_firmware_timer() = 0;

protected:
    ~FirmwareTimer() = default;
};

} // namespace tvr
