// Files that other tools write, read through the index: python-can's ASC, BLF, TRC and candump log
// writers and can-utils' converters write traces long enough for many stretches and blocks; every
// frame read through the index equals the whole reading, and both equal what python-can reads back
// from the same file. A file python-can is still writing is followed to its end. Skipped with a
// message when python-can or can-utils is absent.
#include "core/formats/index/indexed_trace.h"
#include "core/formats/trace.h"
#include "generated_trace.h"

#include "tests/formats/peer_posix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tvr {
namespace {

// python-can writes `count` messages of every kind a format takes, read back with python-can:
//   peer.py write KIND PATH COUNT SEED [READY]     peer.py read KIND PATH
// READY: written as it grows, flushed every 500 messages, "ready" printed after READY of them.
// KIND: asc, blf, blf0 and blfz (small containers, stored and deflated), trc (2.1), trc10 (1.0), log
// (candump), log-no-errors (without error frames), lognames (interfaces not named canN). ASC and BLF get an
// event of python-can's now and then. Reading prints "ns bus id flags length data" per frame, "E ns bus" per
// error frame, times from the first frame (bus "-" where python-can gives none); flags are
// extended/remote/FD/BRS/ESI/received as digits.
constexpr const char* peer_script = R"(
import random, sys, time, can
from can.io.trc import TRCFileVersion

FD_LENGTHS = list(range(9)) + [12, 16, 20, 24, 32, 48, 64]

def messages(kind, count, seed):
    r = random.Random(seed)
    classic_only = kind.startswith('trc')
    channels = 1 if kind == 'trc10' else 4
    t = 1766400000.25
    for i in range(count):
        t += r.randint(1, 700) * 1e-6
        extended = r.random() < 0.3
        ident = r.randrange(1 << 29) if extended else r.randrange(0x800)
        channel = r.randrange(channels)
        rx = kind == 'trc10' or r.random() < 0.7
        pick = 0 if i == 0 or classic_only else r.random()
        if pick < 0.55:
            n = r.randrange(9)
            m = can.Message(timestamp=t, arbitration_id=ident, is_extended_id=extended, channel=channel, is_rx=rx,
                            data=bytes(r.randrange(256) for _ in range(n)))
        elif pick < 0.65:
            m = can.Message(timestamp=t, arbitration_id=ident, is_extended_id=extended, channel=channel, is_rx=rx,
                            is_remote_frame=True, dlc=0 if kind.startswith('log') else r.randrange(9))
        elif pick < 0.98 or kind == 'log-no-errors':
            n = r.choice(FD_LENGTHS)
            m = can.Message(timestamp=t, arbitration_id=ident, is_extended_id=extended, channel=channel, is_rx=rx,
                            is_fd=True, bitrate_switch=r.random() < 0.5, error_state_indicator=r.random() < 0.2,
                            data=bytes(r.randrange(256) for _ in range(n)))
        else:
            m = can.Message(timestamp=t, is_error_frame=True, channel=channel, dlc=0)
        if kind.startswith('log-') or kind == 'log':
            m.channel = 'can%d' % channel
        elif kind == 'lognames':
            # Names that take buses in order of appearance, one of them only late in the file.
            m.channel = ('vcan0', 'can0', 'slcan1', 'any')[channel] if i < count * 0.6 or channel != 3 else 'can9'
        yield m

def writer(kind, path):
    if kind == 'asc':
        return can.ASCWriter(path)
    if kind == 'blf':
        return can.BLFWriter(path)
    if kind in ('blf0', 'blfz'):
        # Small containers, stored or deflated: many of them, and objects split across two.
        return can.BLFWriter(path, compression_level=0 if kind == 'blf0' else 6, max_container_size=3000)
    if kind in ('trc', 'trc10'):
        w = can.TRCWriter(path)
        if kind == 'trc10':
            w.file_version = TRCFileVersion.V1_0
        return w
    return can.CanutilsLogWriter(path)

def write(kind, path, count, seed, ready):
    growing = ready is not None
    w = writer(kind, path)
    if ready == 0:
        w.file.flush()
        print('ready', flush=True)
    for i, m in enumerate(messages(kind, count, seed)):
        w.on_message_received(m)
        if i % 997 == 500 and kind.startswith(('asc', 'blf')):
            w.log_event('python-can event %d' % i, m.timestamp)
        if growing and i % 500 == 499:
            w.file.flush()
            if i + 1 == ready:
                print('ready', flush=True)
            time.sleep(0.01)
    w.stop()

def bus(kind, channel):
    if kind == 'lognames':
        return '?'
    if isinstance(channel, str):
        return int(channel[3:])
    return channel - 1 if kind.startswith('trc') else channel

def read(kind, path):
    # asc2log of can-utils 2020.11 writes a whole second carried late as '.1000000)', which
    # python-can takes for a tenth: read as meant.
    carried = [line.split()[0].endswith('.1000000)') for line in open(path) if line.strip()] \
        if kind.startswith('log') else []
    first = None
    for k, m in enumerate(can.LogReader(path)):
        if carried and carried[k]:
            m.timestamp += 0.9
        if first is None and not m.is_error_frame:
            first = m.timestamp
        ns = round((m.timestamp - (m.timestamp if first is None else first)) * 1e9)
        if m.is_error_frame:
            # python-can's candump reader gives error frames no channel.
            print('E', ns, '-' if m.channel is None else bus(kind, m.channel))
            continue
        if m.is_fd and m.is_remote_frame:
            # python-can's ASC reader takes a CAN FD line without data for a remote frame; CAN FD
            # has none, so it is a frame of no bytes.
            m.is_remote_frame = False
        flags = ''.join('1' if x else '0' for x in (m.is_extended_id, m.is_remote_frame, m.is_fd,
                                                   m.bitrate_switch, m.error_state_indicator, m.is_rx))
        data = '' if m.is_remote_frame else bytes(m.data).hex()
        print(ns, bus(kind, m.channel), '%x' % m.arbitration_id, flags, m.dlc, data)

if sys.argv[1] == 'write':
    write(sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6]) if len(sys.argv) > 6 else None)
else:
    read(sys.argv[2], sys.argv[3])
)";

// One frame or error frame as printed: its time apart, so that it is compared within python's float
// precision (a float of seconds since 1970 holds about a quarter of a microsecond).
struct Printed {
    std::int64_t ns = 0;
    std::string rest;
};

std::vector<Printed> parse(const std::string& text)
{
    std::vector<Printed> out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const bool error = line.starts_with("E ");
        std::istringstream fields(error ? line.substr(2) : line);
        Printed p;
        fields >> p.ns;
        std::getline(fields, p.rest);
        p.rest = (error ? "E" : "") + p.rest;
        out.push_back(p);
    }
    return out;
}

std::string hex_of(const Frame& f)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < f.length && !(f.flags & RTR); ++i) {
        out += digits[f.data[i] >> 4];
        out += digits[f.data[i] & 15];
    }
    return out;
}

// The whole reading printed as the peer script prints python-can's: its frames, then its error frames
// (compared apart, as frames and error frames of one time may come in either order).
std::vector<Printed> printed(const Trace& t)
{
    std::vector<Printed> out;
    const std::int64_t ns_per_tick = 1'000'000'000 / t.summary.tick_hz;
    const std::int64_t first = t.frames.empty() ? 0 : static_cast<std::int64_t>(t.frames[0].time);
    for (const Frame& f : t.frames) {
        std::ostringstream s;
        s << ' ' << unsigned{f.bus} << ' ' << std::hex << f.id << std::dec << ' ';
        for (std::uint16_t bit : {Extended, RTR, FD, BRS, ESI})
            s << ((f.flags & bit) ? '1' : '0');
        s << (f.is_tx() ? '0' : '1') << ' ' << unsigned{f.length} << ' ' << hex_of(f);
        out.push_back({(static_cast<std::int64_t>(f.time) - first) * ns_per_tick, s.str()});
    }
    for (const ErrorFrameEvent& e : t.error_frames)
        out.push_back(
            {(static_cast<std::int64_t>(e.time) - first) * ns_per_tick, "E " + std::to_string(e.bus)});
    return out;
}

void expect_as_python(const std::vector<Printed>& ours, std::vector<Printed> python)
{
    std::stable_partition(python.begin(), python.end(),
                          [](const Printed& p) { return !p.rest.starts_with("E"); });
    ASSERT_GT(python.size(), 0u);
    ASSERT_EQ(ours.size(), python.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
        // python-can's own rounding of its float seconds: within a microsecond.
        ASSERT_LE(std::abs(ours[i].ns - python[i].ns), 1000) << "line " << i << ":" << ours[i].rest;
        if (python[i].rest.starts_with(" ? ")) // python-can's bus names, numbered here by appearance
            ASSERT_EQ(ours[i].rest.substr(ours[i].rest.find(' ', 1)), python[i].rest.substr(2))
                << "line " << i;
        else if (python[i].rest == "E -")
            ASSERT_TRUE(ours[i].rest.starts_with("E ")) << "line " << i << ":" << ours[i].rest;
        else
            ASSERT_EQ(ours[i].rest, python[i].rest) << "line " << i;
    }
}

// Every frame read through the index, in runs and at random positions, equals the whole reading.
void expect_indexed_as_whole(const IndexedTrace& indexed, const Trace& whole)
{
    const IndexProgress progress = indexed.progress();
    ASSERT_EQ(progress.error, "");
    ASSERT_EQ(indexed.size(), whole.frames.size());
    ASSERT_EQ(indexed.tick_hz(), whole.summary.tick_hz);
    const ReadSummary summary = indexed.summary();
    EXPECT_EQ(summary.unreadable, whole.summary.unreadable);
    EXPECT_EQ(summary.end_cut, whole.summary.end_cut);
    EXPECT_EQ(summary.start_unix_ns, whole.summary.start_unix_ns);
    EXPECT_EQ(summary.directions_unknown, whole.summary.directions_unknown);
    ASSERT_EQ(summary.skipped.size(), whole.summary.skipped.size());
    for (std::size_t i = 0; i < summary.skipped.size(); ++i) {
        EXPECT_EQ(summary.skipped[i].reason, whole.summary.skipped[i].reason);
        EXPECT_EQ(summary.skipped[i].count, whole.summary.skipped[i].count);
    }
    std::vector<Frame> run(613);
    for (std::uint64_t at = 0; at < indexed.size(); at += run.size()) {
        const std::size_t got = indexed.read(at, run);
        ASSERT_EQ(got, std::min<std::uint64_t>(run.size(), indexed.size() - at));
        for (std::size_t i = 0; i < got; ++i)
            ASSERT_TRUE(test::same_frame(run[i], whole.frames[at + i]))
                << "frame " << at + i << ": " << run[i].time << " " << run[i].id << " "
                << unsigned{run[i].bus} << " vs " << whole.frames[at + i].time << " "
                << whole.frames[at + i].id << " " << unsigned{whole.frames[at + i].bus};
    }
    std::mt19937 random(5);
    for (int i = 0; i < 300; ++i) {
        const std::uint64_t at = random() % whole.frames.size();
        ASSERT_TRUE(test::same_frame(indexed.at(at), whole.frames[at])) << "frame " << at;
        const auto expected =
            std::lower_bound(whole.frames.begin(), whole.frames.end(), whole.frames[at].time,
                             [](const Frame& f, std::uint64_t t) { return f.time < t; });
        ASSERT_EQ(indexed.position_at_time(whole.frames[at].time),
                  static_cast<std::uint64_t>(expected - whole.frames.begin()));
    }
    // The per-message figures gathered while indexing.
    test::expect_messages_as_whole(indexed, whole);
}

std::string file_bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool have_program(const char* name)
{
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

class PeerFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!have_python_modules("can"))
            GTEST_SKIP() << "python-can is not installed for " << peer_python
                         << " (Debian package python3-can)";
        std::ofstream(dir.path / "peer.py") << peer_script;
    }

    std::string peer(const std::string& args)
    {
        return run_command(std::string(peer_python) + " " + (dir.path / "peer.py").string() + " " + args);
    }

    std::filesystem::path python_writes(const std::string& kind, const std::string& extension, int count)
    {
        const std::filesystem::path path = dir.path / (kind + extension);
        peer("write " + kind + " " + path.string() + " " + std::to_string(count) + " 21");
        return path;
    }

    // The file read whole, through indexes of several block and stretch sizes, and by python-can.
    // `oracle`, when given, is the file python-can reads instead (a converter's input, where
    // python-can misreads what the converter wrote).
    void expect_read_alike(const std::filesystem::path& path, const std::string& kind,
                           std::filesystem::path oracle = {})
    {
        SCOPED_TRACE(path.filename().string());
        const TraceFormat& format = *format_for_path(path);
        const Trace whole = read_trace(path);
        ASSERT_GT(whole.frames.size(), 1000u);
        const Trace with_errors = read_trace_bytes(format, file_bytes(path), trace_frame_limit, true);
        expect_as_python(printed(with_errors),
                         parse(peer("read " + kind + " " + (oracle.empty() ? path : oracle).string())));
        struct Sizes {
            std::uint32_t block_frames;
            std::uint64_t stretch_bytes;
            std::uint64_t head_bytes;
        };
        for (const Sizes sizes : {Sizes{1, 1024, 0}, Sizes{37, 3000, 0}, Sizes{500, 20000, 5000},
                                  Sizes{4096, 8 << 20, 1 << 20}}) {
            SCOPED_TRACE(std::to_string(sizes.block_frames) + " frames a block");
            IndexedTrace indexed(format, {path},
                                 {.block_frames = sizes.block_frames,
                                  .stretch_bytes = sizes.stretch_bytes,
                                  .threads = 4,
                                  .cache_blocks = 4,
                                  .head_bytes = sizes.head_bytes});
            indexed.wait();
            expect_indexed_as_whole(indexed, whole);
        }
    }

    TempDir dir{"tvr_index_peer"};
};

TEST_F(PeerFiles, PythonCanWritesAsc)
{
    expect_read_alike(python_writes("asc", ".asc", 20000), "asc");
}

TEST_F(PeerFiles, PythonCanWritesBlf)
{
    for (const char* kind : {"blf", "blf0", "blfz"})
        expect_read_alike(python_writes(kind, ".blf", 20000), kind);
}

TEST_F(PeerFiles, PythonCanWritesTrc)
{
    for (const char* kind : {"trc", "trc10"})
        expect_read_alike(python_writes(kind, ".trc", 20000), kind);
}

TEST_F(PeerFiles, PythonCanWritesCandumpLog)
{
    expect_read_alike(python_writes("log", ".log", 20000), "log");
    expect_read_alike(python_writes("lognames", ".log", 20000), "lognames");
}

// can-utils converts python-can's files: log2asc writes ASC, asc2log writes a candump log.
TEST_F(PeerFiles, CanUtilsConverts)
{
    if (!have_program("log2asc") || !have_program("asc2log"))
        GTEST_SKIP() << "can-utils (log2asc, asc2log) is not installed (Debian package can-utils)";
    const std::filesystem::path log = python_writes("log", ".log", 20000);
    // Its options: four decimals and remote frames without their length; CR LF and CAN FD lines for
    // classic frames.
    const std::filesystem::path asc = dir.path / "can-utils.asc";
    for (const std::string options : {"", "-4 -r"}) {
        run_command("log2asc " + options + " -I " + log.string() + " -O " + asc.string() +
                    " can0 can1 can2 can3");
        expect_read_alike(asc, "asc");
    }
    // python-can reads any CANFD line as a CAN FD frame, so its reading of the log stands for the
    // file with classic frames in CANFD lines (whose error frames log2asc 2020.11 writes as frames of
    // identifier 80: a log without them).
    const std::filesystem::path plain = python_writes("log-no-errors", ".log", 20000);
    run_command("log2asc -n -f -I " + plain.string() + " -O " + asc.string() + " can0 can1 can2 can3");
    expect_read_alike(asc, "log", plain);
    const std::filesystem::path back = dir.path / "can-utils.log";
    run_command("asc2log -I " + python_writes("asc", ".asc", 20000).string() + " -O " + back.string());
    expect_read_alike(back, "log");
}

// python-can writing and flushing as it goes, the index following: once the writer is done, the
// followed trace holds what a whole reading of the finished file holds.
TEST_F(PeerFiles, FollowsAFilePythonCanIsWriting)
{
    struct Growing {
        const char* kind;
        int ready; // messages written when the index opens the file
    };
    for (const Growing g : {Growing{"log", 2000}, Growing{"asc", 2000}, Growing{"trc", 2000},
                            Growing{"blf", 2000}, Growing{"blfz", 2000}, Growing{"log", 0}, Growing{"asc", 0},
                            Growing{"trc", 0}, Growing{"blf", 0}}) {
        const std::string kind = g.kind;
        SCOPED_TRACE(kind + " opened after " + std::to_string(g.ready));
        const std::filesystem::path path = dir.path / (kind + "-growing." + kind.substr(0, 3));
        std::filesystem::remove(path);
        const std::string command = std::string(peer_python) + " " + (dir.path / "peer.py").string() +
                                    " write " + kind + " " + path.string() + " 20000 7 " +
                                    std::to_string(g.ready);
        std::FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char ready[16] = {};
        ASSERT_NE(std::fgets(ready, sizeof ready, pipe), nullptr);
        IndexedTrace followed(
            *format_for_path(path), {path},
            {.block_frames = 64, .stretch_bytes = 4096, .threads = 3, .head_bytes = 0, .follow = true});
        while (std::fgetc(pipe) != EOF) {
        }
        ASSERT_EQ(pclose(pipe), 0);
        const Trace whole = read_trace(path);
        // python-can's BLF writer writes its file header, with the start time, as it closes the file.
        auto caught_up = [&] {
            return followed.size() == whole.frames.size() &&
                   followed.summary().start_unix_ns == whole.summary.start_unix_ns;
        };
        for (int i = 0; i < 1000 && !caught_up(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        expect_indexed_as_whole(followed, whole);
    }
}

// A whole second that asc2log (can-utils 2020.11) carries one microsecond too late, "(S.1000000)", is
// the next second: the log stays in time order, and the index reads it as the whole reading does.
TEST(PeerFileQuirks, CandumpLogSecondCarriedLate)
{
    test::Scratch scratch;
    std::string log;
    for (int i = 0; i < 3000; ++i) {
        char line[64];
        const int us = 999'000 + i % 1000;
        const int second = 1799028980 + i / 1000;
        std::snprintf(line, sizeof line, "(%d.%06d) can%d %03X#%02X\n", second, us, i % 2, 0x100 + i % 50,
                      i & 0xFF);
        log += line;
        if (i % 1000 == 999) // the next second's first frame, as asc2log writes it
            log += "(" + std::to_string(second) + ".1000000) can0 7FF#01\n";
    }
    const std::filesystem::path path = scratch.dir / "carried.log";
    test::save(path, log);
    const Trace whole = read_trace(path);
    ASSERT_EQ(whole.frames.size(), 3003u);
    EXPECT_TRUE(whole.summary.in_time_order);
    EXPECT_EQ(whole.frames[1000].id, 0x7FFu);
    IndexedTrace indexed(*format_named("candump"), {path},
                         {.block_frames = 50, .stretch_bytes = 2048, .head_bytes = 0});
    indexed.wait();
    expect_indexed_as_whole(indexed, whole);
}

} // namespace
} // namespace tvr
