// python-can and can-utils as peers of the candump log and TRC modules: a file a peer writes reads
// frame for frame here, and the peers read the files this program writes frame for frame. Each test
// is skipped with a message when its peer is absent.
#include "core/formats/modules.h"
#include "core/formats/trace.h"

#include "tests/formats/peer_posix.h"
#include "tests/formats/written_trace.h"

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

bool have_program(const char* name)
{
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

std::string file_text(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One frame as both sides print it: microseconds from the first frame, bus, id, the flags
// extended/remote/FD/BRS/ESI/received as digits, the length and the bytes.
std::string line(std::uint64_t us, unsigned bus, std::uint32_t id, const std::string& flags, unsigned length,
                 const std::string& hex)
{
    std::ostringstream s;
    s << us << ' ' << bus << ' ' << std::hex << id << std::dec << ' ' << flags << ' ' << length << ' ' << hex
      << '\n';
    return s.str();
}

std::string printed(const Trace& t)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    const std::uint64_t ns_per_tick = 1'000'000'000 / t.summary.tick_hz;
    for (const Frame& f : t.frames) {
        std::string hex;
        for (unsigned i = 0; i < f.length && !(f.flags & RTR); ++i) {
            hex += digits[f.data[i] >> 4];
            hex += digits[f.data[i] & 15];
        }
        std::string flags;
        for (std::uint16_t bit : {Extended, RTR, FD, BRS, ESI})
            flags += (f.flags & bit) ? '1' : '0';
        flags += f.is_tx() ? '0' : '1';
        out += line((f.time - t.frames[0].time) * ns_per_tick / 1000, f.bus, f.id, flags, f.length, hex);
    }
    return out;
}

Frame frame(std::uint32_t id, std::uint16_t flags, std::uint8_t length, std::uint8_t bus, std::uint64_t us)
{
    Frame f{};
    f.id = id;
    f.flags = flags;
    f.tx = (flags & Tx) != 0;
    f.bus = bus;
    f.length = length;
    f.time = us;
    if (!(flags & RTR))
        for (unsigned i = 0; i < length; ++i)
            f.data[i] = static_cast<std::uint8_t>(id * 7 + i);
    return f;
}

// The traffic this program writes for the peers; times in microseconds.
Trace ours(bool fd)
{
    Trace t;
    t.summary.tick_hz = 1'000'000;
    t.summary.start_unix_ns = 1'766'400'000'250'000'000;
    t.frames = {frame(0x123, 0, 2, 0, 0), frame(0x7FF, Tx, 8, 1, 1250), frame(0x000, 0, 0, 0, 2500),
                frame(0x18FEF100, Extended, 8, 0, 3750), frame(0x1FFFFFFF, Extended | Tx, 1, 1, 5000)};
    if (fd) {
        t.frames.push_back(frame(0x7DF, RTR, 8, 0, 6250));
        t.frames.push_back(frame(0x1A1, FD | BRS, 12, 1, 7500));
        t.frames.push_back(frame(0x1A2, FD | ESI, 64, 0, 8750));
        t.frames.push_back(frame(0x18DA00F1, Extended | FD | BRS | ESI | Tx, 5, 1, 10000));
    }
    return t;
}

// Python that prints python-can messages as printed() does, channel numbers or names as given.
const char* const print_messages = R"(
def flags(m):
    return ''.join('1' if x else '0' for x in
                   (m.is_extended_id, m.is_remote_frame, m.is_fd, m.bitrate_switch, m.error_state_indicator, m.is_rx))

def show(messages, bus):
    first = None
    for m in messages:
        if first is None:
            first = m.timestamp
        data = '' if m.is_remote_frame else bytes(m.data).hex()
        print(round((m.timestamp - first) * 1e6), bus(m.channel), '%x' % m.arbitration_id, flags(m), m.dlc, data)
)";

// Messages python-can writes: every kind its writers know, on two channels.
const char* const peer_messages = R"(
import can
def messages(fd):
    out = [
        can.Message(timestamp=1766400000.500000, arbitration_id=0x123, is_extended_id=False, data=[1, 2], channel=0),
        can.Message(timestamp=1766400000.501250, arbitration_id=0x7FF, is_extended_id=False, data=range(8),
                    channel=1, is_rx=False),
        can.Message(timestamp=1766400000.502500, arbitration_id=0x18FEF100, data=[0xAA] * 8, channel=0),
        can.Message(timestamp=1766400000.503750, arbitration_id=0x000, is_extended_id=False, data=[], channel=1),
    ]
    if fd:
        out += [
            can.Message(timestamp=1766400000.505000, arbitration_id=0x7DF, is_extended_id=False,
                        is_remote_frame=True, dlc=0, channel=0),
            can.Message(timestamp=1766400000.506250, arbitration_id=0x1A1, is_extended_id=False, is_fd=True,
                        bitrate_switch=True, data=range(12), channel=1),
            can.Message(timestamp=1766400000.507500, arbitration_id=0x18DA00F1, is_fd=True,
                        error_state_indicator=True, data=range(64), channel=0),
        ]
    return out
)";

class TextPeers : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!have_python_modules("can.io.trc, can.io.canutils"))
            GTEST_SKIP() << "python-can is not installed for " << peer_python
                         << " (Debian package python3-can)";
    }

    std::string python_run(const std::string& body, const std::string& args)
    {
        const std::filesystem::path script = dir.path / "peer.py";
        std::ofstream(script) << peer_messages << print_messages << body;
        return run_command(std::string(peer_python) + " " + script.string() + " " + args);
    }

    TempDir dir{"tvr_text_peer"};
};

TEST_F(TextPeers, CandumpLogPythonCanWritesReadsFrameForFrame)
{
    const std::filesystem::path file = dir.path / "peer.log";
    const std::string peer = python_run(R"(
import sys
ms = messages(True)
with can.CanutilsLogWriter(sys.argv[1]) as w:
    for m in ms:
        m.channel = 'can%d' % m.channel
        w.on_message_received(m)
show(ms, lambda c: int(c[3:]))
)",
                                        file.string());
    const Trace t = read_trace_bytes(candump_format(), file_text(file));
    EXPECT_EQ(t.summary.unreadable, 0u);
    EXPECT_EQ(printed(t), peer);
    EXPECT_EQ(t.summary.start_unix_ns, 1'766'400'000'000'000'000);
}

TEST_F(TextPeers, CandumpLogPythonCanReadsOursFrameForFrame)
{
    const Trace t = ours(true);
    const std::filesystem::path file = dir.path / "ours.log";
    std::ofstream(file, std::ios::binary) << written_trace(candump_format(), t);
    const std::string peer = python_run(R"(
import sys
show(list(can.CanutilsLogReader(sys.argv[1])), lambda c: int(c[3:]))
)",
                                        file.string());
    EXPECT_EQ(peer, printed(t));
}

// Error frames as python-can writes and reads them: "20000080#" without bytes, and an error frame only
// when the bus-error class is set.
TEST_F(TextPeers, CandumpLogErrorFramesCrossBothWays)
{
    const std::filesystem::path theirs = dir.path / "peer.log";
    python_run(R"(
import sys
with can.CanutilsLogWriter(sys.argv[1]) as w:
    for m in [can.Message(timestamp=1766400000.5, arbitration_id=0x123, is_extended_id=False, data=[1], channel='can0'),
              can.Message(timestamp=1766400000.501, is_error_frame=True, channel='can1'),
              can.Message(timestamp=1766400000.502, is_error_frame=True, channel='can0', data=bytes(8))]:
        w.on_message_received(m)
)",
               theirs.string());
    const Trace read = read_trace_bytes(candump_format(), file_text(theirs), trace_frame_limit, true);
    EXPECT_EQ(read.summary.unreadable, 0u);
    ASSERT_EQ(read.frames.size(), 1u);
    ASSERT_EQ(read.error_frames.size(), 2u);
    const std::uint64_t ns_per_tick = 1'000'000'000 / read.summary.tick_hz;
    for (std::size_t i = 0; i < 2; ++i) {
        const ErrorFrameEvent& e = read.error_frames[i];
        EXPECT_EQ(e.bus, 1 - i);
        EXPECT_EQ(e.error_class, CanErrBusError);
        EXPECT_EQ((e.time - read.frames[0].time) * ns_per_tick, 1'000'000 * (i + 1));
    }

    Trace t = ours(false);
    ErrorFrameEvent counted;
    counted.time = 1000;
    counted.bus = 1;
    counted.error_class = CanErrBusError | CanErrCnt;
    counted.data[6] = 96;
    ErrorFrameEvent sent;
    sent.time = 2000;
    sent.tx = true;
    t.error_frames = {counted, sent};
    const std::filesystem::path file = dir.path / "ours.log";
    std::ofstream(file, std::ios::binary) << written_trace(candump_format(), t);
    const std::string peer = python_run(R"(
import sys
for m in can.CanutilsLogReader(sys.argv[1]):
    print('error' if m.is_error_frame else '%x' % m.arbitration_id)
)",
                                        file.string());
    EXPECT_EQ(peer, "123\nerror\n7ff\nerror\n0\n18fef100\n1fffffff\n");
}

TEST_F(TextPeers, TrcPythonCanWritesReadsFrameForFrame)
{
    // python-can's TRC writer writes classic data frames only.
    const std::filesystem::path file = dir.path / "peer.trc";
    const std::string peer = python_run(R"(
import sys
ms = messages(False)
with can.TRCWriter(sys.argv[1]) as w:
    for m in ms:
        w.on_message_received(m)
show(ms, lambda c: c)
)",
                                        file.string());
    const Trace t = read_trace_bytes(trc_format(), file_text(file));
    EXPECT_EQ(t.summary.unreadable, 0u);
    EXPECT_TRUE(t.summary.skipped.empty());
    EXPECT_EQ(printed(t), peer);
}

TEST_F(TextPeers, TrcPythonCanReadsOursFrameForFrame)
{
    // python-can reads the data frames of a 2.1 file and passes over the other types, error lines too
    // (its TRC reader and writer know no error frames).
    Trace t = ours(false);
    ErrorFrameEvent error;
    error.time = 3000;
    error.error_class = CanErrProt | CanErrBusError;
    error.data[2] = CanErrProtStuff;
    t.error_frames = {error};
    const std::filesystem::path file = dir.path / "ours.trc";
    std::ofstream(file, std::ios::binary) << written_trace(trc_format(), t);
    const std::string peer = python_run(R"(
import sys
show(list(can.TRCReader(sys.argv[1])), lambda c: c - 1)
)",
                                        file.string());
    EXPECT_EQ(peer, printed(t));
}

class CanUtilsPeers : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!have_program("log2asc") || !have_program("asc2log"))
            GTEST_SKIP() << "can-utils (log2asc, asc2log) is not installed (Debian package can-utils)";
    }
    TempDir dir{"tvr_text_peer"};
};

// A plain bus error on bus 1 between the frames, as ASC keeps it (time and channel).
Trace with_bus_error(Trace t)
{
    ErrorFrameEvent error;
    error.time = 3000;
    error.bus = 1;
    t.error_frames = {error};
    return t;
}

std::string error_frames_of(const Trace& t)
{
    std::string out;
    for (const ErrorFrameEvent& e : t.error_frames)
        out += std::to_string(e.time * 1'000'000 / t.summary.tick_hz) + " us bus " + std::to_string(e.bus) +
               "\n";
    return out;
}

TEST_F(CanUtilsPeers, Log2ascReadsOurCandumpLogFrameForFrame)
{
    const Trace t = with_bus_error(ours(true));
    const std::filesystem::path log = dir.path / "ours.log", asc = dir.path / "peer.asc";
    std::ofstream(log, std::ios::binary) << written_trace(candump_format(), t);
    run_command("log2asc -I " + log.string() + " -O " + asc.string() + " can0 can1");
    const Trace back = read_trace_bytes(asc_format(), file_text(asc), trace_frame_limit, true);
    EXPECT_EQ(back.summary.unreadable, 0u);
    EXPECT_EQ(printed(back), printed(t));
    EXPECT_EQ(error_frames_of(back), error_frames_of(t)); // log2asc writes "<time> 2  ErrorFrame"
}

TEST_F(CanUtilsPeers, Asc2logReadsOurAscFrameForFrame)
{
    const Trace t = with_bus_error(ours(true));
    const std::filesystem::path asc = dir.path / "ours.asc", log = dir.path / "peer.log";
    std::ofstream(asc, std::ios::binary) << written_trace(asc_format(), t);
    run_command("asc2log -I " + asc.string() + " -O " + log.string());
    const Trace back = read_trace_bytes(candump_format(), file_text(log), trace_frame_limit, true);
    EXPECT_EQ(error_frames_of(back), error_frames_of(t)); // our ErrorFrame line is its error frame
    EXPECT_EQ(back.summary.unreadable, 0u);
    // asc2log of can-utils 2020.11 passes over CAN FD lines of 8 bytes or less; the rest must match.
    Trace kept = t;
    std::erase_if(kept.frames, [](const Frame& f) { return (f.flags & FD) && f.length <= 8; });
    EXPECT_EQ(printed(back), printed(kept));
}

} // namespace
} // namespace tvr
