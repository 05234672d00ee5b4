// argv of a Windows program holds its arguments in the ANSI code page, which loses every character
// outside it: the wide command line is read instead and converted to UTF-8.
#include "cli/arguments.h"

#include <windows.h>

#include <shellapi.h>

#include <memory>
#include <stdexcept>

namespace tvr::cli {
namespace {

std::string utf8(const wchar_t* text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        throw std::runtime_error("Cannot read the command line (Windows error " +
                                 std::to_string(GetLastError()) + ")");
    }
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.pop_back(); // the terminating zero
    return out;
}

struct LocalFreer {
    void operator()(wchar_t** p) const { LocalFree(p); }
};

} // namespace

std::vector<std::string> program_arguments(int, char**)
{
    int count = 0;
    const std::unique_ptr<wchar_t*, LocalFreer> wide(CommandLineToArgvW(GetCommandLineW(), &count));
    if (!wide) {
        throw std::runtime_error("Cannot read the command line (Windows error " +
                                 std::to_string(GetLastError()) + ")");
    }
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) {
        args.push_back(utf8(wide.get()[i]));
    }
    return args;
}

} // namespace tvr::cli
