// tracelet-record takes its arguments from the wide command line: a name outside the ANSI code page
// reaches the recording as it was typed.
#include "support.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace tvr {
namespace {

// Runs the recorder in `dir` with a command line as a shell passes it; its exit code.
DWORD run_recorder(const std::filesystem::path& dir, const std::wstring& arguments)
{
    const std::filesystem::path program{TVR_RECORDER_EXE};
    std::wstring command = L"\"" + program.wstring() + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &startup,
                        &process)) {
        ADD_FAILURE() << "cannot start the recorder, error " << GetLastError();
        return ~DWORD{0};
    }
    DWORD code = ~DWORD{0};
    if (WaitForSingleObject(process.hProcess, 120'000) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.hProcess, &code);
    } else {
        ADD_FAILURE() << "the recorder did not end";
        TerminateProcess(process.hProcess, 1);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

TEST(RecorderArguments, OutputNameOutsideTheAnsiCodePageIsRecordedUnderThatName)
{
    test::ScratchDir dir;
    EXPECT_EQ(run_recorder(dir.path(), L"--demo --duration 1 \"\u03A9mega_\u8A66\u9A13.asc\""), 0u);
    const std::filesystem::path part = dir / L"\u03A9mega_\u8A66\u9A13_0001.asc";
    EXPECT_TRUE(std::filesystem::exists(part));
    EXPECT_EQ(test::read_file(part).rfind("base hex timestamps absolute\r\n", 0), 0u); // an ASC recording
}

} // namespace
} // namespace tvr
