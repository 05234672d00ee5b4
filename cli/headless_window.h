// The engine's boundary without a screen: the choices come from the command line, questions are
// answered as the options say, and message boxes become lines on standard error. Nothing is drawn,
// so the recorder gives the engine only these parts.
#pragma once

#include "cli/options.h"
#include "engine/window.h"

#include <functional>
#include <string>

namespace tvr::cli {

class HeadlessWindow final : public Choices, public Prompts, public FirmwareTimer {
public:
    // `notice` receives each message box as caption and text.
    HeadlessWindow(const Options& options, std::function<void(const Message&)> notice);

    // The parts the engine is given.
    WindowParts parts() { return {*this, *this, nullptr, nullptr, nullptr, this}; }

    int selected = -1;
    bool firmware_timer = false;
    bool declined_firmware_start = false; // the bootloader question came and --start-firmware was not given

    unsigned lin_baud() const override { return lin; }
    bool record_to_disk() const override { return true; }
    int split_choice() const override { return split; }
    std::uint64_t split_size() const override { return split_bytes ? split_bytes : Choices::split_size(); }
    // Latest per message: the list rows stay as few as the messages, whatever the capture's length.
    bool scroll_log() const override { return false; }
    bool follow_latest() const override { return false; }
    int selected_device() const override { return selected; }
    void select_device(int index) override { selected = index; }

    MessageAnswer message_box(const Message& box) override;

    void start_firmware_timer() override { firmware_timer = true; }
    void stop_firmware_timer() override { firmware_timer = false; }

private:
    unsigned lin;
    int split;
    std::uint64_t split_bytes;
    bool start_firmware;
    std::function<void(const Message&)> notice;
};

} // namespace tvr::cli
