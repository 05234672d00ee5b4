#include "core/formats/file_output.h"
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

// The refusal names the part and the system's error.
std::string refusal(const std::filesystem::path& path, DWORD error)
{
    const std::u8string name = path.u8string();
    return "Cannot create recording part; choose a new recording filename (" +
           std::string(name.begin(), name.end()) + ": Windows error " + std::to_string(error) + ")";
}

HANDLE open_existing(const std::filesystem::path& path, DWORD access, DWORD share)
{
    return CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(RecordingFileWin, WritesFlushesAndStaysReadableWhileOpen)
{
    ScratchDir dir;
    const auto path = dir / L"run_0001.asc";
    auto file = create_part_file(path);
    const std::string text = "base hex timestamps absolute\r\n";
    file->write(text);
    file->flush();
    // Under a hidden name until it holds its header and takes its own.
    EXPECT_FALSE(std::filesystem::exists(path));
    file->publish();

    // Readers may look at a growing part; a second writer may not.
    HANDLE reader = open_existing(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    char seen[64] = {};
    DWORD got = 0;
    ASSERT_TRUE(ReadFile(reader, seen, sizeof seen, &got, nullptr));
    EXPECT_EQ(std::string(seen, got), text);
    CloseHandle(reader);
    HANDLE writer = open_existing(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    if (writer != INVALID_HANDLE_VALUE)
        CloseHandle(writer);

    EXPECT_EQ(file->size(), text.size());
    file->close();
    file->close();
    EXPECT_EQ(read_file(path), text);
}

TEST(RecordingFileWin, LargeBlockIsWrittenWhole)
{
    ScratchDir dir;
    const auto path = dir / L"big.asc";
    std::string block(3 * 65536 + 7, 'x');
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>('a' + i % 26);
    {
        auto file = create_part_file(path);
        file->write(block);
        file->publish();
        file->flush();
    }
    EXPECT_EQ(read_file(path), block);
}

TEST(RecordingFileWin, NeverReplacesAnExistingFile)
{
    ScratchDir dir;
    const auto path = dir / L"run_0001.asc";
    test::write_file(path, "keep me");
    EXPECT_EQ(error_text([&] { create_part_file(path); }), refusal(path, ERROR_FILE_EXISTS));
    EXPECT_EQ(read_file(path), "keep me");
}

TEST(RecordingFileWin, MissingDirectoryCannotBeCreated)
{
    ScratchDir dir;
    const auto path = dir / L"absent" / L"run_0001.asc";
    EXPECT_EQ(error_text([&] { create_part_file(path); }), refusal(path, ERROR_PATH_NOT_FOUND));
}

TEST(RecordingFileWin, NonAsciiNamesWork)
{
    ScratchDir dir;
    const auto path = dir / L"Messfahrt_\u00e4\u00f6\u00fc_\u65e5\u672c_\u0416.asc";
    {
        auto file = create_part_file(path);
        file->write("x\r\n");
        file->publish();
        file->flush();
    }
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(read_file(path), "x\r\n");
    EXPECT_EQ(error_text([&] { create_part_file(path); }), refusal(path, ERROR_FILE_EXISTS));
}

TEST(RecordingFileWin, WriteAndFlushFailuresAreReported)
{
    ScratchDir dir;
    const auto path = dir / L"run_0001.asc";
    auto file = create_part_file(path);
    file->write("0123456789");
    file->publish();
    file->rewrite(2, "ab");
    file->cut(6);
    file->write("xy");
    file->flush();
    EXPECT_EQ(read_file(path), "01ab45xy");
    file->close();
    // A released handle makes the operating system refuse both operations; the texts name the part.
    const std::u8string name = path.u8string();
    const std::string where = " (" + std::string(name.begin(), name.end()) + ": Windows error 6)";
    EXPECT_EQ(error_text([&] { file->write("x"); }), "Disk recording failed; capture stopped" + where);
    EXPECT_EQ(error_text([&] { file->flush(); }), "Recording flush failed" + where);
}

} // namespace
} // namespace tvr
