/*
 * Reads a source by position, one batch at a time, and passes the frames on singly; cancelling
 * takes effect between batches, while a visitor's false stops at once.
 */
#include "analysis/frame_stream.h"

#include <vector>

namespace tvr {

void SourceStream::read(FrameVisitor& visitor, const ReadProgress& progress)
{
    constexpr std::size_t batch = 4096;
    std::vector<Frame> frames(batch);
    std::uint64_t position = 0;
    for (;;) {
        if (cancel_ && cancel_->load(std::memory_order_relaxed))
            return;
        const std::size_t n = source_.read(position, frames);
        for (std::size_t i = 0; i < n; ++i)
            if (!visitor.frame(frames[i]))
                return;
        position += n;
        if (progress) {
            const std::uint64_t size = source_.size();
            progress(size > 0 ? static_cast<double>(position) / static_cast<double>(size) : 1.0);
        }
        // A short batch marks the end, so 8192 frames take a third, empty read.
        if (n < batch)
            return;
    }
}

} // namespace tvr
