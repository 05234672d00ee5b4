// Export files on POSIX systems: what replacing a file keeps, and the system's error texts.
#include "fake_window.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace tvr::testing {
namespace {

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

// The name of the file written first must fit wherever the chosen name fits.
TEST_F(ExportFileTest, LongestNamesExport)
{
    std::string longest = "a";
    for (int i = 0; i < 123; ++i)
        longest += "\xC3\xA9"; // two-byte characters: the cut must fall between two of them
    longest += ".asc";
    for (const std::string& chosen : {std::string(251, 'n') + ".asc", longest}) {
        ASSERT_LE(chosen.size(), 255u);
        engine.export_to(dir / chosen);
        EXPECT_TRUE(read_file(dir / chosen).starts_with("base hex timestamps absolute\r\n"));
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

TEST_F(ExportFileTest, OpenFailureThroughAFile)
{
    std::ofstream(dir / "file") << "x";
    EXPECT_EQ(export_error(engine, dir / "file" / "a.asc"), "Cannot open file (Not a directory, error 20)");
}

} // namespace
} // namespace tvr::testing
