// A window for benchmarks: it answers every choice with a fixed value and draws nothing.
#pragma once

#include "engine/window.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tvr::bench {

class NullWindow final : public Window {
public:
    bool scroll = false;
    int device = -1;

    unsigned lin_baud() const override { return 0; }
    bool record_to_disk() const override { return false; }
    void set_record_to_disk(bool) override {}
    int split_choice() const override { return split_32mb; }
    bool scroll_log() const override { return scroll; }
    bool follow_latest() const override { return true; }
    int data_base() const override { return 16; }
    int bus_choice() const override { return 0; }
    std::u16string include_text() const override { return {}; }
    std::u16string exclude_text() const override { return {}; }
    void set_include_text(const std::u16string&) override {}
    void set_exclude_text(const std::u16string&) override {}
    void controls() override {}
    void repaint() override {}
    MessageAnswer message_box(const Message&) override { return MessageAnswer::yes; }
    void widen_data_column() override {}
    void set_row_count(std::size_t) override {}
    void ensure_visible(std::size_t) override {}
    void invalidate_list() override {}
    void invalidate_data_columns() override {}
    int selected_device() const override { return device; }
    void set_device_entries(const std::vector<std::string>&) override {}
    void set_device_entry(int, const std::string&) override {}
    void select_device(int) override {}
    void start_firmware_timer() override {}
    void stop_firmware_timer() override {}
    std::filesystem::path choose_file(FileChoice) override { return {}; }
};

} // namespace tvr::bench
