// The transport messages of the retained frames: J1939 transport sessions, ISO-TP messages and
// the J1939 protocol messages, reassembled as frames are appended to the store (live or from an
// opened trace), each with the store positions of its frames.
#pragma once

#include "decode/transport/transport_decoder.h"
#include "engine/frame_store.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace tvr {

// One message as kept: the record with its own copies of the payload and the frame positions.
struct TransportRow {
    TransportMessage message; // data and frames point into the vectors below
    std::vector<std::uint8_t> data;
    std::vector<std::uint64_t> frames; // store sequences: frame i of the store is first_sequence() + i
};

class TransportFeed final : public FrameStoreReader, private TransportSink {
public:
    // `tick_hz` gives the unit of the frames' times when they are read.
    TransportFeed(FrameStore& store, std::function<unsigned()> tick_hz);
    ~TransportFeed();
    TransportFeed(const TransportFeed&) = delete;
    TransportFeed& operator=(const TransportFeed&) = delete;

    // Oldest first. Rows whose frames were all trimmed from the store are dropped.
    const std::deque<TransportRow>& rows() const { return rows_; }
    // Rows dropped from the front since the last reset: row i is the (dropped() + i)-th.
    std::uint64_t dropped() const { return dropped_; }
    // Counts resets (clears and re-readings): a view that sees it change starts over.
    std::uint64_t generation() const { return generation_; }

    // The feed reads frames only while something shows its rows: enabling it reads the retained
    // frames, disabling it forgets the rows. Off at first.
    void set_enabled(bool enabled);
    bool enabled() const { return enabled_; }

    const TransportOptions& options() const { return options_; }
    // Reads the retained frames again with other options (ISO-TP pairs, protocols).
    void set_options(TransportOptions options);
    // Reads the retained frames again when their time unit changed since they were read (an opened
    // trace takes its own), then ends what is still open: the frames are complete.
    void finish_trace();
    // The capture's clock reached `time` (in ticks): messages whose timers ran out are reported.
    void expire(std::uint64_t time) { decoder_->expire(time); }
    // Ends what is still open (the capture stopped).
    void finish() { decoder_->finish(); }

    void frames_appended(const FrameStore& store, std::size_t first, std::size_t count) override;
    void frames_trimmed(const FrameStore& store, std::size_t count) override;
    void frames_cleared(const FrameStore& store) override;

private:
    void message(const TransportMessage& m) override;
    void restart();

    FrameStore& store_;
    std::function<unsigned()> tick_hz_;
    TransportOptions options_;
    unsigned hz_ = 0;
    bool fed_ = false; // frames were read since the last restart
    bool enabled_ = false;
    std::unique_ptr<TransportDecoder> decoder_;
    std::deque<TransportRow> rows_;
    std::uint64_t dropped_ = 0;
    std::uint64_t generation_ = 0;
};

} // namespace tvr
