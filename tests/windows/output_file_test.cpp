// Export files on real Windows files: replacement of the target only when complete, the Windows
// error texts, and names outside ASCII.
#include "core/formats/file_output.h"
#include "core/formats/modules.h"
#include "core/formats/trace.h"
#include "core/recording/recorder.h"
#include "support.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace tvr {
namespace {

using test::error_text;
using test::read_file;
using test::ScratchDir;
using test::write_file;

std::size_t entries(const ScratchDir& dir)
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ++n;
    return n;
}

void export_text(const std::filesystem::path& target, const std::string& text)
{
    auto file = replace_file(target);
    file->write(text);
    file->flush();
    file->close();
}

TEST(OutputFileWin, ReplacesTheTargetOnlyWhenCommitted)
{
    ScratchDir dir;
    const auto target = dir / L"run.asc";
    write_file(target, std::string(5000, 'o'));
    {
        auto file = replace_file(target);
        file->write("new\r\n");
        file->flush();
        EXPECT_EQ(read_file(target), std::string(5000, 'o'));
        // An export abandoned before commit leaves no temporary file behind.
    }
    EXPECT_EQ(read_file(target), std::string(5000, 'o'));
    EXPECT_EQ(entries(dir), 1u);

    export_text(target, "new\r\n");
    EXPECT_EQ(read_file(target), "new\r\n");
    EXPECT_EQ(entries(dir), 1u);
}

TEST(OutputFileWin, NonAsciiNamesWork)
{
    ScratchDir dir;
    const auto target = dir / L"Pr\u00fcfstand_\u00e9t\u00e9_\u4e2d\u6587.csv";
    export_text(target, "header\r\n");
    EXPECT_EQ(read_file(target), "header\r\n");
    EXPECT_EQ(entries(dir), 1u);
}

TEST(OutputFileWin, TargetHeldWithoutSharingNamesTheWindowsError)
{
    ScratchDir dir;
    // Held open by a program that shares it with nobody.
    const auto held = dir / L"held.asc";
    write_file(held, "held");
    const HANDLE holder =
        CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_EQ(error_text([&] { replace_file(held); }), "Cannot open file (Windows error 32)");
    CloseHandle(holder);

    EXPECT_EQ(read_file(held), "held");
    EXPECT_EQ(entries(dir), 1u);
}

TEST(RecorderWin, RecordsAndReadsPartsUnderANonAsciiNameAndNeverOverwrites)
{
    ScratchDir dir;
    const auto chosen = dir / L"Messfahrt_\u00e4\u00f6\u00fc.dat";
    const auto part1 = dir / L"Messfahrt_\u00e4\u00f6\u00fc_0001.asc";
    {
        Recorder recorder(chosen, 4000, 1 << 20, 250000);
        Frame frame;
        frame.id = 0x123;
        frame.length = 1;
        recorder.append(frame);
        recorder.close();
    }
    EXPECT_TRUE(read_file(part1).starts_with("base hex timestamps absolute\r\n"));
    EXPECT_NE(read_file(part1).find("0.000000 1 123 Rx d 1 00\r\n"), std::string::npos);

    // The parts read back under the same name.
    const Trace trace = read_trace(part1);
    ASSERT_EQ(trace.frames.size(), 1u);
    EXPECT_EQ(trace.frames[0].id, 0x123u);
    EXPECT_EQ(trace.files, std::vector<std::filesystem::path>{part1});

    const std::string before = read_file(part1);
    EXPECT_TRUE(error_text([&] {
                    Recorder(chosen, 4000, 1 << 20, 250000);
                }).starts_with("Cannot create recording part; choose a new recording filename ("));
    EXPECT_EQ(read_file(part1), before);
    EXPECT_EQ(entries(dir), 1u);
}

} // namespace
} // namespace tvr
