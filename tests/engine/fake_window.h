// A window for engine tests: choices set by the test, every call recorded, questions answered as told.
#pragma once

#include "engine/engine.h"
#include "engine/window.h"
#include "tests/support/failure_text.h"

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

namespace tvr::testing {

class FakeClock final : public Clock {
public:
    time_point now() const override { return current; }
    std::chrono::system_clock::time_point wall_now() const override { return wall; }
    void advance(std::chrono::nanoseconds step) { current += step; }

    time_point current{std::chrono::seconds(1000)};
    // The time of day stands still; at 1970 the captures' start is unknown, as in files without one.
    std::chrono::system_clock::time_point wall{};
};

class FakeWindow final : public Window {
public:
    // Choices.
    unsigned baud = 0;
    bool record = false;
    int split = split_32mb;
    bool scroll = false;
    bool follow = true;
    int bus = 0;
    std::u16string include;
    std::u16string exclude;
    int selected = -1;
    std::filesystem::path chosen_file;

    // What the engine did.
    std::vector<std::string> calls;
    std::vector<Message> boxes;
    std::deque<MessageAnswer> answers; // for yes/no boxes; "yes" when none is left
    std::size_t rows = 0;
    std::vector<std::string> device_entries;
    std::vector<FileChoice> file_choices;

    unsigned lin_baud() const override { return baud; }
    bool record_to_disk() const override { return record; }
    void set_record_to_disk(bool checked) override { record = checked; }
    int split_choice() const override { return split; }
    bool scroll_log() const override { return scroll; }
    bool follow_latest() const override { return follow; }
    int bus_choice() const override { return bus; }
    std::u16string include_text() const override { return include; }
    std::u16string exclude_text() const override { return exclude; }
    void set_include_text(const std::u16string& text) override { include = text; }
    void set_exclude_text(const std::u16string& text) override { exclude = text; }

    void controls() override { calls.push_back("controls"); }
    void repaint() override { calls.push_back("repaint"); }

    MessageAnswer message_box(const Message& box) override
    {
        boxes.push_back(box);
        calls.push_back("box " + box.caption);
        if (box.buttons == MessageButtons::ok)
            return MessageAnswer::ok;
        if (answers.empty())
            return MessageAnswer::yes;
        const MessageAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }

    void widen_data_column() override { calls.push_back("widen"); }
    void set_row_count(std::size_t count) override
    {
        rows = count;
        calls.push_back("rows " + std::to_string(count));
    }
    void ensure_visible(std::size_t row) override
    {
        calls.push_back("ensure_visible " + std::to_string(row));
    }
    void invalidate_list() override { calls.push_back("invalidate_list"); }
    void invalidate_data_columns() override { calls.push_back("invalidate_data_columns"); }

    int selected_device() const override { return selected; }
    void set_device_entries(const std::vector<std::string>& labels) override { device_entries = labels; }
    void set_device_entry(int index, const std::string& label) override
    {
        device_entries.at(static_cast<std::size_t>(index)) = label;
        calls.push_back("device_entry " + std::to_string(index));
    }
    void select_device(int index) override { selected = index; }

    void start_firmware_timer() override { calls.push_back("start_firmware_timer"); }
    void stop_firmware_timer() override { calls.push_back("stop_firmware_timer"); }

    std::filesystem::path choose_file(FileChoice use) override
    {
        file_choices.push_back(use);
        return chosen_file;
    }

    bool called(const std::string& call) const
    {
        for (const std::string& c : calls)
            if (c == call)
                return true;
        return false;
    }
};

// A fresh directory under the system's temporary directory, removed at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return dir; }
    std::filesystem::path operator/(const std::string& name) const { return dir / name; }

private:
    std::filesystem::path dir;
};

std::string read_file(const std::filesystem::path& path);

// A classic data frame for tests; `raw_tick` also becomes its capture time in a fresh timeline.
Frame can_frame(std::uint32_t id, std::uint8_t bus, std::uint32_t raw_tick, std::uint8_t length = 2);

// A retained list as a plain vector, for comparisons.
template <class List> std::vector<typename List::value_type> plain(const List& list)
{
    return {list.begin(), list.end()};
}

// Queues frames as a device worker would and collects them.
void deliver(Engine& engine, const std::vector<Frame>& frames);

// The text export_to fails with, or "" when it writes the file.
inline std::string export_error(Engine& engine, const std::filesystem::path& path)
{
    return failure_text([&] { engine.export_to(path); });
}

} // namespace tvr::testing
