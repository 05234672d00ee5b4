// Helpers of the Windows tests: a scratch folder, whole-file reads and writes, failure texts.
#pragma once

#include "tests/support/failure_text.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tvr::test {

using testing::error_text;

// A fresh folder under the system's temporary folder, removed with its contents afterwards.
class ScratchDir {
public:
    ScratchDir()
    {
        const auto base = std::filesystem::temp_directory_path();
        for (unsigned n = GetCurrentProcessId();; ++n) {
            dir = base / ("tvr-test-" + std::to_string(n));
            if (std::filesystem::create_directory(dir))
                break;
        }
    }
    ~ScratchDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::filesystem::path operator/(const std::filesystem::path& name) const { return dir / name; }
    const std::filesystem::path& path() const { return dir; }

private:
    std::filesystem::path dir;
};

inline std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace tvr::test
