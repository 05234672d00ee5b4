// Building a signal's run extremes in parallel.
#include "core/signal_extremes.h"

#include "core/parallel.h"

#include <algorithm>

namespace tvr {

namespace {

void add(RunExtremes& to, const RunExtremes& later)
{
    if (later.count == 0)
        return;
    if (to.count == 0) {
        to = later;
        return;
    }
    to.count += later.count;
    to.last_time = later.last_time;
    to.last = later.last;
    to.minimum = std::min(to.minimum, later.minimum);
    to.maximum = std::max(to.maximum, later.maximum);
}

} // namespace

std::vector<RunExtremes> signal_extremes(const FrameSource& source, const KeyTest& keys,
                                         const SignalValue& value, std::uint64_t end,
                                         const std::atomic<bool>* cancel, unsigned threads)
{
    // Built piece by piece of the source (each read once); a piece that straddles runs adds to each.
    const std::vector<std::uint64_t> bounds = piece_bounds(source, std::min(end, source.size()));
    end = bounds.back();
    const std::size_t runs = static_cast<std::size_t>((end + extremes_run_frames - 1) / extremes_run_frames);
    const std::size_t pieces = bounds.size() - 1;
    // What each piece gave each run it falls in, side by side: piece p's runs from slot first[p] on.
    auto run_of = [](std::uint64_t position) {
        return static_cast<std::size_t>(position / extremes_run_frames);
    };
    std::vector<std::size_t> first(pieces + 1, 0);
    for (std::size_t piece = 0; piece < pieces; ++piece)
        first[piece + 1] = first[piece] + run_of(bounds[piece + 1] - 1) - run_of(bounds[piece]) + 1;
    std::vector<RunExtremes> parts(first[pieces]);
    std::vector<char> done(pieces, 0);
    parallel_for(
        pieces,
        [&](std::size_t piece) {
            const std::size_t run0 = run_of(bounds[piece]);
            source.scan(
                bounds[piece], bounds[piece + 1], true, &keys,
                [&](std::uint64_t p, const Frame& frame) {
                    const std::optional<double> v = value(frame);
                    if (!v)
                        return true;
                    RunExtremes& e = parts[first[piece] + run_of(p) - run0];
                    if (e.count++ == 0) {
                        e.first_time = frame.time;
                        e.first = e.minimum = e.maximum = *v;
                    }
                    e.last_time = frame.time;
                    e.last = *v;
                    e.minimum = std::min(e.minimum, *v);
                    e.maximum = std::max(e.maximum, *v);
                    return true;
                },
                cancel);
            done[piece] = !(cancel && cancel->load(std::memory_order_relaxed));
        },
        threads, cancel);
    std::vector<RunExtremes> out(runs);
    std::vector<char> reached(runs, 1);
    for (std::size_t piece = 0; piece < pieces; ++piece) {
        const std::size_t run0 = run_of(bounds[piece]);
        for (std::size_t slot = first[piece]; slot < first[piece + 1]; ++slot) {
            if (done[piece])
                add(out[run0 + slot - first[piece]], parts[slot]); // pieces in order: later values later
            else
                reached[run0 + slot - first[piece]] = 0; // a run given only in part stays empty
        }
    }
    for (std::size_t r = 0; r < runs; ++r)
        if (!reached[r])
            out[r] = {};
    return out;
}

} // namespace tvr
