// Reading a trace by position, whatever holds it: the retained frames of a live capture or a file of
// any size read through its index (core/index/indexed_trace.h). Whatever lists, searches, counts,
// plots or exports frames reads them through this one interface, so no feature is written twice.
#pragma once

#include "core/frame.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <vector>

namespace tvr {

// What one message of a trace looks like over the frames read so far.
struct MessageSummary {
    std::uint64_t count = 0;
    std::uint64_t first_time = 0; // ticks
    std::uint64_t last_time = 0;
};

// Per message key (bus, definition id), in key order.
using MessageSummaries = std::map<MessageKey, MessageSummary>;

// Says whether frames of a message key (bus, definition id) can be of interest: lets a search pass
// over whole blocks of frames that hold no such message without reading them.
using KeyTest = std::function<bool(MessageKey key)>;

// Looks at one frame at `position`; returns false to stop.
using FrameVisit = std::function<bool(std::uint64_t position, const Frame& frame)>;

class FrameSource {
public:
    virtual ~FrameSource() = default;

    // Frames readable now. An indexed file grows while its index is built; a live capture as it
    // collects (and its positions move down when old frames are trimmed).
    virtual std::uint64_t size() const = 0;
    // Ticks per second of Frame::time.
    virtual std::uint32_t tick_hz() const = 0;
    // Copies frames from `first` on into `out`, as many as fit and exist, and returns how many.
    // Throws std::runtime_error when a file no longer reads as it was indexed.
    virtual std::size_t read(std::uint64_t first, std::span<Frame> out) const = 0;
    // The user's marks, each on a frame of this source (MarkerEvent::frame is its position).
    virtual std::vector<MarkerEvent> markers() const = 0;
    // The first position whose time is at or after `time` (frames in time order); size() when none.
    virtual std::uint64_t position_at_time(std::uint64_t time) const;
    // Per-message counts and first and last times over the frames readable now.
    virtual MessageSummaries messages() const;

    // Visits the frames of [first, last) in order (or from last - 1 down to first when not
    // `forward`) until `visit` returns false, passing over frames whose message key `wanted` refuses
    // (null: none are passed over) and stopping early once `cancel` is set. Returns the position
    // `visit` stopped at; nothing when it never did or the scan was cancelled.
    virtual std::optional<std::uint64_t> scan(std::uint64_t first, std::uint64_t last, bool forward,
                                              const KeyTest* wanted, const FrameVisit& visit,
                                              const std::atomic<bool>* cancel = nullptr) const;

    // The end of the piece of positions around `position` that the source reads at once (an indexed
    // file's block): work cut at these ends reads every piece once. Above `position`, at most size().
    virtual std::uint64_t piece_end(std::uint64_t position) const;

    // The frame at `position` (a copy); throws std::out_of_range beyond size().
    Frame at(std::uint64_t position) const;
};

// The ends of the source's pieces (FrameSource::piece_end) over [0, end): 0, then each piece's end.
std::vector<std::uint64_t> piece_bounds(const FrameSource& source, std::uint64_t end);

// A source over frames held in memory in time order (tests, short traces, conversions).
class VectorFrames final : public FrameSource {
public:
    VectorFrames(std::vector<Frame> frames, std::vector<MarkerEvent> markers, std::uint32_t tick_hz)
        : frames_(std::move(frames)), markers_(std::move(markers)), tick_hz_(tick_hz)
    {
    }

    std::uint64_t size() const override { return frames_.size(); }
    std::uint32_t tick_hz() const override { return tick_hz_; }
    std::size_t read(std::uint64_t first, std::span<Frame> out) const override;
    std::vector<MarkerEvent> markers() const override { return markers_; }

private:
    std::vector<Frame> frames_;
    std::vector<MarkerEvent> markers_;
    std::uint32_t tick_hz_;
};

} // namespace tvr
