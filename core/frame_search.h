// Finding the next or previous frame that matches, over any frame source, on every core: the range
// is looked at in pieces, a wave of pieces side by side at a time in the search's direction, so that
// the nearest match is found as soon as the piece that holds it is done.
#pragma once

#include "core/frame_source.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

namespace tvr {

// The first position of [first, last) (forward) or the last (backward) whose frame's key `keys`
// wants (null: any) and that `match` accepts (null: any). `looked_at`, when given, counts the frames
// looked at, for a progress bar; pieces hold `piece_frames` positions. Nothing when none matches or `cancel`
// was set.
std::optional<std::uint64_t> find_frame(const FrameSource& source, std::uint64_t first, std::uint64_t last,
                                        bool forward, const KeyTest* keys,
                                        const std::function<bool(const Frame&)>& match,
                                        const std::atomic<bool>* cancel = nullptr,
                                        std::atomic<std::uint64_t>* looked_at = nullptr, unsigned threads = 0,
                                        std::uint64_t piece_frames = 1 << 20);

} // namespace tvr
