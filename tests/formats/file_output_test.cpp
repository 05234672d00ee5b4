// The file outputs on real files: positioned rewrites and cuts, and the replacing output's contract.
#include "core/formats/file_output.h"
#include "tests/support/failure_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace tvr {
namespace {

namespace fs = std::filesystem;

class FileOutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("tvr-file-output-" + std::to_string(std::random_device()()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    fs::path dir;
};

TEST_F(FileOutputTest, PartsRewriteAndCutInPlace)
{
    const fs::path path = dir / "run_0001.asc";
    auto part = create_part_file(path);
    ASSERT_TRUE(part->positioned());
    part->write("0123456789");
    part->publish(); // where a part is made under a hidden name, it takes its own now
    part->rewrite(2, "ab");
    EXPECT_EQ(part->size(), 10u);
    part->cut(6);
    part->write("xy"); // at the new end, not past it
    EXPECT_EQ(part->size(), 8u);
    EXPECT_EQ(testing::failure_text([&] { part->rewrite(7, "zzz"); }).rfind(part_write_failed, 0), 0u);
    part->flush();
    part->close();
    part->close();
    EXPECT_EQ(read(path), "01ab45xy");
    // Every failure names the file, so that a message on a console says which one.
    const std::string late = testing::failure_text([&] { part->write("late"); });
    EXPECT_EQ(late.rfind(std::string(part_write_failed) + " (", 0), 0u) << late;
    EXPECT_NE(late.find(path.filename().string() + ": "), std::string::npos) << late;
    EXPECT_EQ(testing::failure_text([&] { part->flush(); }).rfind(part_flush_failed, 0), 0u);
}

TEST_F(FileOutputTest, ReplacingOutputPutsTheFileInPlaceOnlyAtClose)
{
    const fs::path target = dir / "export.asc";
    std::ofstream(target) << "earlier";
    {
        auto file = replace_file(target);
        file->write("abandoned");
        file->flush();
    }
    EXPECT_EQ(read(target), "earlier");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 1);
    auto file = replace_file(target);
    file->write("header\r\n");
    file->rewrite(0, "HEAD");
    file->flush();
    EXPECT_EQ(read(target), "earlier");
    file->close();
    EXPECT_EQ(read(target), "HEADer\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 1);
}

} // namespace
} // namespace tvr
