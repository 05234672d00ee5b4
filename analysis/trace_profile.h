// One pass over a trace that keeps, per message, its timing, which payload bits changed and, with a
// signal database, the statistics of every signal; and per bus, its load. What the statistics tools
// print and what the comparison of two traces compares.
#pragma once

#include "analysis/bus_load.h"
#include "analysis/frame_stream.h"
#include "analysis/message_timing.h"
#include "analysis/signal_stats.h"
#include "core/frame.h"
#include "decode/decoder.h"

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace tvr {

struct MessageProfile {
    MessageKey key;                  // bus, definition id
    Frame sample;                    // the first frame (its identifier, flags and bytes)
    MessageTimingAccumulator timing; // in ticks: timing.finish(tick_hz) gives seconds
    std::uint8_t min_length = 64, max_length = 0;
    // Bits that differed from the first frame's in any later frame, over the bytes both held.
    std::array<std::uint8_t, 64> changed{};
    const DecodedMessage* message = nullptr;       // the database's message, when one knows it
    std::vector<SignalAccumulator> signal_figures; // per signal of the message, in database order, in ticks
};

struct TraceProfile {
    std::uint32_t tick_hz = 1;
    std::uint64_t frames = 0;
    std::uint64_t error_frames = 0;
    std::vector<MessageProfile> messages; // in key order (bus, then definition id)
    BusLoadMeter load;

    MessageTiming timing(const MessageProfile& m) const { return m.timing.finish(tick_hz); }
    SignalSummary signal(const MessageProfile& m, std::size_t i) const
    {
        return in_seconds(m.signal_figures[i].finish(), tick_hz);
    }
};

struct ProfileOptions {
    const Decoder* decoder = nullptr; // signals are profiled only with a database
    BusRates rates;
    double gap_periods = 3; // a gap is an interval longer than this many recent periods
    TimeRange range;        // only frames within it
};

class TraceProfiler final : public FrameVisitor {
public:
    TraceProfiler(std::uint32_t tick_hz, const ProfileOptions& options);

    bool frame(const Frame& frame) override;
    void error_frame(std::uint64_t time, std::uint8_t bus) override;

    // Takes the profile; the profiler is spent afterwards.
    TraceProfile finish();

private:
    MessageProfile& profile_of(const Frame& frame);

    ProfileOptions options_;
    TraceProfile profile_;
    std::unordered_map<std::uint64_t, std::uint32_t> index_;
    std::uint64_t last_key_ = ~std::uint64_t{0};
    std::uint32_t last_index_ = 0;
    std::vector<DecodedSignal> scratch_;
};

// Reads the source once through a profiler.
TraceProfile profile_trace(FrameStream& source, const ProfileOptions& options,
                           const ReadProgress& progress = {});

} // namespace tvr
