// The generic readings of a frame source: by batches of frames through read().
#include "core/frame_source.h"

#include <algorithm>
#include <stdexcept>

namespace tvr {

namespace {

constexpr std::size_t batch_frames = 4096;

} // namespace

Frame FrameSource::at(std::uint64_t position) const
{
    Frame frame{};
    if (read(position, std::span(&frame, 1)) != 1)
        throw std::out_of_range("Frame position beyond the trace");
    return frame;
}

std::uint64_t FrameSource::position_at_time(std::uint64_t time) const
{
    std::uint64_t low = 0;
    std::uint64_t high = size();
    while (low < high) {
        const std::uint64_t mid = low + (high - low) / 2;
        if (at(mid).time < time)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

MessageSummaries FrameSource::messages() const
{
    MessageSummaries out;
    scan(0, size(), true, nullptr, [&out](std::uint64_t, const Frame& frame) {
        MessageSummary& m = out[message_key(frame)];
        if (m.count++ == 0)
            m.first_time = frame.time;
        m.last_time = frame.time;
        return true;
    });
    return out;
}

std::optional<std::uint64_t> FrameSource::scan(std::uint64_t first, std::uint64_t last, bool forward,
                                               const KeyTest* wanted, const FrameVisit& visit,
                                               const std::atomic<bool>* cancel) const
{
    last = std::min(last, size());
    if (first >= last)
        return std::nullopt;
    std::vector<Frame> batch(static_cast<std::size_t>(std::min<std::uint64_t>(batch_frames, last - first)));
    if (forward) {
        for (std::uint64_t at = first; at < last;) {
            if (cancel && cancel->load(std::memory_order_relaxed))
                return std::nullopt;
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(batch.size(), last - at));
            const std::size_t got = read(at, std::span(batch.data(), want));
            if (got == 0)
                return std::nullopt;
            for (std::size_t i = 0; i < got; ++i)
                if ((!wanted || (*wanted)(message_key(batch[i]))) && !visit(at + i, batch[i]))
                    return at + i;
            at += got;
        }
        return std::nullopt;
    }
    for (std::uint64_t end = last; end > first;) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            return std::nullopt;
        const std::uint64_t begin = end - std::min<std::uint64_t>(batch.size(), end - first);
        const std::size_t got = read(begin, std::span(batch.data(), static_cast<std::size_t>(end - begin)));
        for (std::size_t i = got; i-- > 0;)
            if ((!wanted || (*wanted)(message_key(batch[i]))) && !visit(begin + i, batch[i]))
                return begin + i;
        end = begin;
    }
    return std::nullopt;
}

std::uint64_t FrameSource::piece_end(std::uint64_t position) const
{
    return std::min(size(), (position / batch_frames + 1) * batch_frames);
}

std::vector<std::uint64_t> piece_bounds(const FrameSource& source, std::uint64_t end)
{
    std::vector<std::uint64_t> bounds{0};
    while (bounds.back() < end) {
        const std::uint64_t next = std::min(end, source.piece_end(bounds.back()));
        if (next <= bounds.back())
            break; // the source shrank
        bounds.push_back(next);
    }
    return bounds;
}

std::size_t VectorFrames::read(std::uint64_t first, std::span<Frame> out) const
{
    if (first >= frames_.size())
        return 0;
    const std::size_t n = std::min<std::size_t>(out.size(), frames_.size() - static_cast<std::size_t>(first));
    std::copy_n(frames_.begin() + static_cast<std::ptrdiff_t>(first), n, out.begin());
    return n;
}

} // namespace tvr
