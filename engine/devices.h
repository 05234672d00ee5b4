// The loggers discovery found, the identification of the selected one, and the start of a
// bootloader's main firmware with the wait for the device to come back on the same port.
#pragma once

#include "core/device.h"
#include "engine/choices.h"
#include "engine/clock.h"
#include "engine/prompts.h"
#include "engine/seams.h"
#include "engine/status_line.h"
#include "engine/views.h"

#include <cstdint>
#include <vector>

namespace tvr {

class Devices {
public:
    Devices(Choices& choices, Prompts& prompts, StatusView& status_view, DeviceView& view,
            FirmwareTimer& timer, StatusLine& status, const Seams& seams, const Clock& clock);

    const std::vector<Device>& found() const { return found_; }
    // Replaces the list without telling the device box (tests).
    void replace(std::vector<Device> devices) { found_ = std::move(devices); }
    // The selected device's index, or negative when the choice names no listed device.
    int selected() const;

    // A firmware start was requested and the device is not back yet.
    bool waiting() const { return waiting_; }
    // Marks a firmware start as awaited without sending one (tests of a front end's controls).
    void assume_waiting(bool waiting) { waiting_ = waiting; }
    // Whether the capture is to start once the device is back.
    bool capture_after_start() const { return capture_after_; }

    // Discovery: the list, the device box (keeping the selected device when it is found again), the
    // status text and the selected device's identification.
    void scan();
    // The device box from the list, selecting `select` when it is in it.
    void fill(int select);
    // Identifies the selected device. A bootloader's firmware start is offered; when accepted, the
    // wait begins and false is returned. True when the device runs its main firmware.
    bool identify_selected(bool capture_after);
    // One poll of the wait (the firmware timer). True when the device came back in main firmware.
    bool poll_main_firmware(Clock::time_point now);
    // A capture's session opened on device `index` with `hardware`: its label names the model.
    // False when `index` names no listed device.
    bool session_opened(int index, std::uint32_t hardware);

private:
    Choices& choices_;
    Prompts& prompts_;
    StatusView& status_view_;
    DeviceView& view_;
    FirmwareTimer& timer_;
    StatusLine& status_;
    const Seams& seams_;
    const Clock& clock_;

    std::vector<Device> found_;
    bool waiting_ = false;
    Device target_;
    DeviceInfo target_identity_;
    Clock::time_point deadline_{};
    bool capture_after_ = false;
};

} // namespace tvr
