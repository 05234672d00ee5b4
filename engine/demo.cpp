// The demo source: deterministic simulated CAN or LIN traffic made on the window thread's tick, and
// the recording that a demo may write.
#include "core/recording/recording.h"
#include "core/text.h"
#include "engine/capture.h"

#include <array>
#include <stdexcept>

namespace tvr {

Frame demo_frame(std::uint32_t n, unsigned hz, bool lin)
{
    Frame frame{};
    frame.raw_tick = static_cast<std::uint32_t>(std::uint64_t{n} * hz / 120);
    for (unsigned k = 0; k < 8; ++k)
        frame.data[k] = static_cast<std::uint8_t>(n / (k + 1) + 23 * k);
    if (!lin) {
        frame.id = 0x600 + n % 12;
        frame.bus = static_cast<std::uint8_t>(n / 12 % 2);
        frame.length = 8;
        return frame;
    }
    frame.flags = LIN;
    frame.length = 2;
    frame.id = n % 8 == 0 ? 1 : 5;
    frame.pid = lin_pid(frame.id);
    // Enhanced checksum: the carry-folding sum over the PID and the data, inverted.
    unsigned sum = frame.pid + frame.data[0] + frame.data[1];
    if (sum > 255)
        sum -= 255;
    if (sum > 255)
        sum -= 255;
    frame.checksum = static_cast<std::uint8_t>(255 - sum);
    frame.checksum_type = 2;
    return frame;
}

void Capture::demo_frames()
{
    if (demo_traffic_ == DemoTraffic::Transport && choices_.lin_baud() == 0) {
        std::vector<Frame> batch;
        if (demo_tick_ == 0)
            transport_demo_.restart();
        transport_demo_.frames_until(std::uint64_t{++demo_tick_} * demo_tick_ms, tick_hz_, batch);
        hand_over_.queue(batch);
        return;
    }
    std::array<Frame, demo_frames_per_tick> batch;
    for (Frame& frame : batch)
        frame = demo_frame(demo_tick_++, tick_hz_, choices_.lin_baud() != 0);
    hand_over_.queue(batch);
}

void Capture::attach_demo_recording()
{
    if (recording_path_.empty()) {
        active_ = false;
        status_view_.controls();
        throw std::runtime_error("Choose recording filename first");
    }
    hand_over_.install_recorder(std::make_unique<Recording>(recording_path_, tick_hz_, choices_.split_size(),
                                                            recording_part_frames, seams_.recording_files,
                                                            recording_plan_));
}

} // namespace tvr
