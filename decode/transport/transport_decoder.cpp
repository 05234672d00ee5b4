/*
 * Passes time-outs, the end of the frames and a reset to both reassemblers, even to one that the
 * options turn off, since those two switches are tested in feed alone.
 */
#include "decode/transport/transport_decoder.h"

namespace tvr {

TransportDecoder::TransportDecoder(TransportSink& sink, std::uint64_t ticks_per_second,
                                   const TransportOptions& options)
    : options_(options), j1939_(sink, ticks_per_second), isotp_(sink, ticks_per_second, options.isotp_options)
{
}

void TransportDecoder::expire(std::uint64_t time)
{
    j1939_.expire(time);
    isotp_.expire(time);
}

void TransportDecoder::finish()
{
    j1939_.finish();
    isotp_.finish();
}

void TransportDecoder::clear()
{
    j1939_.clear();
    isotp_.clear();
}

} // namespace tvr
