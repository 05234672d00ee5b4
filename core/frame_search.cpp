#include "core/frame_search.h"

#include "core/parallel.h"

#include <algorithm>
#include <thread>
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
    for (std::uint64_t wave = 0; wave < pieces; wave += threads) {
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(threads, pieces - wave));
        std::vector<std::optional<std::uint64_t>> found(count);
        parallel_for(
            count,
            [&](std::size_t i) {
                // Piece k counted from the end the search starts at.
                const std::uint64_t k = wave + i;
                const std::uint64_t begin =
                    forward ? first + k * piece_frames
                            : (last - first > (k + 1) * piece_frames ? last - (k + 1) * piece_frames : first);
                const std::uint64_t end =
                    forward ? std::min(last, begin + piece_frames) : last - k * piece_frames;
                found[i] = source.scan(
                    begin, end, forward, keys,
                    [&](std::uint64_t, const Frame& frame) {
                        if (looked_at)
                            looked_at->fetch_add(1, std::memory_order_relaxed);
                        return match && !match(frame);
                    },
                    cancel);
            },
            static_cast<unsigned>(count), cancel);
        if (cancel && cancel->load())
            return std::nullopt;
        for (const auto& hit : found)
            if (hit)
                return hit; // pieces are in search order
    }
    return std::nullopt;
}

} // namespace tvr
