// Recorder faults and concurrency on real files.
#include "core/recording/recorder.h"

#include "core/formats/asc/asc_lines.h"
#include "tests/recording/recorder_test_util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <thread>

namespace tvr {
namespace {

namespace fs = std::filesystem;
using namespace tvr::recorder_test;

Frame numbered(int i)
{
    return classic(static_cast<std::uint64_t>(i) * 4,
                   {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8)},
                   static_cast<std::uint32_t>(i % 0x800));
}

int open_descriptors()
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// Runs in a child process with a file-size limit, so the kernel refuses writes with EFBIG as it would on a
// full disk. Reports problems on stderr and in the exit code.
void record_beyond_size_limit(const fs::path& path, rlim_t limit)
{
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit size_limit{limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &size_limit) != 0)
        std::_Exit(2);
    std::string problems;
    const int descriptors = open_descriptors();
    {
        Recorder recorder(path, 4000, std::uint64_t{1} << 40, 250000);
        std::string first;
        int appended = 0;
        for (; appended < 1000000 && first.empty(); ++appended)
            first = failure_text([&] { recorder.append(numbered(appended)); });
        // The failure names the part and the system's reason.
        if (first != "Disk recording failed; capture stopped (" + path.parent_path().string() + "/" +
                         path.stem().string() + "_0001.asc: File too large)")
            problems += "first failure: '" + first + "'\n";
        // The count is what is on disk: the whole frame lines after the header.
        const std::string on_disk = read(path.parent_path() / (path.stem().string() + "_0001.asc"));
        std::uint64_t lines = 0;
        for (std::size_t at = on_disk.find("\r\n"); at != std::string::npos;
             at = on_disk.find("\r\n", at + 2))
            ++lines;
        if (recorder.count() != lines - 3)
            problems += "count " + std::to_string(recorder.count()) + " for " + std::to_string(lines - 3) +
                        " frame lines on disk\n";
        if (recorder.count() >= static_cast<std::uint64_t>(appended - 1))
            problems += "frames never written were counted\n";
        const std::string earlier = "Recording file has an earlier write failure";
        if (failure_text([&] { recorder.append(numbered(0)); }) != earlier)
            problems += "append after failure\n";
        if (failure_text([&] { recorder.marker({0, 0, 1}); }) != earlier)
            problems += "marker after failure\n";
        if (failure_text([&] { recorder.integrity(true, 1); }) != earlier)
            problems += "integrity after failure\n";
        if (failure_text([&] { recorder.close(); }) != earlier)
            problems += "close after failure\n";
    }
    if (open_descriptors() != descriptors)
        problems += "descriptor not released\n";
    std::fputs(problems.c_str(), stderr);
    std::_Exit(problems.empty() ? 0 : 1);
}

TEST(RecorderDisk, FullDiskFailsAndKeepsWhatWasWritten)
{
    Scratch scratch;
    constexpr rlim_t limit = 100003; // not on a line boundary: the last write is cut short by the kernel
    EXPECT_EXIT(record_beyond_size_limit(scratch.dir / "full.asc", limit), ::testing::ExitedWithCode(0),
                "^$");

    // The part ends with the last line that was written whole; the torn one was cut away.
    std::string expected = header;
    for (int i = 0;; ++i) {
        const std::string line = asc(numbered(i), 4000);
        if (expected.size() + line.size() > limit)
            break;
        expected += line;
    }
    const std::string written = read(scratch.dir / "full_0001.asc");
    EXPECT_LT(written.size(), limit);
    EXPECT_TRUE(written == expected);
    EXPECT_EQ(names(scratch.dir), std::vector<std::string>{"full_0001.asc"});
}

// In a child process: a recording started where not even its header fits. Exits with 0 when it fails
// saying so, with the part's path and the system's reason (standard error is under the limit too).
void start_beyond_size_limit(const fs::path& path)
{
    std::signal(SIGXFSZ, SIG_IGN); // as the programs do: the write fails instead
    const rlimit size_limit{10, 10};
    if (setrlimit(RLIMIT_FSIZE, &size_limit) != 0)
        std::_Exit(2);
    const std::string text = failure_text([&] { Recorder(path, 4000, 1 << 20, 250000); });
    std::_Exit(text == "Disk recording failed; capture stopped (" + Recorder::part_path(path, 1).string() +
                           ": File too large)"
                   ? 0
                   : 1);
}

// A part takes its name only with its header in it: a limit below the header's size, as a full disk
// at the start, leaves no part at all (and nothing hidden), where an empty part was left before.
TEST(RecorderDisk, NoPartExistsWithoutItsHeader)
{
    Scratch scratch;
    EXPECT_EXIT(start_beyond_size_limit(scratch.dir / "run.asc"), ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(names(scratch.dir).empty());

    // Every part of a recording holds its header from the moment it exists.
    Recorder recorder(scratch.dir / "run.asc", 4000, 1024, 250000);
    for (int i = 0; i < 200; ++i) {
        recorder.append(numbered(i));
        for (const std::string& name : names(scratch.dir))
            ASSERT_EQ(read(scratch.dir / name).substr(0, header.size()), header) << name;
    }
    recorder.close();
    EXPECT_GE(names(scratch.dir).size(), 3u);
}

// A part deleted while it is recorded, or the folder it is in, fails the recording at the next
// write-out with the path and the reason, instead of writing on into a file nobody can reach.
TEST(RecorderDisk, DeletedPartOrFolderFailsAtTheNextWriteOut)
{
    for (const bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "folder" : "part");
        Scratch scratch;
        const fs::path dir = scratch.dir / "out";
        fs::create_directories(dir);
        auto now = std::chrono::steady_clock::now();
        Recorder recorder(dir / "run.asc", 4000, 1 << 20, 250000);
        recorder.append(numbered(0));
        recorder.tick(now += std::chrono::seconds(2));
        if (folder)
            fs::remove_all(dir);
        else
            fs::remove(dir / "run_0001.asc");
        recorder.append(numbered(1));
        const std::string text = failure_text([&] { recorder.tick(now += std::chrono::seconds(2)); });
        EXPECT_EQ(text.rfind(
                      "Disk recording failed; capture stopped (" + (dir / "run_0001.asc").string() + ": ", 0),
                  0u)
            << text;
        EXPECT_EQ(failure_text([&] { recorder.close(); }), "Recording file has an earlier write failure");
    }
}

// One thread appends frames and capture lines while another adds markers and notes, across part changes.
// Every line must arrive whole and each thread's lines in the order of its calls.
TEST(RecorderDisk, ConcurrentCallsKeepLinesWhole)
{
    Scratch scratch;
    constexpr int frames = 20000;
    constexpr int marks = 2000;
    {
        Recorder recorder(scratch.dir / "mt.asc", 4000, 64 * 1024, 250000);
        std::thread worker([&] {
            for (int i = 0; i < frames; ++i) {
                if (i % 100 == 0)
                    recorder.integrity(true, static_cast<std::uint32_t>(i / 100));
                recorder.append(numbered(i));
            }
        });
        std::uint64_t last_count = 0;
        for (int j = 0; j < marks; ++j) {
            recorder.marker({0, static_cast<std::uint64_t>(j), static_cast<std::uint32_t>(1 + j % 3)});
            recorder.note("note " + std::to_string(j));
            const std::uint64_t now = recorder.count();
            EXPECT_GE(now, last_count);
            last_count = now;
        }
        worker.join();
        recorder.close();
        EXPECT_EQ(recorder.count(), static_cast<std::uint64_t>(frames));
    }

    int frame = 0, capture = 0, mark = 0, note = 0;
    std::string last_capture;
    std::uint32_t part = 1;
    for (; fs::exists(Recorder::part_path(scratch.dir / "mt.asc", part)); ++part) {
        std::string text = read(Recorder::part_path(scratch.dir / "mt.asc", part));
        ASSERT_EQ(text.substr(0, header.size()), header) << part;
        text.erase(0, header.size());
        if (!last_capture.empty()) {
            ASSERT_EQ(text.substr(0, last_capture.size()), last_capture) << part;
            text.erase(0, last_capture.size());
        }
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find("\r\n", at);
            ASSERT_NE(end, std::string::npos) << "unterminated line in part " << part;
            const std::string line = text.substr(at, end + 2 - at);
            at = end + 2;
            if (frame < frames && line == asc(numbered(frame), 4000)) {
                ++frame;
            } else if (line == asc_capture_line(true, static_cast<std::uint32_t>(capture))) {
                last_capture = line;
                ++capture;
            } else if (mark < marks && line == asc_marker({0, static_cast<std::uint64_t>(mark),
                                                           static_cast<std::uint32_t>(1 + mark % 3)},
                                                          4000)) {
                ++mark;
            } else if (line == "// note " + std::to_string(note) + "\r\n") {
                ++note;
            } else {
                FAIL() << "unexpected line in part " << part << ": " << line;
            }
        }
    }
    EXPECT_EQ(frame, frames);
    EXPECT_EQ(capture, frames / 100);
    EXPECT_EQ(mark, marks);
    EXPECT_EQ(note, marks);
    EXPECT_GT(part, 3u); // the split size made the worker change parts while markers arrived
}

} // namespace
} // namespace tvr
