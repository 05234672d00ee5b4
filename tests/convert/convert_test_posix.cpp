// tracelet-convert against pipes and signals: a FIFO output is written in place, and SIGTERM during a
// conversion leaves neither a half-written output nor its temporary file.
#include "cli/convert/convert_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tvr {
namespace {

namespace fs = std::filesystem;

struct Dir {
    fs::path path =
        fs::temp_directory_path() / ("tvr_convert_posix_" + std::to_string(std::random_device()()));
    Dir() { fs::create_directories(path); }
    ~Dir() { fs::remove_all(path); }
};

std::string text_of(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int run(const std::vector<std::string>& args)
{
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const int status = convert_cli::convert_main(args, stdin, out, err);
    std::fclose(out);
    std::fclose(err);
    return status;
}

TEST(ConvertPosix, FifoOutputIsWrittenInPlace)
{
    Dir dir;
    std::ofstream(dir.path / "in.asc") << "base hex timestamps absolute\r\n0.000000 1 123 Rx d 1 01\r\n";
    const fs::path fifo = dir.path / "out.log";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string got;
    std::thread reader([&] { got = text_of(fifo); });
    EXPECT_EQ(run({(dir.path / "in.asc").string(), fifo.string()}), 0);
    reader.join();
    EXPECT_EQ(got, "(0000000000.000000) can0 123#01 R\n");
    EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
}

TEST(ConvertPosix, TerminationRemovesTheTemporaryFileAndKeepsTheOutput)
{
    Dir dir;
    const fs::path fifo = dir.path / "in.log";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::ofstream(dir.path / "keep.asc") << "old";
    // The conversion closes its input when it stops; the writer's late line must not end the test.
    const auto pipe_before = std::signal(SIGPIPE, SIG_IGN);
    std::thread writer([&] {
        // Opening waits until the conversion opened its input, with its signal handlers in place.
        std::FILE* f = std::fopen(fifo.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("(1.000000) can0 123#01\n", f);
        std::fflush(f);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::kill(::getpid(), SIGTERM);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::fputs("(2.000000) can0 124#02\n", f);
        std::fclose(f);
    });
    const int status = run({"--from", "candump", fifo.string(), (dir.path / "keep.asc").string()});
    writer.join();
    std::signal(SIGPIPE, pipe_before);
    EXPECT_EQ(status, 128 + SIGTERM);
    EXPECT_EQ(text_of(dir.path / "keep.asc"), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), {}), 2); // the FIFO and the kept output
}

} // namespace
} // namespace tvr
