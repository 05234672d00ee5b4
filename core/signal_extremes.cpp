// Building a signal's run extremes in parallel.
#include "core/signal_extremes.h"

#include "core/parallel.h"

#include <algorithm>

namespace tvr {

std::vector<RunExtremes> signal_extremes(const FrameSource& source, const KeyTest& keys,
                                         const SignalValue& value, std::uint64_t end,
                                         const std::atomic<bool>* cancel, unsigned threads)
{
    end = std::min(end, source.size());
    const std::size_t runs = static_cast<std::size_t>((end + extremes_run_frames - 1) / extremes_run_frames);
    std::vector<RunExtremes> out(runs);
    parallel_for(
        runs,
        [&](std::size_t r) {
            RunExtremes e;
            const std::uint64_t first = r * extremes_run_frames;
            source.scan(
                first, std::min(end, first + extremes_run_frames), true, &keys,
                [&](std::uint64_t, const Frame& frame) {
                    const std::optional<double> v = value(frame);
                    if (!v)
                        return true;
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
            out[r] = e;
        },
        threads, cancel);
    return out;
}

} // namespace tvr
