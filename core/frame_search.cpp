#include "core/frame_search.h"

#include "core/parallel.h"

#include <algorithm>
#include <thread>
#include <utility>
#include <vector>

namespace tvr {

std::optional<std::uint64_t> find_frame(const FrameSource& source, std::uint64_t first, std::uint64_t last,
                                        bool forward, const KeyTest* keys,
                                        const std::function<bool(const Frame&)>& match,
                                        const std::atomic<bool>* cancel,
                                        std::atomic<std::uint64_t>* looked_at, unsigned threads,
                                        std::uint64_t piece_frames)
{
    last = std::min(last, source.size());
    if (first >= last)
        return std::nullopt;
    piece_frames = std::max<std::uint64_t>(piece_frames, 1);
    if (threads == 0)
        threads = std::max(1u, std::thread::hardware_concurrency());
    const std::uint64_t pieces = (last - first + piece_frames - 1) / piece_frames;
    // Pieces are taken in search order by whichever thread is free; once a piece holds a match, the
    // pieces after it are dropped, and the nearest match is in the first piece with one (every piece
    // before it was looked at whole).
    std::atomic<std::uint64_t> nearest{pieces};
    std::vector<std::optional<std::uint64_t>> found(static_cast<std::size_t>(pieces));
    parallel_for(
        static_cast<std::size_t>(pieces),
        [&](std::size_t k) {
            if (k > nearest.load())
                return;
            const std::uint64_t begin =
                forward ? first + k * piece_frames
                        : (last - first > (k + 1) * piece_frames ? last - (k + 1) * piece_frames : first);
            const std::uint64_t end =
                forward ? std::min(last, begin + piece_frames) : last - k * piece_frames;
            bool dropped = false;
            std::uint32_t seen = 0;
            // Counted for the progress bar a few thousand at a time: every thread adding each frame
            // to the one counter would make them wait on each other.
            std::uint64_t uncounted = 0;
            const auto hit = source.scan(
                begin, end, forward, keys,
                [&](std::uint64_t, const Frame& frame) {
                    ++uncounted;
                    if (!match || match(frame))
                        return false;
                    if ((++seen & 4095) == 0) {
                        if (looked_at)
                            looked_at->fetch_add(std::exchange(uncounted, 0), std::memory_order_relaxed);
                        if (k > nearest.load(std::memory_order_relaxed)) {
                            dropped = true;
                            return false;
                        }
                    }
                    return true;
                },
                cancel);
            if (looked_at)
                looked_at->fetch_add(uncounted, std::memory_order_relaxed);
            if (!hit || dropped)
                return;
            found[k] = hit;
            for (std::uint64_t was = nearest.load(); k < was && !nearest.compare_exchange_weak(was, k);) {
            }
        },
        threads, cancel);
    if (cancel && cancel->load())
        return std::nullopt;
    const std::uint64_t k = nearest.load();
    return k < pieces ? found[static_cast<std::size_t>(k)] : std::nullopt;
}

} // namespace tvr
