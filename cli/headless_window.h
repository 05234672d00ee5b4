// The engine's window boundary without a screen: the choices come from the command line, questions
// are answered as the options say, and message boxes become lines on standard error.
#pragma once

#include "cli/options.h"
#include "engine/window.h"

#include <functional>
#include <string>

namespace tvr::cli {

class HeadlessWindow final : public Window {
public:
    // `notice` receives each message box as caption and text.
    HeadlessWindow(const Options& options, std::function<void(const Message&)> notice);

    int selected = -1;
    bool firmware_timer = false;
    bool declined_firmware_start = false; // the bootloader question came and --start-firmware was not given

    unsigned lin_baud() const override { return lin; }
    bool record_to_disk() const override { return true; }
    void set_record_to_disk(bool) override {}
    int split_choice() const override { return split; }
    // Latest per message: the list rows stay as few as the messages, whatever the capture's length.
    bool scroll_log() const override { return false; }
    bool follow_latest() const override { return false; }
    int data_base() const override { return 16; }
    int bus_choice() const override { return 0; }
    std::u16string include_text() const override { return {}; }
    std::u16string exclude_text() const override { return {}; }
    void set_include_text(const std::u16string&) override {}
    void set_exclude_text(const std::u16string&) override {}

    void controls() override {}
    void repaint() override {}
    MessageAnswer message_box(const Message& box) override;

    void widen_data_column() override {}
    void set_row_count(std::size_t) override {}
    void ensure_visible(std::size_t) override {}
    void invalidate_list() override {}
    void invalidate_data_columns() override {}

    int selected_device() const override { return selected; }
    void set_device_entries(const std::vector<std::string>&) override {}
    void set_device_entry(int, const std::string&) override {}
    void select_device(int index) override { selected = index; }

    void start_firmware_timer() override { firmware_timer = true; }
    void stop_firmware_timer() override { firmware_timer = false; }

    // The recording file is named on the command line; there is nothing to choose.
    std::filesystem::path choose_file(FileChoice) override { return {}; }

private:
    unsigned lin;
    int split;
    bool start_firmware;
    std::function<void(const Message&)> notice;
};

} // namespace tvr::cli
