#include "core/formats/asc/asc_lines.h"
#include "core/version.h"
#include "fake_window.h"
#include "tests/engine/open_error_text.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tvr::testing {
namespace {

constexpr std::string_view preamble =
    "base hex timestamps absolute\r\n"
    "no internal events logged\r\n"
    "// Nelvar Tracelet V2 " TVR_VERSION "; one-click markers are timestamped comments\r\n";

struct ExportTest : ::testing::Test {
    TempDir dir;
    FakeWindow window;
    FakeClock clock;
    Engine engine{window, clock};

    // Two frames of 0x123 a second apart, Mark 1 on the second.
    void worked_example()
    {
        Frame first = can_frame(0x123, 0, 0);
        Frame second = can_frame(0x123, 0, 4000);
        second.data[0] = 3;
        second.data[1] = 4;
        engine.capture().hand_over().session_opened({-1, 0, 0, true, ""});
        engine.capture().hand_over().queue(std::vector<Frame>{first, second});
    }
};

TEST_F(ExportTest, WorkedExampleByteForByte)
{
    worked_example();
    engine.add_marker(1);
    ASSERT_TRUE(engine.capture().dirty());
    engine.export_to(dir / "run.asc");
    EXPECT_EQ(read_file(dir / "run.asc"), std::string(preamble) + "// NELVAR_CAPTURE 1 0\r\n"
                                                                  "0.000000 1 123 Rx d 2 01 02\r\n"
                                                                  "// NELVAR_MARKER 1.000000 1\r\n"
                                                                  "1.000000 1 123 Rx d 2 03 04\r\n");
    EXPECT_EQ(engine.status(), "Exported 2 frames and 1 marker event to ASC.");
    EXPECT_FALSE(engine.capture().dirty());
    // Nothing but the export is left in the directory.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST_F(ExportTest, MarkersSortedStablyAndStopLine)
{
    deliver(engine,
            {can_frame(0xFF, 0, 0), can_frame(0x100, 0, 3), can_frame(0x101, 0, 5), can_frame(0x102, 0, 5)});
    engine.store().set_markers({{2, 5, 1}, {2, 5, 2}, {1, 3, 3}, {3, 9, 1}});
    engine.capture().hand_over().set_capture_error("Host receive queue full; capture stopped");
    engine.capture().hand_over().session_opened({-1, 0, 1, false, ""});
    engine.collect();
    engine.export_to(dir / "m.asc");
    EXPECT_EQ(read_file(dir / "m.asc"), std::string(preamble) +
                                            "// NELVAR_CAPTURE 0 0\r\n"
                                            "// NELVAR_STOP Host receive queue full; capture stopped\r\n"
                                            "0.000000 1 FF Rx d 2 01 02\r\n"
                                            "// NELVAR_MARKER 3.000000 3\r\n"
                                            "3.000000 1 100 Rx d 2 01 02\r\n"
                                            "// NELVAR_MARKER 5.000000 1\r\n"
                                            "// NELVAR_MARKER 5.000000 2\r\n"
                                            "5.000000 1 101 Rx d 2 01 02\r\n"
                                            "5.000000 1 102 Rx d 2 01 02\r\n"
                                            "// NELVAR_MARKER 9.000000 1\r\n");
}

TEST_F(ExportTest, NoFramesWritesPreambleAndEveryMarker)
{
    engine.store().set_markers({{0, 0, 1}, {0, 0, 2}, {0, 4000, 3}});
    engine.capture().unsaved();
    engine.export_to(dir / "empty.asc");
    EXPECT_EQ(read_file(dir / "empty.asc"), std::string(preamble) + "// NELVAR_CAPTURE 0 0\r\n"
                                                                    "// NELVAR_MARKER 0.000000 1\r\n"
                                                                    "// NELVAR_MARKER 0.000000 2\r\n"
                                                                    "// NELVAR_MARKER 1.000000 3\r\n");
    EXPECT_EQ(engine.status(), "Exported 0 frames and 3 marker events to ASC.");
    EXPECT_FALSE(engine.capture().dirty());
}

TEST_F(ExportTest, ChoosesFormatByExtension)
{
    std::filesystem::create_directory(dir / "logs.old");
    struct Case {
        std::string name;
        unsigned baud;
        bool accepted;
    };
    const Case cases[] = {
        {"UP.ASC", 0, true},       {"lin.asc", 19200, true},   {"can.csv", 0, false},
        {"lin.CSV", 9600, true},   {"logs.old/run", 0, false}, {"trace.txt", 19200, false},
        {"noextension", 0, false},
    };
    for (const Case& c : cases) {
        window.baud = c.baud;
        const std::string error = export_error(engine, dir / c.name);
        if (c.accepted) {
            EXPECT_EQ(error, "") << c.name;
        } else {
            // One current text: every writable format of the protocol, by extension.
            EXPECT_TRUE(
                error.starts_with(std::string("Give the file the extension of a format that carries ") +
                                  (c.baud ? "LIN: .asc (ASC), .blf (BLF)" : "CAN: .asc (ASC), .blf (BLF)")))
                << error;
            EXPECT_EQ(error.find(".log (candump)") != std::string::npos, c.baud == 0) << error;
            EXPECT_EQ(error.find(".csv (LIN CSV)") != std::string::npos, c.baud != 0) << error;
        }
        EXPECT_EQ(std::filesystem::exists(dir / c.name), c.accepted) << c.name;
    }
}

TEST_F(ExportTest, LinCsvHasNoMarkerLinesAndKeepsDirty)
{
    window.baud = 19200;
    engine.select_protocol(true);
    Frame lin = demo_frame(0, 4000, true);
    deliver(engine, {lin, can_frame(0x100, 0, 10)});
    engine.add_marker(1); // on the CAN frame, which the LIN filter leaves out
    engine.export_to(dir / "lin.csv");
    EXPECT_EQ(
        read_file(dir / "lin.csv"),
        "time_seconds,bus,id_hex,pid_hex,length,data_hex,checksum_hex,checksum_type,errors,marker_bits\r\n"
        "0.000000,0,0x1,0xC1,2,00 17,0x27,Enhanced,\"\",0\r\n");
    EXPECT_EQ(engine.status(), "Exported 1 frame.");
    EXPECT_TRUE(engine.capture().dirty());
    engine.export_to(dir / "lin.asc"); // the CAN frame is filtered out: still not everything saved
    EXPECT_TRUE(engine.capture().dirty());
}

TEST_F(ExportTest, CompleteLinCsvCountsAsSaved)
{
    window.baud = 19200;
    engine.select_protocol(true);
    deliver(engine, {demo_frame(0, 4000, true), demo_frame(1, 4000, true)});
    ASSERT_TRUE(engine.capture().dirty());
    engine.export_to(dir / "all.csv");
    EXPECT_FALSE(engine.capture().dirty());
    EXPECT_TRUE(engine.confirm_discard()); // no question after the export
}

TEST_F(ExportTest, RefusesWhileCapturingAndInvalidFramesBeforeOpening)
{
    engine.start_capture(true);
    EXPECT_EQ(export_error(engine, dir / "a.asc"), "Stop capture before exporting retained data");
    engine.stop_capture();
    Frame bad = can_frame(0x800, 0, 100); // standard frame with an 12-bit identifier
    deliver(engine, {bad});
    EXPECT_EQ(export_error(engine, dir / "a.asc"), "CAN ID requires an explicit extended flag");
    EXPECT_FALSE(std::filesystem::exists(dir / "a.asc"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 0);
}

// An export file that fails at a chosen step.
class FailingOutput final : public TraceOutput {
public:
    enum Step { none, write_step, flush_step, commit_step };
    FailingOutput(Step fail, int good_writes, std::vector<std::string>& log)
        : fail(fail), good_writes(good_writes), log(log)
    {
    }
    ~FailingOutput() override { log.push_back(committed ? "closed" : "discarded"); }
    void write(std::string_view bytes) override
    {
        log.push_back("write " + std::to_string(bytes.size()));
        if (fail == write_step && good_writes-- <= 0)
            throw std::runtime_error(std::string(export_write_failed));
        written += bytes.size();
    }
    std::uint64_t size() const override { return written; }
    void flush() override
    {
        if (fail == flush_step)
            throw std::runtime_error(std::string(export_flush_failed));
    }
    void close() override
    {
        if (fail == commit_step)
            throw std::runtime_error(std::string(export_write_failed));
        committed = true;
    }

private:
    Step fail;
    int good_writes;
    std::vector<std::string>& log;
    std::uint64_t written = 0;
    bool committed = false;
};

TEST_F(ExportTest, FailureTextsAndBlockWrites)
{
    std::vector<Frame> frames;
    for (std::uint32_t i = 0; i < 3000; ++i)
        frames.push_back(can_frame(0x100, 0, i, 8));
    deliver(engine, frames);
    struct Case {
        FailingOutput::Step step;
        int good_writes;
        const char* message;
    };
    const Case cases[] = {
        {FailingOutput::write_step, 0, "Write failed; output is incomplete"}, // header and first block
        {FailingOutput::write_step, 1, "Write failed; output is incomplete"}, // second block
        {FailingOutput::flush_step, 0, "Could not flush output file"},
        {FailingOutput::commit_step, 0, "Write failed; output is incomplete"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> log;
        engine.seams().output_files = [&](const std::filesystem::path&) {
            return std::make_unique<FailingOutput>(c.step, c.good_writes, log);
        };
        EXPECT_EQ(export_error(engine, dir / "x.asc"), c.message);
        EXPECT_EQ(log.back(), "discarded");
        EXPECT_TRUE(engine.capture().dirty());
    }
    std::vector<std::string> log;
    engine.seams().output_files = [&](const std::filesystem::path&) {
        return std::make_unique<FailingOutput>(FailingOutput::none, 0, log);
    };
    engine.export_to(dir / "x.asc");
    // Each block as soon as it holds more than 65535 bytes (header and capture line of 23 bytes in the
    // first, frame lines of 47 bytes), then the rest.
    const std::size_t head = asc_export_header.size() + 23;
    const std::size_t first_lines = (65536 - head + 46) / 47;
    const std::size_t block_lines = 65536 / 47 + 1;
    const std::string first = "write " + std::to_string(head + first_lines * 47);
    const std::string block = "write " + std::to_string(block_lines * 47);
    const std::string rest = "write " + std::to_string((3000 - first_lines - block_lines) * 47);
    EXPECT_EQ(log, (std::vector<std::string>{first, block, rest, "closed"}));
    EXPECT_FALSE(engine.capture().dirty());
}

TEST_F(ExportTest, FailedExportKeepsTheFileItWouldReplace)
{
    deliver(engine, {can_frame(0x100, 0, 0)});
    std::ofstream(dir / "keep.asc") << "earlier export";
    engine.seams().output_files = [](const std::filesystem::path& target) {
        struct Flushless final : TraceOutput {
            std::unique_ptr<TraceOutput> real;
            void write(std::string_view bytes) override { real->write(bytes); }
            std::uint64_t size() const override { return real->size(); }
            void flush() override { throw std::runtime_error(std::string(export_flush_failed)); }
            void close() override { real->close(); }
        };
        auto file = std::make_unique<Flushless>();
        file->real = replace_file(target);
        return file;
    };
    EXPECT_EQ(export_error(engine, dir / "keep.asc"), "Could not flush output file");
    EXPECT_EQ(read_file(dir / "keep.asc"), "earlier export");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

    engine.seams().output_files = replace_file;
    engine.export_to(dir / "keep.asc");
    EXPECT_TRUE(read_file(dir / "keep.asc").ends_with("0.000000 1 100 Rx d 2 01 02\r\n"));
}

TEST_F(ExportTest, OpenFailureNamesTheSystemError)
{
    deliver(engine, {can_frame(0x100, 0, 0)});
    EXPECT_EQ(export_error(engine, dir / "missing" / "a.asc"), missing_directory_open_error());
    std::filesystem::create_directory(dir / "folder.asc");
    EXPECT_EQ(export_error(engine, dir / "folder.asc"), directory_open_error());
}

} // namespace
} // namespace tvr::testing
