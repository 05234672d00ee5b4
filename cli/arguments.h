// The command line as the program's options read it: UTF-8 text on every platform.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tvr::cli {

// The arguments after the program name. On Windows they come from the wide command line, so that
// names outside the ANSI code page ("Ωmega_試験.asc") arrive whole; elsewhere they are argv's bytes.
std::vector<std::string> program_arguments(int argc, char** argv);

// A path named by a UTF-8 argument.
inline std::filesystem::path argument_path(const std::string& text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// A path as UTF-8 text, for messages.
inline std::string path_text(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace tvr::cli
