#include "fake_window.h"
#include "tests/formats/blf_build.h"
#include "tests/formats/mf4_build.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace tvr::testing {
namespace {

struct OpenTraceTest : ::testing::Test {
    TempDir dir;
    FakeWindow window;
    FakeClock clock;
    Engine engine{window, clock};

    // Frames of every kind the ASC lines carry, delivered as a device at `hz` would.
    void deliver_mixed(unsigned hz)
    {
        engine.capture().hand_over().session_opened({-1, 0, hz, true, ""});
        engine.capture().hand_over().deliver({}, 17, 1);
        std::vector<Frame> frames;
        Frame f = can_frame(0x123, 0, 0, 3);
        frames.push_back(f);
        f = can_frame(0x18FEF100, 1, 7, 8);
        f.flags = Extended | Tx;
        f.tx = true;
        frames.push_back(f);
        f = can_frame(0x7DF, 2, 7, 8);
        f.flags = RTR;
        frames.push_back(f);
        f = can_frame(0x1A0, 0, 1001, 0);
        frames.push_back(f);
        for (std::uint8_t length : {12, 64}) {
            f = can_frame(0x1A0, 1, 1001 + length, 0);
            f.flags = FD | BRS | (length == 64 ? ESI : 0);
            f.length = length;
            for (unsigned i = 0; i < length; ++i)
                f.data[i] = static_cast<std::uint8_t>(255 - i);
            frames.push_back(f);
        }
        f = can_frame(0x2F, 0, 123'457, 2);
        f.flags = LIN;
        f.pid = 0xAF;
        f.checksum = 0x7D;
        f.checksum_type = 2;
        f.errors = 0x12;
        frames.push_back(f);
        deliver(engine, frames);
    }

    std::string export_text(const std::string& name)
    {
        engine.export_to(dir / name);
        return read_file(dir / name);
    }
};

TEST_F(OpenTraceTest, ExportedCaptureOpenedAgainExportsTheSameBytes)
{
    struct Case {
        unsigned hz;
        unsigned baud;
        const char* stop;
    } cases[] = {
        {4000, 0, ""},
        {1'000'000, 0, "Host receive queue full; capture stopped"},
        {3000, 0, ""}, // not a whole number of microseconds per tick
        {4000, 19200, "Device timestamp moved backwards; start a new capture after a device reset"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hz);
        engine.reset();
        window.baud = c.baud;
        engine.select_protocol(c.baud != 0);
        deliver_mixed(c.hz);
        engine.add_marker(2);
        engine.add_marker(2);
        engine.add_marker(3);
        if (*c.stop)
            engine.tick_failure(c.stop);
        const std::string first = export_text("first.asc");
        // The export holds the frames of the chosen protocol only.
        std::size_t frames = 0;
        for (const Frame& f : engine.store())
            frames += f.is_lin() == (c.baud != 0) ? 1 : 0;

        engine.open_trace(dir / "first.asc");
        EXPECT_EQ(engine.store().size(), frames);
        EXPECT_EQ(engine.store().markers().size(), 3u);
        EXPECT_EQ(engine.store().back().marker_bits, 0x06u);
        EXPECT_TRUE(engine.capture().integrity());
        EXPECT_EQ(engine.capture().dropped(), 17u);
        EXPECT_FALSE(engine.capture().dirty());
        EXPECT_FALSE(engine.active());
        engine.collect(); // a later tick keeps the capture facts
        EXPECT_EQ(engine.capture().dropped(), 17u);
        EXPECT_EQ(export_text("second.asc"), first);
    }
}

TEST_F(OpenTraceTest, CaptureExportedToBlfAndOpenedAgainExportsTheSameAsc)
{
    for (unsigned hz : {4000u, 1'000'000u}) {
        SCOPED_TRACE(hz);
        engine.reset();
        deliver_mixed(hz);
        engine.add_marker(1);
        engine.add_marker(3);
        engine.tick_failure("Host receive queue full; capture stopped");
        const std::string asc = export_text("direct.asc");
        engine.export_to(dir / "capture.blf");
        engine.open_trace(dir / "capture.blf");
        EXPECT_EQ(engine.store().markers().size(), 2u);
        EXPECT_TRUE(engine.capture().integrity());
        EXPECT_EQ(engine.capture().dropped(), 17u);
        // The one difference: BLF keeps a LIN frame's checksum error but not its other error bits, and
        // the protected identifier comes from the identifier (0x2F is 0x6F with its parity bits).
        std::string expected = asc;
        const std::string lin_word = " 12027daf ";
        expected.replace(expected.find(lin_word), lin_word.size(), " 2027d6f ");
        EXPECT_EQ(export_text("again.asc"), expected);
    }
}

TEST_F(OpenTraceTest, RecordingOpensLikeTheCaptureItRecorded)
{
    window.record = true;
    window.scroll = true;
    engine.capture().set_recording_path(dir / "run.asc");
    engine.start_capture(true);
    engine.tick();
    engine.add_marker(1);
    for (int i = 0; i < 5; ++i)
        engine.tick();
    engine.add_marker(3);
    engine.tick();
    engine.stop_capture();
    const std::string original = export_text("original.asc");

    engine.open_trace(dir / "run_0001.asc");
    EXPECT_EQ(engine.status(), "Opened 168 frames and 2 marker events from run_0001.asc.");
    EXPECT_EQ(engine.capture().tick_hz(), 4000u);
    EXPECT_EQ(engine.list().visible().size(), 168u); // the list shows the opened frames
    EXPECT_EQ(engine.store().stats().size(), 24u);
    EXPECT_EQ(export_text("reopened.asc"), original);
}

TEST_F(OpenTraceTest, StatusCountsSkippedLinesAndNamesTheParts)
{
    std::ofstream(dir / "other.asc", std::ios::binary) << "date Tue Dec 22 2026\n"
                                                          "Begin Triggerblock\n"
                                                          "0.0001 1 123 Rx d 1 00\n"
                                                          "0.001 1 ErrorFrame\n"
                                                          "0.002 CAN 1 Status:chip status error active\n"
                                                          "0.003 1 123 Rx d 3 00\n"
                                                          "End TriggerBlock\n";
    engine.open_trace(dir / "other.asc");
    EXPECT_EQ(engine.status(), "Opened 1 frame and 0 marker events from other.asc. Left out 1 error "
                               "frame, 1 status line, which the window cannot show. Skipped 1 line that "
                               "could not be read.");
    EXPECT_EQ(engine.capture().tick_hz(), 1'000'000u);

    const std::string header = "base hex timestamps absolute\r\nno internal events logged\r\n"
                               "// Nelvar continuous recording; session timestamps retained across parts\r\n";
    std::ofstream(dir / "rec_0001.asc", std::ios::binary) << header << "0.000000 1 1 Rx d 0 \r\n";
    std::ofstream(dir / "rec_0002.asc", std::ios::binary) << header << "1.000000 1 1 Rx d 0 \r\n";
    engine.open_trace(dir / "rec_0002.asc");
    EXPECT_EQ(engine.status(), "Opened 2 frames and 0 marker events from 2 recording parts, rec_0001.asc to "
                               "rec_0002.asc.");
    // A part missing in the middle is named.
    std::ofstream(dir / "rec_0004.asc", std::ios::binary) << header << "3.000000 1 1 Rx d 0 \r\n";
    engine.open_trace(dir / "rec_0001.asc");
    EXPECT_EQ(engine.status(), "Opened 3 frames and 0 marker events from 3 recording parts, rec_0001.asc to "
                               "rec_0004.asc. Part 3 of the recording is missing.");

    std::ofstream(dir / "lin.asc", std::ios::binary) << "// NELVAR_LIN 0.000000 0 3c 27d3c 0 \r\n";
    engine.open_trace(dir / "lin.asc");
    EXPECT_EQ(engine.status(),
              "Opened 1 frame and 0 marker events from lin.asc. Choose LIN to show its frames.");
}

// A recording longer than the frame limit: the chosen part and those after it are loaded, up to the
// limit, and the status names them; one that fits opens whole from any part.
TEST_F(OpenTraceTest, LongRecordingOpensFromTheChosenPart)
{
    const std::string header = "base hex timestamps absolute\r\nno internal events logged\r\n"
                               "// Nelvar continuous recording; session timestamps retained across parts\r\n";
    for (int part = 1; part <= 5; ++part) {
        std::string text = header;
        for (int i = 0; i < 3; ++i)
            text += std::to_string(part) + "." + std::to_string(i) + "00000 1 " + std::to_string(part) +
                    " Rx d 0 \r\n";
        char name[32];
        std::snprintf(name, sizeof name, "long_%04d.asc", part);
        std::ofstream(dir / name, std::ios::binary) << text;
    }
    engine.files().set_frame_limit(5);
    engine.open_trace(dir / "long_0003.asc");
    EXPECT_EQ(engine.status(), "Opened 5 frames and 0 marker events from 2 recording parts, long_0003.asc to "
                               "long_0004.asc. The whole recording does not fit the memory limit: it was "
                               "loaded from the chosen part on, up to 5 frames.");
    ASSERT_EQ(engine.store().size(), 5u);
    EXPECT_EQ(engine.store().front().id, 3u);
    EXPECT_EQ(engine.store().back().id, 4u);

    engine.open_trace(dir / "long_0001.asc");
    EXPECT_EQ(engine.store().front().id, 1u);
    EXPECT_TRUE(engine.status().ends_with("Only the first 5 frames were loaded; the rest does not fit the "
                                          "memory limit."));

    engine.files().set_frame_limit(15);
    engine.open_trace(dir / "long_0004.asc");
    EXPECT_EQ(engine.store().size(), 15u);
    EXPECT_EQ(engine.store().front().id, 1u);
    EXPECT_EQ(engine.status(),
              "Opened 15 frames and 0 marker events from 5 recording parts, long_0001.asc to "
              "long_0005.asc.");
}

TEST_F(OpenTraceTest, StatusNamesWhatTheWindowCannotShowAndACutEnd)
{
    using namespace blf_build;
    const std::string payload = object(blf_can_message, can_body(1, 0, 1, 0x123, "\x01"), 0) +
                                object(blf_can_message, can_body(65, 0, 1, 0x124, "\x02"), 1000) +
                                object(blf_can_error, Bytes{}.u16(1).u16(0).s, 2000) +
                                object(blf_can_message, can_body(1, 0, 1, 0x800), 3000);
    std::string bytes =
        file({container(payload), container(object(blf_can_message, can_body(1, 0, 1, 0x125), 4000))});
    bytes.resize(bytes.size() - 10); // the last container cut off
    std::ofstream(dir / "other.blf", std::ios::binary) << bytes;
    engine.open_trace(dir / "other.blf");
    EXPECT_EQ(engine.status(),
              "Opened 1 frame and 0 marker events from other.blf. Left out 1 frame on channel 65, "
              "1 error frame, which the window cannot show. Skipped 1 object that could not be "
              "read. The end of the file was cut off.");
}

// A capture knows every frame's direction: its candump log says one on every line.
TEST_F(OpenTraceTest, CaptureExportedAsCandumpLogSaysEveryDirection)
{
    engine.start_capture(true);
    engine.tick();
    engine.stop_capture();
    const std::string log = export_text("demo.log");
    ASSERT_FALSE(log.empty());
    for (std::size_t at = 0, end; (end = log.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string_view line(log.data() + at, end - at);
        EXPECT_TRUE(line.ends_with(" R") || line.ends_with(" T")) << line;
    }
}

TEST_F(OpenTraceTest, CandumpLogAndTrcOpenWithWhatTheWindowCannotShowNamed)
{
    std::ofstream(dir / "bench.log", std::ios::binary)
        << "(1766400000.000000) can0 123#0102\n"
           "(1766400000.000250) can1 18FEF100#AA T\n"
           "(1766400000.000500) can0 20000080#0000000000000000\n"
           "(1766400000.000750) vcan9 1A0##1AABB\n"
           "(1766400000.001000) can7 123#01\n"
           "not a candump line\n";
    engine.open_trace(dir / "bench.log");
    EXPECT_EQ(engine.status(), "Opened 4 frames and 0 marker events from bench.log. Left out 1 error frame, "
                               "which the window cannot show. Skipped 1 line that could not be read.");
    EXPECT_EQ(engine.capture().tick_hz(), 4000u);
    ASSERT_EQ(engine.store().size(), 4u);
    EXPECT_EQ(engine.store()[2].bus, 9u); // vcan9
    EXPECT_EQ(engine.store()[3].bus, 7u); // can7
    // Its lines said no direction: exported again they say none either, while a capture's do.
    EXPECT_EQ(export_text("again.log").substr(0, 73), "(1766400000.000000) can0 123#0102\n"
                                                      "(1766400000.000250) can1 18FEF100#AA T\n");

    std::ofstream(dir / "pcan.trc", std::ios::binary)
        << ";$FILEVERSION=2.1\r\n;$STARTTIME=46013.0\r\n;$COLUMNS=N,O,T,B,I,d,R,L,D\r\n"
           "      1         1.000 DT 1      0300 Rx -  2    01 02\r\n"
           "      2         2.000 FB 2      0500 Tx -  9    00 01 02 03 04 05 06 07 08 09 0A 0B\r\n"
           "      3         2.500 EV -  NELVAR_MARKER 1\r\n"
           "      4         3.000 ST 1         - Rx -  4    00 00 00 08\r\n"
           "      5         4.000 DT 4      0300 Rx -  0\r\n"
           "      6         5.000 DT 65     0300 Rx -  0\r\n";
    engine.open_trace(dir / "pcan.trc");
    EXPECT_EQ(engine.status(), "Opened 3 frames and 1 marker event from pcan.trc. Left out 1 status line, "
                               "1 frame on channel 65, which the window cannot show.");
    ASSERT_EQ(engine.store().size(), 3u);
    EXPECT_EQ(engine.store()[2].bus, 3u);
}

// An MF4 file as a logger writes it: its frames open, a group the window has no place for is named,
// and the signal database attached to it is there to be offered.
TEST_F(OpenTraceTest, Mf4OpensWithItsAttachedDatabase)
{
    using namespace mf4::test;
    HandFile file;
    HandGroup frames;
    HandGroup overload;
    overload.record_id = 2;
    overload.name = "CAN_OverloadFrame";
    const std::uint64_t dg = file.data_group(1, {frames, overload});
    const std::string records =
        hand_record({1, 0.5, 0x123, 2, false, {1, 2}}, 1, hand_size_8) +
        hand_record({2, 0.6, 0, 0, false, {}}, 1, hand_size_8) +
        hand_record({1, 0.75, 0x80000000u | 0x18FEF100, 1, false, {3}}, 1, hand_size_8);
    file.blocks().set_link(dg, 2, file.dt(records));
    file.attachment("powertrain.dbc", "VERSION \"\"\n");
    std::ofstream(dir / "logger.mf4", std::ios::binary) << file.bytes();
    engine.open_trace(dir / "logger.mf4");
    EXPECT_EQ(engine.status(), "Opened 2 frames and 0 marker events from logger.mf4. Left out 1 "
                               "CAN_OverloadFrame record, which the window cannot show.");
    ASSERT_EQ(engine.store().size(), 2u);
    EXPECT_EQ(engine.store()[1].id, 0x18FEF100u);
    EXPECT_EQ(engine.store()[1].flags, Extended);
    ASSERT_TRUE(engine.attached_database());
    EXPECT_EQ(engine.attached_database()->name, "powertrain.dbc");
    EXPECT_EQ(engine.attached_database()->contents, "VERSION \"\"\n");

    // A trace without one leaves nothing to offer.
    std::ofstream(dir / "plain.asc", std::ios::binary) << "0.000000 1 123 Rx d 1 01\r\n";
    engine.open_trace(dir / "plain.asc");
    EXPECT_FALSE(engine.attached_database());
}

TEST_F(OpenTraceTest, RefusalsLeaveTheCaptureAsItWas)
{
    deliver(engine, {can_frame(0x100, 0, 0), can_frame(0x101, 0, 10)});
    ASSERT_TRUE(engine.capture().dirty());

    // The user keeps the unsaved capture.
    std::ofstream(dir / "t.asc", std::ios::binary) << "0.000000 1 1 Rx d 0 \r\n";
    window.answers.push_back(MessageAnswer::no);
    engine.open_trace(dir / "t.asc");
    EXPECT_EQ(engine.store().size(), 2u);
    EXPECT_TRUE(window.called("box Nelvar Tracelet"));

    // A file that cannot be read, or holds no trace, changes nothing and asks nothing: the question
    // comes only once the new trace has opened.
    window.boxes.clear();
    std::ofstream(dir / "empty.blf", std::ios::binary).flush();
    std::ofstream(dir / "letter.asc", std::ios::binary) << "Dear reader,\nthis is no trace.\n";
    const struct {
        const char* name;
        const char* error;
    } unreadable[] = {
        {"missing.asc", "Cannot open trace missing.asc"},
        {"empty.blf", "empty.blf is not a trace this program reads (nothing in it reads as BLF)"},
        {"letter.asc", "letter.asc is not a trace this program reads (nothing in it reads as ASC)"},
    };
    for (const auto& c : unreadable) {
        SCOPED_TRACE(c.name);
        try {
            engine.open_trace(dir / c.name);
            ADD_FAILURE() << "opened";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << e.what();
        }
        EXPECT_EQ(engine.store().size(), 2u);
        EXPECT_TRUE(engine.capture().dirty());
    }
    EXPECT_TRUE(window.boxes.empty());

    engine.start_capture(true);
    try {
        engine.open_trace(dir / "t.asc");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Stop capture before opening a trace");
    }
    EXPECT_TRUE(engine.active());
}

} // namespace
} // namespace tvr::testing
