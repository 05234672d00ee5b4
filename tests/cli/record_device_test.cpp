#include "pattern_check.h"
#include "program.h"
#include "temp_dir.h"

#include "core/formats/modules.h"
#include "core/formats/trace.h"
#include "sim/logger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tvr::testing {
namespace {

const std::filesystem::path program = TRACELET_RECORD_SIM;

constexpr std::string_view part_header = "base hex timestamps absolute\r\n"
                                         "no internal events logged\r\n"
                                         "// Nelvar continuous recording; session timestamps retained across "
                                         "parts\r\n";

// A recorder run on simulated loggers that tells the test, through a pipe, when the first logger has
// produced `ready_after` frames in capture (the TVR_SIM setting of the same name).
class ReadyRun {
public:
    ReadyRun(const std::string& sim, const std::vector<std::string>& args, const std::filesystem::path& dir)
    {
        if (::pipe(fds) != 0)
            throw std::runtime_error("pipe");
        child = std::make_unique<Program>(
            program, args, dir,
            std::vector<std::string>{"TVR_SIM=" + sim, "TVR_SIM_READY_FD=" + std::to_string(fds[1])});
        ::close(fds[1]);
    }
    ~ReadyRun() { ::close(fds[0]); }

    // Blocks until the child says it is ready; false when it ended first.
    bool ready()
    {
        char byte = 0;
        return ::read(fds[0], &byte, 1) == 1;
    }
    Program& process() { return *child; }

private:
    int fds[2] = {-1, -1};
    std::unique_ptr<Program> child;
};

// Waits for a recording part to appear: the recorder creates a part only after it closed the one
// before. False when it did not come within two minutes.
bool appears(const std::filesystem::path& part)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!std::filesystem::exists(part)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// About 80,000 CAN frames per second fill an 8 MB part in about two seconds.
const std::string fast_logger = "model=9 fps=100000 capacity=2000000";

TEST(RecordDevice, SigtermInTheMiddleOfAPartClosesTheRecordingCleanly)
{
    TempDir dir;
    ReadyRun run(fast_logger + " ready_after=250000", {"--split", "8MB", (dir.path / "run.asc").string()},
                 dir.path);
    ASSERT_TRUE(run.ready());
    run.process().signal(SIGTERM);
    Finished f = run.process().wait();
    ASSERT_TRUE(f.exited);
    EXPECT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(f.err, "");

    // Part 1 is full, part 2 was in the middle when the signal came.
    ASSERT_TRUE(std::filesystem::exists(dir.path / "run_0002.asc"));
    EXPECT_FALSE(std::filesystem::exists(dir.path / "run_0003.asc"));
    EXPECT_GT(std::filesystem::file_size(dir.path / "run_0001.asc"), 8'388'608u - 200);
    for (const char* name : {"run_0001.asc", "run_0002.asc"}) {
        std::string text = file_text(dir.path / name);
        EXPECT_TRUE(text.starts_with(std::string(part_header) + "// NELVAR_CAPTURE 1 0\r\n")) << name;
        EXPECT_TRUE(text.ends_with("\r\n")) << name;
    }
    Trace trace = read_trace(dir.path / "run_0001.asc");
    EXPECT_EQ(trace.files.size(), 2u);
    EXPECT_EQ(trace.summary.unreadable, 0u);
    EXPECT_TRUE(trace.capture_line);
    EXPECT_TRUE(trace.integrity);
    EXPECT_EQ(trace.dropped, 0u);
    EXPECT_EQ(trace.stop_reason, "");
    EXPECT_GE(trace.frames.size(), 200'000u); // four in five of the frames produced are CAN
    EXPECT_EQ(trace.frames.size(), stopped_frames(f.out)) << f.out;
    EXPECT_TRUE(continuous_pattern(trace.frames));
}

// The second request skips what the logger still holds, but the part being written is still written
// out and closed: only a kill leaves a part unfinished.
TEST(RecordDevice, SecondInterruptStopsAtOnceAndStillClosesTheParts)
{
    TempDir dir;
    ReadyRun run(fast_logger + " ready_after=250000", {"--split", "8MB", (dir.path / "run.asc").string()},
                 dir.path);
    ASSERT_TRUE(run.ready());
    // The loggers' traffic may run ahead of a busy recorder: interrupt once the first part is closed.
    ASSERT_TRUE(appears(dir.path / "run_0002.asc"));
    // Two different signals, since a second one of the same kind may merge with the first while
    // it is pending; both are stop requests.
    run.process().signal(SIGINT);
    run.process().signal(SIGTERM);
    Finished f = run.process().wait();
    ASSERT_TRUE(f.exited);
    EXPECT_TRUE(f.status == 128 + SIGINT || f.status == 128 + SIGTERM) << f.status;
    EXPECT_EQ(f.err, "tracelet-record: stopped at once; what the logger still held was not read\n");

    std::uint32_t parts = 0;
    while (std::filesystem::exists(dir.path / ("run_000" + std::to_string(parts + 1) + ".asc")))
        ++parts;
    ASSERT_GE(parts, 1u);
    for (std::uint32_t n = 1; n <= parts; ++n) {
        const std::string text = file_text(dir.path / ("run_000" + std::to_string(n) + ".asc"));
        EXPECT_TRUE(text.starts_with(part_header)) << n;
        EXPECT_TRUE(text.ends_with("\r\n")) << n;
    }
    // Every frame counted in the closing summary is on disk, the last part's included.
    Trace trace = read_trace(dir.path / "run_0001.asc");
    EXPECT_EQ(trace.files.size(), parts);
    EXPECT_EQ(trace.summary.unreadable, 0u);
    EXPECT_GT(trace.frames.size(), 100'000u);
    EXPECT_EQ(trace.frames.size(), stopped_frames(f.out)) << f.out;
    EXPECT_TRUE(continuous_pattern(trace.frames));
}

// A file-size limit (ulimit -f) makes a write fail: the recording ends as on a full disk, with the
// reason on standard error, instead of the system ending the program silently.
TEST(RecordDevice, FileSizeLimitEndsTheRecordingWithItsReason)
{
    TempDir dir;
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit limited = before;
    limited.rlim_cur = 256 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    Program p(program, {"--duration", "20", (dir.path / "big.asc").string()}, dir.path,
              {"TVR_SIM=" + fast_logger});
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);
    Finished f = p.wait();
    ASSERT_TRUE(f.exited) << "ended by signal " << f.status;
    EXPECT_EQ(f.status, 1);
    EXPECT_NE(f.err.find("tracelet-record: Disk recording failed"), std::string::npos) << f.err;
    EXPECT_NE(f.out.find("Stopped: "), std::string::npos) << f.out;
}

// Started under nohup (hang-up ignored), the recording goes on when the terminal goes away.
TEST(RecordDevice, IgnoredHangUpStaysIgnored)
{
    TempDir dir;
    struct sigaction ignore = {}, before = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(::sigaction(SIGHUP, &ignore, &before), 0);
    ReadyRun run("model=9 fps=4000 ready_after=400", {(dir.path / "hup.asc").string()}, dir.path);
    ::sigaction(SIGHUP, &before, nullptr);
    ASSERT_TRUE(run.ready());
    run.process().signal(SIGHUP);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    int status = 0;
    EXPECT_EQ(::waitpid(run.process().pid(), &status, WNOHANG), 0) << "ended by the hang-up";
    run.process().signal(SIGTERM);
    Finished f = run.process().wait();
    EXPECT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(read_trace(dir.path / "hup_0001.asc").frames.size(), stopped_frames(f.out));
}

TEST(RecordDevice, ListsTheLoggersAndRecordsTheOneChosen)
{
    TempDir dir;
    const std::string sim = "model=9 serial=A1;model=11 serial=B2 legacy;model=11 bootloader serial=C3";
    Finished list = run_program(program, {"--list"}, dir.path, {"TVR_SIM=" + sim});
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.out, "0  Harrier Core  A1  USB 33D7:0109  bus 1 port 1  serial A1  main firmware\n"
                        "1  Vega 5  B2  USB 33D7:010B  bus 1 port 2  serial B2  main firmware\n"
                        "2  Nelvar bootloader  C3  USB 1CBE:00FF  bus 1 port 3  serial C3  bootloader\n");

    // The legacy logger by its serial: its capture line says it cannot report losses.
    Finished f = run_program(program, {"--serial", "B2", "--duration", "0.5", (dir.path / "b.asc").string()},
                             dir.path, {"TVR_SIM=" + sim});
    EXPECT_EQ(f.status, 0) << f.err;
    Trace b = read_trace(dir.path / "b_0001.asc");
    EXPECT_TRUE(b.capture_line);
    EXPECT_FALSE(b.integrity);
    EXPECT_GT(b.frames.size(), 0u);
    EXPECT_EQ(b.frames.size(), stopped_frames(f.out));
    EXPECT_NE(f.out.find(" part, loss unknown, elapsed "), std::string::npos) << f.out;

    // The first logger when none is named.
    f = run_program(program, {"--duration", "0.5", (dir.path / "a.asc").string()}, dir.path,
                    {"TVR_SIM=" + sim});
    EXPECT_EQ(f.status, 0) << f.err;
    EXPECT_TRUE(read_trace(dir.path / "a_0001.asc").integrity);
}

// Records of an older logger that no frame can carry are left out, said on standard error and
// counted in the closing line; the recording goes on and ends cleanly.
TEST(RecordDevice, BadLegacyRecordsAreSaidAndCounted)
{
    TempDir dir;
    Finished f = run_program(program, {"--duration", "0.6", (dir.path / "bad.asc").string()}, dir.path,
                             {"TVR_SIM=model=11 serial=B2 legacy fps=1000 bad_every=50"});
    EXPECT_EQ(f.status, 0) << f.err;
    EXPECT_NE(f.err.find("tracelet-record: Invalid legacy CAN record: 11-bit identifier above 0x7FF; "),
              std::string::npos)
        << f.err;
    const std::size_t stopped = f.out.find("Stopped: ");
    ASSERT_NE(stopped, std::string::npos) << f.out;
    EXPECT_NE(f.out.find(" bad records left out, loss unknown", stopped), std::string::npos) << f.out;
    Trace trace = read_trace(dir.path / "bad_0001.asc");
    EXPECT_GT(trace.frames.size(), 0u);
    for (const Frame& frame : trace.frames)
        ASSERT_NE(frame.id, 0x800u);
}

TEST(RecordDevice, BootloaderIsStartedOnlyWhenAsked)
{
    TempDir dir;
    const std::string sim = "model=11 bootloader serial=C3 reboot_ms=300";
    Finished refused = run_program(program, {(dir.path / "r.asc").string()}, dir.path, {"TVR_SIM=" + sim});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "tracelet-record: Vega 5 (bootloader)  C3 is in bootloader mode. Run again with "
                           "--start-firmware to start its installed main firmware.\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path / "r_0001.asc"));

    Finished f = run_program(
        program, {"--start-firmware", "--lin", "19200", "--duration", "0.5", (dir.path / "r.asc").string()},
        dir.path, {"TVR_SIM=" + sim});
    EXPECT_EQ(f.status, 0) << f.err;
    Trace trace = read_trace(dir.path / "r_0001.asc");
    ASSERT_GT(trace.frames.size(), 0u);
    for (const Frame& frame : trace.frames)
        ASSERT_TRUE(frame.is_lin());
    EXPECT_TRUE(trace.integrity);

    // Ctrl-C while the firmware is still starting: no capture ran, which is not a success.
    ReadyRun waiting("model=11 bootloader serial=C3 reboot_ms=60000 ready_at_reboot",
                     {"--start-firmware", (dir.path / "w.asc").string()}, dir.path);
    ASSERT_TRUE(waiting.ready());
    waiting.process().signal(SIGINT);
    Finished stopped = waiting.process().wait();
    EXPECT_TRUE(stopped.exited);
    EXPECT_EQ(stopped.status, 1);
    EXPECT_NE(stopped.err.find("tracelet-record: Stopped before the capture started; nothing was recorded\n"),
              std::string::npos)
        << stopped.err;
    EXPECT_EQ(stopped.out.find("Stopped: "), std::string::npos) << stopped.out;
    EXPECT_FALSE(std::filesystem::exists(dir.path / "w_0001.asc"));
}

TEST(RecordDevice, FailureEndsWithItsTextAndTheStopLine)
{
    TempDir dir;
    Finished f = run_program(program, {(dir.path / "u.asc").string()}, dir.path,
                             {"TVR_SIM=model=9 fps=4000 unplug_after=2000"});
    ASSERT_TRUE(f.exited);
    EXPECT_EQ(f.status, 1);
    ASSERT_TRUE(f.err.starts_with("tracelet-record: ")) << f.err;
    const std::string reason = f.err.substr(17, f.err.size() - 18);
    Trace trace = read_trace(dir.path / "u_0001.asc");
    EXPECT_EQ(trace.stop_reason, reason);
    EXPECT_FALSE(reason.empty());
    EXPECT_GE(trace.frames.size(), 1000u);
    EXPECT_EQ(trace.frames.size(), stopped_frames(f.out));
}

// A logger held by another program: what to do once, then the reason, and no summary of a capture
// that never ran (the window's advice names buttons this program does not have).
TEST(RecordDevice, BusyLoggerSaysWhatToDoOnce)
{
    TempDir dir;
    Finished f = run_program(program, {"--duration", "1", (dir.path / "busy.asc").string()}, dir.path,
                             {"TVR_SIM=model=9 busy"});
    EXPECT_TRUE(f.exited);
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.err,
              "tracelet-record: Could not open USB device: close any program using the logger (Tunedesk, "
              "an updater) or reconnect its USB cable, then run tracelet-record again\n"
              "tracelet-record: Access selected logger device; close any active Tunedesk connection to "
              "this module: LIBUSB_ERROR_BUSY\n");
    EXPECT_EQ(f.out, "");
    EXPECT_FALSE(std::filesystem::exists(dir.path / "busy_0001.asc"));
}

TEST(RecordDevice, DeviceThatIsNotThere)
{
    TempDir dir;
    const std::string out = (dir.path / "x.asc").string();
    struct Case {
        std::string sim;
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {"", {out}, "No Nelvar devices found. Check power, USB and drivers."},
        {"model=9",
         {"--device", "1", out},
         "No device 1 found; tracelet-record --list shows the devices found."},
        {"model=9 serial=A1",
         {"--serial", "A2", out},
         "No device with serial A2 found; tracelet-record --list shows the devices found."},
    };
    for (const Case& c : cases) {
        Finished f = run_program(program, c.args, dir.path, {"TVR_SIM=" + c.sim});
        EXPECT_EQ(f.status, 1);
        EXPECT_EQ(f.err, "tracelet-record: " + c.err + "\n");
        EXPECT_EQ(f.out, "");
    }
}

} // namespace
} // namespace tvr::testing
