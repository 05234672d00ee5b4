// What the tests against peer tools (python-can, can-utils) share: the interpreter they use, a check
// that it has the modules, a command's printed output, and a scratch folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace tvr {

// Debian's interpreter, where python3-can installs, not the first python3 on PATH.
inline constexpr const char* peer_python = "/usr/bin/python3";

// The interpreter is there and runs `import <modules>` ("can.io.blf", or several separated by commas).
inline bool have_python_modules(const std::string& modules)
{
    std::string command = std::string(peer_python) + " -c 'import ";
    command += modules;
    command += "' >/dev/null 2>&1";
    return std::filesystem::exists(peer_python) && std::system(command.c_str()) == 0;
}

// Runs a shell command and returns what it printed, errors included; fails the test on a bad exit.
inline std::string run_command(const std::string& command)
{
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    if (!pipe)
        return {};
    std::string out;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << command << "\n" << out;
    return out;
}

// A folder of this process under the temporary directory, removed with its files at the end.
struct TempDir {
    std::filesystem::path path;
    explicit TempDir(const std::string& name)
    {
        path = std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

} // namespace tvr
