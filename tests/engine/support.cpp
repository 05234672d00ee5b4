#include "fake_window.h"

#include <fstream>
#include <random>
#include <sstream>

namespace tvr::testing {

TempDir::TempDir()
{
    std::random_device seed;
    dir = std::filesystem::temp_directory_path() /
          ("tvr_engine_" + std::to_string(seed()) + std::to_string(seed()));
    std::filesystem::create_directories(dir);
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

Frame can_frame(std::uint32_t id, std::uint8_t bus, std::uint32_t raw_tick, std::uint8_t length)
{
    Frame frame{};
    frame.id = id;
    frame.bus = bus;
    frame.raw_tick = raw_tick;
    frame.length = length;
    for (unsigned i = 0; i < length; ++i)
        frame.data[i] = static_cast<std::uint8_t>(i + 1);
    return frame;
}

void deliver(Engine& engine, const std::vector<Frame>& frames)
{
    engine.capture().hand_over().queue(frames);
    engine.collect();
}

} // namespace tvr::testing
