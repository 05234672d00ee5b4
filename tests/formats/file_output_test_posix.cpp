// The replacing output on what is not a regular file: devices and pipes are written in place.
#include "core/formats/file_output.h"
#include "tests/support/failure_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace tvr {
namespace {

namespace fs = std::filesystem;

TEST(FileOutputPosix, DevicesAndPipesAreWrittenInPlaceNeverReplaced)
{
    const fs::path dir =
        fs::temp_directory_path() / ("tvr-file-device-" + std::to_string(std::random_device()()));
    fs::create_directories(dir);

    // A character device of its own (the null device's numbers; only root may make one) and a link to
    // it: the node stays a device and nothing is left beside it. The system's /dev/null is never used,
    // so that a fault here cannot replace it.
    const fs::path device = dir / "null";
    if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        fs::create_symlink(device, dir / "null.log");
        {
            auto out = replace_file(dir / "null.log");
            EXPECT_FALSE(out->positioned());
            out->write("(1.000000) can0 123#01\n");
            out->flush();
            out->close();
        }
        struct stat info {};
        ASSERT_EQ(::stat(device.c_str(), &info), 0);
        EXPECT_TRUE(S_ISCHR(info.st_mode));
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "null.log")));
        fs::remove(dir / "null.log");
        fs::remove(device);
    }

    // A FIFO: the reader gets the bytes through it, and the FIFO is still one afterwards.
    const fs::path fifo = dir / "pipe.log";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string got;
    std::thread reader([&] {
        FILE* f = std::fopen(fifo.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        char buffer[64];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, f))
            got.append(buffer, n);
        std::fclose(f);
    });
    {
        auto out = replace_file(fifo);
        out->write("through the pipe\n");
        out->close();
    }
    reader.join();
    EXPECT_EQ(got, "through the pipe\n");
    EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
    // Through a link to the FIFO as well.
    fs::create_symlink(fifo, dir / "link.log");
    std::thread again([&] {
        FILE* f = std::fopen(fifo.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        while (std::fgetc(f) != EOF) {
        }
        std::fclose(f);
    });
    replace_file(dir / "link.log")->close();
    again.join();
    EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 2);
    fs::remove_all(dir);
}

// A part is made under a hidden name and takes its own only with what it holds; a name taken meanwhile
// is refused and left as it is.
TEST(FileOutputPosix, PartTakesItsNameOnlyWhenPublished)
{
    const fs::path dir =
        fs::temp_directory_path() / ("tvr-file-part-" + std::to_string(std::random_device()()));
    fs::create_directories(dir);
    const fs::path path = dir / "run_0001.asc";
    auto part = create_part_file(path);
    part->write("header\r\n");
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 1); // the hidden file
    part->publish();
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
              "header\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 1); // and nothing hidden left
    {
        auto other = create_part_file(dir / "run_0002.asc");
        std::ofstream(dir / "run_0002.asc") << "taken meanwhile";
        EXPECT_EQ(testing::failure_text([&] { other->publish(); }).rfind(part_create_failed, 0), 0u);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 2); // the hidden file went with the part
    part->close();
    fs::remove_all(dir);
}

} // namespace
} // namespace tvr
