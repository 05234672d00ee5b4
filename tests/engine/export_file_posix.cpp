// Export files on POSIX systems: what replacing a file keeps, and the system's error texts.
#include "fake_window.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace tvr::testing {
namespace {

std::string export_error(Engine& engine, const std::filesystem::path& path)
{
    try {
        engine.export_to(path);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

struct ExportFileTest : ::testing::Test {
    TempDir dir;
    FakeWindow window;
    FakeClock clock;
    Engine engine{window, clock};

    void SetUp() override { deliver(engine, {can_frame(0x100, 0, 0)}); }
};

TEST_F(ExportFileTest, ReplacedFileKeepsItsPermissionsAndLinks)
{
    std::ofstream(dir / "shared.asc") << "old";
    ::chmod((dir / "shared.asc").c_str(), 0640);
    std::filesystem::create_symlink(dir / "shared.asc", dir / "link.asc");
    engine.export_to(dir / "link.asc");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.asc"));
    EXPECT_TRUE(read_file(dir / "shared.asc").starts_with("base hex timestamps absolute\r\n"));
    struct stat info {};
    ASSERT_EQ(::stat((dir / "shared.asc").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(ExportFileTest, OpenFailureThroughAFile)
{
    std::ofstream(dir / "file") << "x";
    EXPECT_EQ(export_error(engine, dir / "file" / "a.asc"), "Cannot open file (Not a directory, error 20)");
}

}  // namespace
}  // namespace tvr::testing
