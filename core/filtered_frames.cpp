// Counting a filter's rows run by run in parallel, and finding a row's frame again.
#include "core/filtered_frames.h"

#include "core/parallel.h"

#include <algorithm>
#include <stdexcept>

namespace tvr {

FilteredFrames::FilteredFrames(const FrameSource& source, KeyTest keys, FrameTest frame_test,
                               std::uint64_t end, const std::atomic<bool>* cancel, unsigned threads)
    : source_(source), keys_(std::move(keys)), frame_test_(std::move(frame_test))
{
    // Counted piece by piece of the source (each read once), into the runs the pieces fall in.
    const std::vector<std::uint64_t> bounds = piece_bounds(source, std::min(end, source.size()));
    end = bounds.back();
    const std::size_t runs = static_cast<std::size_t>((end + run_frames - 1) / run_frames);
    const std::size_t pieces = bounds.size() - 1;
    std::vector<std::atomic<std::uint64_t>> counts(runs);
    std::vector<char> counted(pieces, 0);
    parallel_for(
        pieces,
        [&](std::size_t piece) {
            std::size_t run = static_cast<std::size_t>(bounds[piece] / run_frames);
            std::uint64_t n = 0;
            source_.scan(
                bounds[piece], bounds[piece + 1], true, &keys_,
                [&](std::uint64_t p, const Frame& frame) {
                    if (frame_test_ && !frame_test_(frame))
                        return true;
                    if (p / run_frames != run) {
                        counts[run].fetch_add(n, std::memory_order_relaxed);
                        run = static_cast<std::size_t>(p / run_frames);
                        n = 0;
                    }
                    ++n;
                    return true;
                },
                cancel);
            counts[run].fetch_add(n, std::memory_order_relaxed);
            counted[piece] = !(cancel && cancel->load(std::memory_order_relaxed));
        },
        threads, cancel);
    // The runs wholly before the first piece not counted.
    std::uint64_t counted_end = end;
    for (std::size_t piece = 0; piece < pieces; ++piece) {
        if (!counted[piece]) {
            counted_end = bounds[piece];
            complete_ = false;
            break;
        }
    }
    const std::size_t whole_runs = complete_ ? runs : static_cast<std::size_t>(counted_end / run_frames);
    rows_before_.reserve(whole_runs + 1);
    rows_before_.push_back(0);
    for (std::size_t r = 0; r < whole_runs; ++r) {
        total_ += counts[r].load(std::memory_order_relaxed);
        rows_before_.push_back(total_);
    }
}

std::uint64_t FilteredFrames::source_position(std::uint64_t row) const
{
    if (row >= total_)
        throw std::out_of_range("Row beyond the filtered view");
    // The last run with fewer rows before it than `row` + 1.
    const auto it = std::upper_bound(rows_before_.begin(), rows_before_.end(), row) - 1;
    const std::size_t r = static_cast<std::size_t>(it - rows_before_.begin());
    std::uint64_t left = row - *it;
    const std::uint64_t first = r * run_frames;
    const auto found =
        source_.scan(first, first + run_frames, true, &keys_, [&](std::uint64_t, const Frame& frame) {
            if (frame_test_ && !frame_test_(frame))
                return true;
            return left-- != 0;
        });
    if (!found)
        throw std::runtime_error("The trace changed since it was filtered");
    return *found;
}

std::size_t FilteredFrames::read(std::uint64_t first, std::span<Frame> out) const
{
    if (first >= total_ || out.empty())
        return 0;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), total_ - first));
    std::size_t done = 0;
    source_.scan(source_position(first), source_.size(), true, &keys_,
                 [&](std::uint64_t, const Frame& frame) {
                     if (frame_test_ && !frame_test_(frame))
                         return true;
                     out[done++] = frame;
                     return done < want;
                 });
    return done;
}

std::vector<MarkerEvent> FilteredFrames::markers() const
{
    std::vector<MarkerEvent> out;
    for (const MarkerEvent& mark : source_.markers()) {
        const Frame frame = source_.at(mark.frame);
        if (!passes(frame))
            continue;
        // Rows before the mark's frame: its run's rows before, and the passing frames of the run before it.
        const std::size_t r = static_cast<std::size_t>(mark.frame / run_frames);
        if (r + 1 >= rows_before_.size())
            continue;
        std::uint64_t row = rows_before_[r];
        source_.scan(r * run_frames, mark.frame, true, &keys_, [&](std::uint64_t, const Frame& f) {
            row += !frame_test_ || frame_test_(f) ? 1 : 0;
            return true;
        });
        out.push_back({static_cast<std::uint32_t>(row), mark.time, mark.number});
    }
    return out;
}

} // namespace tvr
