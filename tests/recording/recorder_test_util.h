// Helpers shared by the recorder tests: a scratch directory, file reading and frame building.
#pragma once

#include "core/formats/asc/asc_lines.h"
#include "core/frame.h"
#include "tests/support/failure_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace tvr::recorder_test {

namespace fs = std::filesystem;

inline const std::string header(asc_recording_header);

// A fresh directory per test, removed afterwards.
class Scratch {
public:
    Scratch()
    {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() /
              ("tvr-" + std::string(test->test_suite_name()) + "-" + std::string(test->name()) + "-" +
               std::to_string(std::random_device()()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~Scratch() { fs::remove_all(dir); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    fs::path dir;
};

inline std::string read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::string> names(const fs::path& dir)
{
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir))
        out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

inline Frame classic(std::uint64_t time, std::initializer_list<std::uint8_t> bytes, std::uint32_t id = 0x123)
{
    Frame f{};
    f.id = id;
    f.time = time;
    for (std::uint8_t b : bytes)
        f.data[f.length++] = b;
    return f;
}

using tvr::testing::failure_text;

} // namespace tvr::recorder_test
