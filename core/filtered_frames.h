// A filtered view of a frame source, built in the background on every core and kept small: per run
// of 4096 positions of the source only how many of its frames pass, so that a filter over a hundred
// million frames costs kilobytes; the frames of a row are found again by reading its run.
#pragma once

#include "core/frame_source.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace tvr {

// Whether a frame passes; frames whose message key the KeyTest refuses never get here.
using FrameTest = std::function<bool(const Frame& frame)>;

class FilteredFrames final : public FrameSource {
public:
    static constexpr std::uint64_t run_frames = 4096;

    // Counts what passes over the source's first `end` frames (the source may grow afterwards; the
    // view does not). Null `frame_test`: the key decides alone. Stops early once `cancel` is set
    // (complete() is then false and the view holds what was counted in order before the stop).
    FilteredFrames(const FrameSource& source, KeyTest keys, FrameTest frame_test, std::uint64_t end,
                   const std::atomic<bool>* cancel = nullptr, unsigned threads = 0);

    bool complete() const { return complete_; }
    // The source position of row `row` of the view.
    std::uint64_t source_position(std::uint64_t row) const;

    std::uint64_t size() const override { return total_; }
    std::uint32_t tick_hz() const override { return source_.tick_hz(); }
    std::size_t read(std::uint64_t first, std::span<Frame> out) const override;
    // Marks on frames that pass, at their rows.
    std::vector<MarkerEvent> markers() const override;

private:
    bool passes(const Frame& frame) const
    {
        return keys_(message_key(frame)) && (!frame_test_ || frame_test_(frame));
    }

    const FrameSource& source_;
    KeyTest keys_;
    FrameTest frame_test_;
    std::vector<std::uint64_t> rows_before_; // rows of the runs before run r; one more entry at the end
    std::uint64_t total_ = 0;
    bool complete_ = true;
};

} // namespace tvr
