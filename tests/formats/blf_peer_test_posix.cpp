// python-can as a peer: a BLF file python-can writes reads frame for frame here, and python-can reads
// the BLF this program writes frame for frame. Skipped with a message when python-can is absent.
#include "core/formats/memory_output.h"
#include "core/formats/modules.h"
#include "core/formats/trace.h"

#include "tests/formats/peer_posix.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tvr {
namespace {

// Runs a python script with arguments and returns what it printed; fails the test on a bad exit.
std::string run_python(const std::filesystem::path& dir, const std::string& script, const std::string& args)
{
    const std::filesystem::path file = dir / "peer.py";
    std::ofstream(file) << script;
    return run_command(std::string(peer_python) + " " + file.string() + " " + args);
}

// One frame as both sides print it: offset in microseconds, channel (0-based), id, flags, bytes.
std::string line(std::uint64_t us, unsigned channel, std::uint32_t id, bool extended, bool remote, bool fd,
                 bool brs, bool esi, bool rx, unsigned length, const std::string& hex)
{
    std::ostringstream s;
    s << us << ' ' << channel << ' ' << std::hex << id << std::dec << ' ' << extended << remote << fd << brs
      << esi << rx << ' ' << length << ' ' << hex << '\n';
    return s.str();
}

std::string hex(const Frame& f)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    if (f.flags & RTR)
        return out;
    for (unsigned i = 0; i < f.length; ++i) {
        out += digits[f.data[i] >> 4];
        out += digits[f.data[i] & 15];
    }
    return out;
}

constexpr const char* python_writes = R"(
import sys, can
start = 1766397600.25
msgs = [
    can.Message(timestamp=start, arbitration_id=0x123, data=b'\x01\x02\x03', is_extended_id=False, channel=0),
    can.Message(timestamp=start + 0.001, arbitration_id=0x18FEF100, data=bytes(range(8)), channel=1, is_rx=False),
    can.Message(timestamp=start + 0.002, arbitration_id=0x7DF, is_remote_frame=True, dlc=8, is_extended_id=False, channel=2),
    can.Message(timestamp=start + 0.003, arbitration_id=0x1A0, data=bytes(range(64)), is_fd=True, bitrate_switch=True,
                is_extended_id=False, channel=0),
    can.Message(timestamp=start + 0.004, arbitration_id=0x1A1, data=bytes(12), is_fd=True, error_state_indicator=True,
                channel=1),
    can.Message(timestamp=start + 0.005, arbitration_id=0x55, is_error_frame=True, is_extended_id=False, channel=0),
    can.Message(timestamp=start + 0.006, arbitration_id=0x456, data=b'\xff', is_extended_id=False, channel=6),
    can.Message(timestamp=start + 0.0065, arbitration_id=0x457, data=b'\xff', is_extended_id=False, channel=64),
]
w = can.BLFWriter(sys.argv[1])
for m in msgs:
    w.on_message_received(m)
w.log_event("python-can event", timestamp=start + 0.007)
w.stop()
)";

constexpr const char* python_reads = R"(
import sys, can
r = can.BLFReader(sys.argv[1])
for m in r:
    us = round((m.timestamp - r.start_timestamp) * 1e6)
    data = '' if m.is_remote_frame else m.data.hex()
    print(us, m.channel, format(m.arbitration_id, 'x'), '%d%d%d%d%d%d' % (m.is_extended_id, m.is_remote_frame,
          m.is_fd, m.bitrate_switch, m.error_state_indicator, m.is_rx), m.dlc, data)
)";

TEST(BlfPeer, PythonCanWrittenFileReadsFrameForFrame)
{
    if (!have_python_modules("can.io.blf"))
        GTEST_SKIP() << "python-can (Debian's python3-can) is not installed for /usr/bin/python3";
    TempDir dir("tvr_blf_peer");
    const std::filesystem::path file = dir.path / "python.blf";
    run_python(dir.path, python_writes, file.string());
    Trace trace = read_trace(file);
    std::string got;
    const std::uint64_t ns_per_tick = 1'000'000'000ull / trace.summary.tick_hz;
    for (const Frame& f : trace.frames) {
        // python-can stores float seconds: its nanoseconds may be one short of the whole microsecond.
        std::uint64_t us = (f.time * ns_per_tick + 500) / 1000;
        got += line(us, f.bus, f.id, f.flags & Extended, f.flags & RTR, f.flags & FD, f.flags & BRS,
                    f.flags & ESI, !f.is_tx(), f.length, hex(f));
    }
    const std::string want = line(0, 0, 0x123, 0, 0, 0, 0, 0, 1, 3, "010203") +
                             line(1000, 1, 0x18FEF100, 1, 0, 0, 0, 0, 0, 8, "0001020304050607") +
                             line(2000, 2, 0x7DF, 0, 1, 0, 0, 0, 1, 8, "") +
                             line(3000, 0, 0x1A0, 0, 0, 1, 1, 0, 1, 64,
                                  "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"
                                  "202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f") +
                             line(4000, 1, 0x1A1, 1, 0, 1, 0, 1, 1, 12, "000000000000000000000000") +
                             line(6000, 6, 0x456, 0, 0, 0, 0, 0, 1, 1, "ff"); // channel 7
    EXPECT_EQ(got, want);
    ASSERT_EQ(trace.summary.skipped.size(), 3u);
    EXPECT_EQ(trace.summary.skipped[0].reason, "error frames");
    EXPECT_EQ(trace.summary.skipped[1].reason, "frames on channel 65");
    EXPECT_EQ(trace.summary.skipped[2].reason, "markers of other tools");
    EXPECT_EQ(trace.summary.unreadable, 0u);
    EXPECT_FALSE(trace.summary.end_cut);
}

TEST(BlfPeer, PythonCanReadsOurFileFrameForFrame)
{
    if (!have_python_modules("can.io.blf"))
        GTEST_SKIP() << "python-can (Debian's python3-can) is not installed for /usr/bin/python3";
    TempDir dir("tvr_blf_peer");
    std::vector<Frame> frames;
    std::string want;
    for (std::uint32_t i = 0; i < 3000; ++i) { // more than one container
        Frame f{};
        f.bus = static_cast<std::uint8_t>(i % 3);
        f.time = i;
        switch (i % 4) {
        case 0:
            f.id = 0x100 + i % 64;
            f.length = static_cast<std::uint8_t>(i % 9);
            break;
        case 1:
            f.id = 0x18DA0000 + i;
            f.flags = Extended | Tx;
            f.tx = true;
            f.length = 8;
            break;
        case 2:
            f.id = 0x7E0;
            f.flags = RTR;
            f.length = 2;
            break;
        default:
            f.id = 0x1A0;
            f.flags = FD | (i % 8 == 3 ? BRS : ESI);
            f.length = i % 8 == 3 ? 64 : 20;
            break;
        }
        if (!(f.flags & RTR))
            for (unsigned k = 0; k < f.length; ++k)
                f.data[k] = static_cast<std::uint8_t>(i * 7 + k);
        frames.push_back(f);
        want += line(i * 250, f.bus, f.id, f.flags & Extended, f.flags & RTR, f.flags & FD, f.flags & BRS,
                     f.flags & ESI, !f.is_tx(), f.length, hex(f));
    }
    MemoryOutput out;
    auto writer = blf_format().make_writer(out, {4000, TraceRole::Export, 1'766'397'600'250'000'000});
    writer->begin();
    writer->marker({0, 0, 1});
    writer->note("a comment python-can leaves out");
    for (const Frame& f : frames)
        writer->frame(f);
    writer->finish();
    const std::filesystem::path file = dir.path / "ours.blf";
    std::ofstream(file, std::ios::binary) << out.bytes();
    EXPECT_EQ(run_python(dir.path, python_reads, file.string()), want);
}

// Error frames both ways: python-can writes them as CAN error ext objects, which read as error frames
// on their channel; it reads ours as error frames on theirs.
TEST(BlfPeer, ErrorFramesCrossBothWays)
{
    if (!have_python_modules("can.io.blf"))
        GTEST_SKIP() << "python-can (Debian's python3-can) is not installed for /usr/bin/python3";
    TempDir dir("tvr_blf_peer");
    const std::filesystem::path theirs = dir.path / "python.blf";
    run_python(dir.path, R"(
import sys, can
start = 1766397600.25
w = can.BLFWriter(sys.argv[1])
for m in [can.Message(timestamp=start, arbitration_id=0x123, data=b'\x01', is_extended_id=False, channel=0),
          can.Message(timestamp=start + 0.001, is_error_frame=True, channel=1),
          can.Message(timestamp=start + 0.002, is_error_frame=True, channel=0, data=bytes(8)),
          can.Message(timestamp=start + 0.003, arbitration_id=0x124, data=b'\x02', is_extended_id=False, channel=2)]:
    w.on_message_received(m)
w.stop()
)",
               theirs.string());
    std::ifstream in(theirs, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const Trace read = read_trace_bytes(blf_format(), bytes, trace_frame_limit, true);
    ASSERT_EQ(read.frames.size(), 2u);
    ASSERT_EQ(read.error_frames.size(), 2u);
    const std::uint64_t ns_per_tick = 1'000'000'000ull / read.summary.tick_hz;
    for (std::size_t i = 0; i < 2; ++i) {
        const ErrorFrameEvent& e = read.error_frames[i];
        EXPECT_EQ(e.bus, 1 - i);
        EXPECT_EQ(((e.time - read.frames[0].time) * ns_per_tick + 500) / 1000, 1000 * (i + 1));
    }
    EXPECT_TRUE(read.summary.skipped.empty());

    MemoryOutput out;
    auto writer = blf_format().make_writer(out, {4000, TraceRole::Export, 1'766'397'600'250'000'000});
    writer->begin();
    Frame f{};
    f.id = 0x321;
    f.length = 1;
    writer->frame(f);
    ErrorFrameEvent e;
    e.time = 4;
    e.bus = 2;
    writer->error_frame(e);
    e.time = 8;
    e.bus = 0;
    e.tx = true;
    writer->error_frame(e);
    writer->finish();
    const std::filesystem::path ours = dir.path / "ours.blf";
    std::ofstream(ours, std::ios::binary) << out.bytes();
    EXPECT_EQ(run_python(dir.path, R"(
import sys, can
r = can.BLFReader(sys.argv[1])
for m in r:
    print(round((m.timestamp - r.start_timestamp) * 1e6), m.channel,
          'error' if m.is_error_frame else format(m.arbitration_id, 'x'))
)",
                         ours.string()),
              "0 0 321\n1000 2 error\n2000 0 error\n");
}

} // namespace
} // namespace tvr
