// A fresh directory for one test's files, removed afterwards.
#pragma once

#include <filesystem>
#include <random>
#include <string>

namespace tvr::testing {

class TempDir {
public:
    TempDir()
    {
        std::random_device seed;
        path = std::filesystem::temp_directory_path() /
               ("tvr_cli_" + std::to_string(seed()) + std::to_string(seed()));
        std::filesystem::create_directories(path);
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::filesystem::path path;
};

// The frame count of the closing "Stopped: N frames, ..." line; 0 when there is none.
inline std::uint64_t stopped_frames(const std::string& out)
{
    auto at = out.find("Stopped: ");
    return at == std::string::npos ? 0 : std::stoull(out.substr(at + 9));
}

} // namespace tvr::testing
