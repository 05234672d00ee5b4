// The live capture's retained frames as a frame source (core/frame_source.h), so that whatever reads
// an indexed file reads a live capture the same way. It only reads the store: the retained-frame limit
// and its trimming stay the store's own.
#pragma once

#include "core/frame_source.h"
#include "engine/frame_store.h"

#include <algorithm>

namespace tvr {

class StoreFrames final : public FrameSource {
public:
    // `tick_hz` is the capture's tick rate (it changes when a trace is opened: set_tick_hz).
    StoreFrames(const FrameStore& store, std::uint32_t tick_hz) : store_(store), tick_hz_(tick_hz) {}

    void set_tick_hz(std::uint32_t hz) { tick_hz_ = hz; }

    std::uint64_t size() const override { return store_.size(); }
    std::uint32_t tick_hz() const override { return tick_hz_; }
    std::size_t read(std::uint64_t first, std::span<Frame> out) const override
    {
        if (first >= store_.size())
            return 0;
        const std::size_t n =
            std::min<std::size_t>(out.size(), store_.size() - static_cast<std::size_t>(first));
        for (std::size_t i = 0; i < n; ++i)
            out[i] = store_[static_cast<std::size_t>(first) + i];
        return n;
    }
    std::vector<MarkerEvent> markers() const override { return store_.markers(); }

private:
    const FrameStore& store_;
    std::uint32_t tick_hz_;
};

} // namespace tvr
