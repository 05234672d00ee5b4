// The transport protocols together: each frame goes to the ISO-TP reassembler when it is on an
// ISO-TP identifier, and 29-bit frames otherwise to the J1939 one.
#pragma once

#include "decode/isotp/isotp.h"
#include "decode/j1939/j1939_transport.h"
#include "decode/transport/transport_message.h"

#include <cstdint>

namespace tvr {

struct Frame;

struct TransportOptions {
    bool j1939 = true;
    bool isotp = true;
    IsoTpOptions isotp_options;
};

class TransportDecoder {
public:
    TransportDecoder(TransportSink& sink, std::uint64_t ticks_per_second,
                     const TransportOptions& options = {});

    // One frame in capture order; `sequence` names it in the messages it belongs to.
    void feed(const Frame& frame, std::uint64_t sequence)
    {
        if (options_.isotp && isotp_.feed(frame, sequence))
            return;
        if (options_.j1939 && (frame.flags & Extended))
            j1939_.feed(frame, sequence);
    }
    // Reports what timed out before `time` (a running capture's clock with no new frames).
    void expire(std::uint64_t time);
    // The end of the frames: what is still open is reported as timed out.
    void finish();
    void clear();

private:
    TransportOptions options_;
    J1939Transport j1939_;
    IsoTpReassembler isotp_;
};

} // namespace tvr
