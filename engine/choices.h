// What the engine reads from the user: the choices of the main window or of the command line, read
// at the moment they are needed.
#pragma once

#include <cstdint>
#include <string>

namespace tvr {

// Split choices of the recording, in the order the window offers them.
enum SplitChoice : int { split_8mb = 0, split_32mb = 1, split_250k_frames = 2 };

class Choices {
public:
    // 0 when the protocol is "CAN / CAN FD"; 9600 or 19200 for "LIN".
    virtual unsigned lin_baud() const = 0;
    virtual bool record_to_disk() const = 0;
    virtual int split_choice() const = 0; // a SplitChoice
    // Bytes after which a recording part ends (it ends after 250,000 frames as well); by default those
    // of the split choice.
    virtual std::uint64_t split_size() const;
    virtual bool scroll_log() const = 0; // all frames (true) or latest per message
    virtual bool follow_latest() const = 0;
    // The device chosen among those discovery listed; negative when none. Discovery and the firmware
    // start change the choice through select_device.
    virtual int selected_device() const = 0;
    virtual void select_device(int index) = 0;

protected:
    ~Choices() = default;
};

// The identifier filter boxes, read by the Apply command, which writes back their canonical text.
class FilterBoxes {
public:
    // The bus box's choice: 0 all buses, else the bus + 1 (CAN 1 "CAN0" .. 64 "CAN63"); LIN 0 "LIN0".
    virtual int bus_choice() const = 0;
    // The identifier pattern boxes, as the user typed them (UTF-16 code units).
    virtual std::u16string include_text() const = 0;
    virtual std::u16string exclude_text() const = 0;
    virtual void set_include_text(const std::u16string& text) = 0;
    virtual void set_exclude_text(const std::u16string& text) = 0;

protected:
    ~FilterBoxes() = default;
};

} // namespace tvr
