// tracelet-decode --transport: the messages the transport protocols carry in the traces, as CSV.
#pragma once

#include "core/formats/trace.h"
#include "decode/decoder.h"
#include "decode/transport/transport_decoder.h"

#include <cstdint>
#include <functional>
#include <string>

namespace tvr::decode_cli {

// Takes the frames of every trace in order and appends one row per transport message to `out`,
// calling `written` after each so that the caller can put the text out.
class TransportRows final : public TraceSink, private TransportSink {
public:
    TransportRows(const TransportOptions& options, const Decoder* decoder, std::uint32_t ticks_per_second,
                  std::string& out, std::function<void()> written);

    bool frame(const Frame& frame) override
    {
        decoder_.feed(frame, frames_++);
        return true;
    }
    void marker(const MarkerEvent&) override {}
    void capture(bool, std::uint32_t) override {}
    void stop(std::string_view) override {}

    // The end of the traces: what is still open is written as timed out.
    void finish() { decoder_.finish(); }

private:
    void message(const TransportMessage& m) override;

    const Decoder* database_;
    std::uint32_t rate_;
    std::string& out_;
    std::function<void()> written_;
    TransportDecoder decoder_;
    std::uint64_t frames_ = 0;
};

} // namespace tvr::decode_cli
