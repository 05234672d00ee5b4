#include "core/recording/recorder.h"

#include "core/formats/asc/asc_lines.h"
#include "tests/recording/recorder_test_util.h"
#include "tests/support/part_refusal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace tvr {
namespace {

namespace fs = std::filesystem;
using namespace tvr::recorder_test;

// In-memory files that can be told to fail, to reach the failure paths deterministically.
struct FakeDisk {
    std::map<std::string, std::string> files;
    std::vector<std::size_t> writes; // size of every write call, in order
    int flushes = 0;
    int open_files = 0;
    bool fail_write = false;
    std::size_t take_before_failing = 0; // bytes a failing write still takes
    bool fail_flush = false;

    OutputOpener opener()
    {
        return [this](const fs::path& path) -> std::unique_ptr<TraceOutput> {
            if (files.count(path.string()))
                throw std::runtime_error("Cannot create recording part; choose a new recording filename");
            files[path.string()];
            return std::make_unique<File>(*this, path.string());
        };
    }

    class File final : public TraceOutput {
    public:
        File(FakeDisk& disk, std::string name) : disk(disk), name(std::move(name)) { ++disk.open_files; }
        ~File() override { close(); }
        void write(std::string_view bytes) override
        {
            disk.writes.push_back(bytes.size());
            if (disk.fail_write) {
                disk.files[name].append(bytes.substr(0, disk.take_before_failing));
                throw std::runtime_error("Disk recording failed; capture stopped");
            }
            disk.files[name].append(bytes);
        }
        std::uint64_t size() const override { return disk.files[name].size(); }
        bool positioned() const override { return true; }
        void cut(std::uint64_t size) override { disk.files[name].resize(size); }
        void flush() override
        {
            ++disk.flushes;
            if (disk.fail_flush)
                throw std::runtime_error("Recording flush failed");
        }
        void close() override
        {
            if (open)
                --disk.open_files;
            open = false;
        }

    private:
        FakeDisk& disk;
        std::string name;
        bool open = true;
    };
};

TEST(Recorder, WorkedExampleByteForByte)
{
    Scratch scratch;
    {
        Recorder recorder(scratch.dir / "run.asc", 4000, std::uint64_t{1} << 40, 250000);
        recorder.integrity(true, 0);
        recorder.append(classic(0, {1, 2}));
        recorder.append(classic(4000, {3, 4}));
        recorder.marker({1, 4000, 1});
        // Stop sequence: unchanged capture state, no stop reason.
        recorder.integrity(true, 0);
        recorder.close();
        EXPECT_EQ(recorder.count(), 2u);
    }
    EXPECT_EQ(names(scratch.dir), std::vector<std::string>{"run_0001.asc"});
    EXPECT_EQ(read(scratch.dir / "run_0001.asc"), header + "// NELVAR_CAPTURE 1 0\r\n"
                                                           "0.000000 1 123 Rx d 2 01 02\r\n"
                                                           "1.000000 1 123 Rx d 2 03 04\r\n"
                                                           "// NELVAR_MARKER 1.000000 1\r\n");
}

TEST(Recorder, StopSequenceAfterFailure)
{
    Scratch scratch;
    Recorder recorder(scratch.dir / "demo.asc", 4000, 8388608, 250000);
    recorder.append(classic(6, {}));
    recorder.integrity(false, 0);
    recorder.note("NELVAR_STOP USB device disconnected");
    recorder.close();
    EXPECT_EQ(read(scratch.dir / "demo_0001.asc"), header + "0.001500 1 123 Rx d 0 \r\n"
                                                            "// NELVAR_CAPTURE 0 0\r\n"
                                                            "// NELVAR_STOP USB device disconnected\r\n");
}

TEST(Recorder, Settings)
{
    Scratch scratch;
    const fs::path path = scratch.dir / "run.asc";
    struct Case {
        std::uint32_t rate;
        std::uint64_t split;
        std::uint32_t limit;
    };
    for (const Case& c : {Case{0, 1024, 1}, Case{4000, 1023, 1}, Case{4000, 1024, 0}})
        EXPECT_EQ(failure_text([&] { Recorder(path, c.rate, c.split, c.limit); }),
                  "Invalid recorder settings");
    EXPECT_TRUE(fs::is_empty(scratch.dir));
    Recorder accepted(path, 1, 1024, 1);
    EXPECT_TRUE(fs::exists(scratch.dir / "run_0001.asc"));
}

TEST(Recorder, PartNames)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/data/run.asc", "/data/run_0001.asc"},
        {"/data/trace.csv", "/data/trace_0001.asc"},
        {"/data/trace", "/data/trace_0001.asc"},
        {"/data/.hidden", "/data/.hidden_0001.asc"},
        {"/data/a.b.c", "/data/a.b_0001.asc"},
        {"/data.d/run", "/data.d/run_0001.asc"},
        {"run.asc", "run_0001.asc"}, // no directory: the current one
    };
    for (auto [chosen, part] : cases)
        EXPECT_EQ(Recorder::part_path(chosen, 1), fs::path(part)) << chosen;
    EXPECT_EQ(Recorder::part_path("run.asc", 12), fs::path("run_0012.asc"));
    EXPECT_EQ(Recorder::part_path("run.asc", 9999), fs::path("run_9999.asc"));
    EXPECT_EQ(Recorder::part_path("run.asc", 10000), fs::path("run_10000.asc"));

    // A bare name records into the current directory.
    Scratch scratch;
    const fs::path previous = fs::current_path();
    fs::current_path(scratch.dir);
    try {
        Recorder recorder("bare", 4000, 1024, 1);
    } catch (...) {
        fs::current_path(previous);
        throw;
    }
    fs::current_path(previous);
    EXPECT_EQ(names(scratch.dir), std::vector<std::string>{"bare_0001.asc"});
}

// The split test uses the running byte count of the part, header and repeated capture line included.
TEST(Recorder, SplitsBySize)
{
    const std::string capture = "// NELVAR_CAPTURE 1 4000000000\r\n";
    const std::string frame_line = "0.000000 1 123 Rx d 2 01 02\r\n";
    const std::string empty_line = "0.000000 1 123 Rx d 0 \r\n"; // shorter than the capture line
    for (std::size_t over : {0, 1}) {
        SCOPED_TRACE(over);
        FakeDisk disk;
        Recorder recorder("run.asc", 4000, 1024, 250000, disk.opener());
        recorder.integrity(true, 4000000000u);
        // Pad part 1 so that the next frame line ends exactly at 1024 bytes (+ over).
        const std::string pad(1024 + over - header.size() - capture.size() - frame_line.size() - 5, 'p');
        recorder.note(pad);
        recorder.append(classic(0, {1, 2}));
        EXPECT_EQ(disk.files.size(), 1 + over);
        if (over == 0) {
            recorder.append(classic(0, {1, 2}));
            EXPECT_EQ(disk.files.size(), 2u);
        }
        // Part 2 starts with the repeated capture line, counted in its size. Fill it to exactly 1024
        // bytes: a frame line shorter than that capture line still starts part 3.
        const std::size_t used = header.size() + capture.size() + frame_line.size();
        recorder.note(std::string(1024 - used - 5, 'q'));
        recorder.append(classic(0, {}));
        recorder.close();

        ASSERT_EQ(disk.files.size(), 3u);
        EXPECT_EQ(disk.files["run_0001.asc"],
                  header + capture + "// " + pad + "\r\n" + (over ? "" : frame_line));
        EXPECT_EQ(disk.files["run_0001.asc"].size(), over ? 1025 - frame_line.size() : 1024u);
        EXPECT_EQ(disk.files["run_0002.asc"].size(), 1024u);
        EXPECT_EQ(disk.files["run_0002.asc"].substr(0, used), header + capture + frame_line);
        EXPECT_EQ(disk.files["run_0003.asc"], header + capture + empty_line);
    }
}

TEST(Recorder, SplitsByFrameCount)
{
    FakeDisk disk;
    Recorder recorder("run.asc", 4000, std::uint64_t{1} << 40, 250000, disk.opener());
    const std::string line = asc(classic(0, {}), 4000);
    for (int i = 0; i < 250000; ++i)
        recorder.append(classic(0, {}));
    recorder.marker({0, 0, 1}); // markers never start a part
    EXPECT_EQ(disk.files.size(), 1u);
    recorder.append(classic(0, {}));
    recorder.close();
    EXPECT_EQ(recorder.count(), 250001u);
    ASSERT_EQ(disk.files.size(), 2u);
    EXPECT_EQ(disk.files["run_0001.asc"].size(),
              header.size() + 250000 * line.size() + asc_marker({0, 0, 1}, 4000).size());
    EXPECT_EQ(disk.files["run_0002.asc"], header + line);
}

TEST(Recorder, CaptureLineOnlyOnChange)
{
    FakeDisk disk;
    Recorder recorder("run.asc", 4000, std::uint64_t{1} << 40, 1, disk.opener());
    recorder.integrity(true, 0);
    recorder.integrity(true, 0);
    recorder.append(classic(0, {}));
    recorder.integrity(true, 3);
    recorder.append(classic(4, {}));
    recorder.integrity(true, 3);
    recorder.close();
    const std::string line0 = asc(classic(0, {}), 4000);
    const std::string line1 = asc(classic(4, {}), 4000);
    EXPECT_EQ(disk.files["run_0001.asc"],
              header + "// NELVAR_CAPTURE 1 0\r\n" + line0 + "// NELVAR_CAPTURE 1 3\r\n");
    EXPECT_EQ(disk.files["run_0002.asc"], header + "// NELVAR_CAPTURE 1 3\r\n" + line1);
}

// A part gets its header at once; lines reach the system only in blocks: after 256 queued lines or
// beyond 65535 bytes; flushes only at the end of a part.
TEST(Recorder, WritesOutInBlocks)
{
    FakeDisk disk;
    Recorder recorder("run.asc", 4000, std::uint64_t{1} << 40, 250000, disk.opener());
    EXPECT_EQ(disk.writes, std::vector<std::size_t>{header.size()});
    disk.writes.clear();
    const std::string line = asc(classic(0, {1}), 4000);
    for (int i = 0; i < 255; ++i)
        recorder.append(classic(0, {1}));
    EXPECT_TRUE(disk.writes.empty());
    recorder.append(classic(0, {1}));
    EXPECT_EQ(disk.writes, std::vector<std::size_t>{256 * line.size()});

    // 65 notes of 1005 bytes stay below the byte limit; the 66th goes beyond it.
    disk.writes.clear();
    const std::string text(1000, 'n');
    for (int i = 0; i < 65; ++i)
        recorder.note(text);
    EXPECT_TRUE(disk.writes.empty());
    recorder.note(text);
    EXPECT_EQ(disk.writes, std::vector<std::size_t>{66 * 1005});
    EXPECT_EQ(disk.flushes, 0);
    recorder.close();
    EXPECT_EQ(disk.flushes, 1);
    EXPECT_EQ(disk.open_files, 0);
}

TEST(Recorder, ClosedState)
{
    FakeDisk disk;
    Recorder recorder("run.asc", 4000, 1024, 1, disk.opener());
    recorder.append(classic(0, {}));
    recorder.close();
    recorder.close(); // does nothing
    EXPECT_EQ(disk.flushes, 1);
    const std::string closed = "Recording is closed";
    EXPECT_EQ(failure_text([&] { recorder.append(classic(0, {})); }), closed);
    EXPECT_EQ(failure_text([&] { recorder.marker({0, 0, 1}); }), closed);
    EXPECT_EQ(failure_text([&] { recorder.note("late"); }), closed);
    EXPECT_EQ(failure_text([&] { recorder.integrity(true, 1); }), closed);
    EXPECT_EQ(recorder.count(), 1u);
    EXPECT_EQ(disk.files.size(), 1u);
}

TEST(Recorder, InvalidLinesWriteNothing)
{
    FakeDisk disk;
    Recorder recorder("run.asc", 4000, 1024, 250000, disk.opener());
    Frame bad = classic(0, {});
    bad.flags = LIN;
    bad.bus = 2;
    EXPECT_EQ(failure_text([&] { recorder.append(bad); }), "Invalid LIN frame");
    EXPECT_EQ(failure_text([&] { recorder.marker({0, 0, 4}); }), "Invalid marker event");
    EXPECT_EQ(recorder.count(), 0u);
    recorder.append(classic(0, {})); // the recording goes on
    recorder.close();
    EXPECT_EQ(disk.files["run_0001.asc"], header + asc(classic(0, {}), 4000));
}

TEST(Recorder, FailedWriteIsFinal)
{
    FakeDisk disk;
    {
        Recorder recorder("run.asc", 4000, std::uint64_t{1} << 40, 250000, disk.opener());
        for (int i = 0; i < 255; ++i)
            recorder.append(classic(0, {}));
        disk.fail_write = true;
        EXPECT_EQ(failure_text([&] { recorder.append(classic(0, {})); }),
                  "Disk recording failed; capture stopped");
        EXPECT_EQ(recorder.count(), 0u); // none of them reached the disk
        disk.fail_write = false;         // the mark stays even when the disk would accept data again
        const std::string earlier = "Recording file has an earlier write failure";
        EXPECT_EQ(failure_text([&] { recorder.append(classic(0, {})); }), earlier);
        EXPECT_EQ(failure_text([&] { recorder.marker({0, 0, 1}); }), earlier);
        EXPECT_EQ(failure_text([&] { recorder.note("x"); }), earlier);
        EXPECT_EQ(failure_text([&] { recorder.integrity(true, 9); }), earlier);
        EXPECT_EQ(failure_text([&] { recorder.close(); }), earlier);
        EXPECT_EQ(failure_text([&] { recorder.close(); }), earlier);
        EXPECT_EQ(recorder.count(), 0u);
        EXPECT_EQ(disk.open_files, 1);
    }
    EXPECT_EQ(disk.open_files, 0); // released by the destructor
    EXPECT_EQ(disk.flushes, 0);    // without a flush
    EXPECT_EQ(disk.files["run_0001.asc"], header);
}

// A write the disk takes only part of: the part ends with its last whole line, and the count is the
// frames in it.
TEST(Recorder, FailedWriteIsCutBackToTheLastWholeLine)
{
    FakeDisk disk;
    Recorder recorder("run.asc", 4000, std::uint64_t{1} << 40, 250000, disk.opener());
    recorder.integrity(true, 0);
    const std::string capture = asc_capture_line(true, 0);
    const std::string line = asc(classic(0, {1}), 4000);
    for (int i = 0; i < 100; ++i)
        recorder.append(classic(0, {1}));
    disk.fail_write = true;
    disk.take_before_failing = capture.size() + 10 * line.size() + 5; // the header is there already
    EXPECT_EQ(failure_text([&] { recorder.close(); }), "Disk recording failed; capture stopped");
    EXPECT_EQ(
        disk.files["run_0001.asc"], header + capture + [&] {
            std::string ten;
            for (int i = 0; i < 10; ++i)
                ten += line;
            return ten;
        }());
    EXPECT_EQ(recorder.count(), 10u);
}

// Lines wait in memory for at most a second: the tick before a second has passed since the last
// write-out (judged by the ticks' own spacing) hands them to the system. The header is out at once.
TEST(Recorder, TickWritesOutWithinASecond)
{
    using std::chrono::milliseconds;
    FakeDisk disk;
    const auto start = std::chrono::steady_clock::now();
    Recorder recorder("run.asc", 4000, std::uint64_t{1} << 40, 250000, disk.opener());
    EXPECT_EQ(disk.files["run_0001.asc"], header); // not only in memory
    disk.writes.clear();
    // Ticks every 300 ms with a frame before each: every write-out comes at most a second after the
    // one before (at 900 ms, not at the first tick past a second, 1200 ms), and none much sooner.
    auto last = start;
    std::vector<long> gaps;
    for (int t = 300; t <= 6000; t += 300) {
        recorder.append(classic(0, {1}));
        const std::size_t before = disk.writes.size();
        recorder.tick(start + milliseconds(t));
        if (disk.writes.size() != before) {
            gaps.push_back(static_cast<long>((start + milliseconds(t) - last) / milliseconds(1)));
            last = start + milliseconds(t);
        }
    }
    ASSERT_GE(gaps.size(), 5u);
    for (long gap : gaps) {
        EXPECT_LE(gap, 1000);
        EXPECT_GE(gap, 700);
    }
    recorder.tick(start + milliseconds(7000));
    const std::size_t writes = disk.writes.size();
    recorder.tick(start + milliseconds(9000)); // nothing buffered: no empty write
    EXPECT_EQ(disk.writes.size(), writes);
    EXPECT_EQ(disk.flushes, 0); // handing out is not flushing
    recorder.close();
}

TEST(Recorder, FailedFlushIsFinal)
{
    for (bool at_rotation : {false, true}) {
        SCOPED_TRACE(at_rotation);
        FakeDisk disk;
        {
            Recorder recorder("run.asc", 4000, 1024, 1, disk.opener());
            recorder.append(classic(0, {}));
            disk.fail_flush = true;
            if (at_rotation) {
                EXPECT_EQ(failure_text([&] { recorder.append(classic(0, {})); }), "Recording flush failed");
                EXPECT_EQ(disk.files.size(), 1u); // no next part after a failed end of part
                EXPECT_EQ(recorder.count(), 1u);
            } else {
                EXPECT_EQ(failure_text([&] { recorder.close(); }), "Recording flush failed");
            }
            EXPECT_EQ(failure_text([&] { recorder.close(); }), "Recording file has an earlier write failure");
            EXPECT_EQ(disk.open_files, 1);
        }
        EXPECT_EQ(disk.open_files, 0);
        EXPECT_EQ(disk.flushes, 1);
        // The data went out before the flush was asked for.
        EXPECT_EQ(disk.files["run_0001.asc"], header + asc(classic(0, {}), 4000));
    }
}

TEST(Recorder, PartCannotBeCreated)
{
    const std::string message = "Cannot create recording part; choose a new recording filename";
    Scratch scratch;
    std::ofstream(scratch.dir / "run_0001.asc") << "keep";
    std::ofstream(scratch.dir / "plain") << "file";
    // The text names the part and the system's reason.
    const std::pair<fs::path, const char*> cases[] = {
        {scratch.dir / "run.asc", "File exists"},                           // part 1 exists
        {scratch.dir / "missing" / "run.asc", "No such file or directory"}, // directory does not exist
        {scratch.dir / "plain" / "run.asc", "Not a directory"}, // a path component is a regular file
    };
    for (const auto& c : cases) {
        const fs::path& path = c.first; // a named variable: lambdas cannot capture structured bindings
        const std::string text = failure_text([&] { Recorder(path, 4000, 1024, 250000); });
        const std::string named = message + " (" + Recorder::part_path(path, 1).string() + ": ";
        EXPECT_EQ(text.substr(0, named.size()), named) << text;
#ifndef _WIN32
        EXPECT_EQ(text.substr(named.size()), std::string(c.second) + ")");
#endif
    }
    EXPECT_EQ(read(scratch.dir / "run_0001.asc"), "keep");
    EXPECT_EQ(names(scratch.dir), (std::vector<std::string>{"plain", "run_0001.asc"}));
}

TEST(Recorder, LaterPartCannotBeCreated)
{
    Scratch scratch;
    std::ofstream(scratch.dir / "run_0002.asc") << "keep";
    Recorder recorder(scratch.dir / "run.asc", 4000, 1024, 1);
    recorder.append(classic(0, {}));
    const std::string failure = testing::part_exists_refusal(scratch.dir / "run_0002.asc");
    EXPECT_EQ(failure_text([&] { recorder.append(classic(4, {})); }), failure);
    EXPECT_EQ(failure_text([&] { recorder.append(classic(8, {})); }), "Recording is closed");
    recorder.close();
    EXPECT_EQ(recorder.count(), 1u);
    EXPECT_EQ(recorder.parts(), 1u); // the file in the way is not one of the recording's parts
    // The last part says why the recording ended there.
    EXPECT_EQ(read(scratch.dir / "run_0001.asc"),
              header + asc(classic(0, {}), 4000) + asc_stop_line(failure));
    EXPECT_EQ(read(scratch.dir / "run_0002.asc"), "keep");
}

} // namespace
} // namespace tvr
