/*
 * Builds the profile in one pass: profile_trace() has the source push frames and error frames into
 * a TraceProfiler, which leaves out those outside the time range, adds the rest to the bus load
 * and, for frames, to their message's entry. finish() then sorts the entries and hands the profile
 * over. Message and signal times stay in ticks; seconds serve the range test and the bus load.
 */
#include "analysis/trace_profile.h"

#include <algorithm>

namespace tvr {

namespace {

// Bus above, definition id below: key (1, 0x101) becomes 0x100000101.
std::uint64_t packed(MessageKey key)
{
    return std::uint64_t{key.first} << 32 | key.second;
}

} // namespace

TraceProfiler::TraceProfiler(std::uint32_t tick_hz, const ProfileOptions& options) : options_(options)
{
    profile_.tick_hz = tick_hz == 0 ? 1 : tick_hz;
    profile_.load = BusLoadMeter(options.rates);
}

// Neighbouring frames of one message skip the hash lookup. The reference holds only until the next
// new message, which may move the vector's elements; index_ therefore stores positions, not
// pointers.
MessageProfile& TraceProfiler::profile_of(const Frame& frame)
{
    const MessageKey key = message_key(frame);
    const std::uint64_t k = packed(key);
    if (k == last_key_)
        return profile_.messages[last_index_];
    auto [it, added] = index_.try_emplace(k, static_cast<std::uint32_t>(profile_.messages.size()));
    if (added) {
        MessageProfile& p = profile_.messages.emplace_back();
        p.key = key;
        p.sample = frame;
        p.timing = MessageTimingAccumulator(options_.gap_periods);
        if (options_.decoder) {
            p.message = options_.decoder->find(frame);
            if (p.message) {
                p.signal_figures.assign(p.message->message->signal_list.size(), SignalAccumulator());
            }
        }
    }
    last_key_ = k;
    last_index_ = it->second;
    return profile_.messages[last_index_];
}

bool TraceProfiler::frame(const Frame& frame)
{
    const double time = tick_seconds(frame.time, profile_.tick_hz);
    if (!options_.range.contains(time))
        return true;
    ++profile_.frames;
    profile_.load.add(frame, time);
    MessageProfile& p = profile_of(frame);
    const auto ticks = static_cast<double>(frame.time);
    p.timing.add(ticks);
    const unsigned length = std::min<unsigned>(frame.length, 64);
    const unsigned common = std::min<unsigned>(length, p.sample.length);
    // XOR marks the bits unlike the first frame's and OR keeps them: 0x0F first and 0x0D later
    // leaves 0x02 set.
    for (unsigned i = 0; i < common; ++i)
        p.changed[i] |= static_cast<std::uint8_t>(frame.data[i] ^ p.sample.data[i]);
    p.min_length = std::min<std::uint8_t>(p.min_length, static_cast<std::uint8_t>(length));
    p.max_length = std::max<std::uint8_t>(p.max_length, static_cast<std::uint8_t>(length));
    if (p.message) {
        scratch_.clear();
        options_.decoder->decode(frame, scratch_);
        const DbcSignal* first = p.message->message->signal_list.data();
        for (const DecodedSignal& s : scratch_) {
            if (!s.in_frame)
                continue;
            // The signal's place in signal_list, by pointer difference: this needs the decoder to
            // point into that same list.
            const auto i = static_cast<std::size_t>(s.signal - first);
            p.signal_figures[i].add(ticks, s.value);
        }
    }
    return true;
}

void TraceProfiler::error_frame(std::uint64_t time, std::uint8_t bus)
{
    const double t = tick_seconds(time, profile_.tick_hz);
    if (!options_.range.contains(t))
        return;
    ++profile_.error_frames;
    profile_.load.add_error_frame(bus, t);
}

TraceProfile TraceProfiler::finish()
{
    std::sort(profile_.messages.begin(), profile_.messages.end(),
              [](const MessageProfile& a, const MessageProfile& b) { return a.key < b.key; });
    // Sorting has moved the entries, so the stored positions no longer fit.
    index_.clear();
    last_key_ = ~std::uint64_t{0};
    return std::move(profile_);
}

TraceProfile profile_trace(FrameStream& source, const ProfileOptions& options, const ReadProgress& progress)
{
    TraceProfiler profiler(source.tick_hz(), options);
    source.read(profiler, progress);
    return profiler.finish();
}

} // namespace tvr
