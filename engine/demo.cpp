// The demo source: deterministic simulated CAN or LIN traffic made on the window thread's tick, and
// the recording that a demo may write.
#include "core/text.h"
#include "engine/engine.h"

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

void Engine::demo_frames()
{
    std::array<Frame, demo_frames_per_tick> batch;
    for (Frame& frame : batch)
        frame = demo_frame(demo_tick++, tick_hz, window.lin_baud() != 0);
    std::lock_guard lock(guard);
    pending.insert(pending.end(), batch.begin(), batch.end());
}

void Engine::attach_demo_recording()
{
    if (recording_path.empty()) {
        active = false;
        window.controls();
        throw std::runtime_error("Choose recording filename first");
    }
    auto made = std::make_unique<Recorder>(recording_path, tick_hz, split_bytes(window.split_choice()),
                                           recording_part_frames, recording_files);
    std::lock_guard lock(guard);
    recorder = std::move(made);
}

} // namespace tvr
