#include "cli/decode/decode_transport.h"

#include "decode/transport/transport_csv.h"

namespace tvr::decode_cli {

TransportRows::TransportRows(const TransportOptions& options, const Decoder* decoder,
                             std::uint32_t ticks_per_second, std::string& out, std::function<void()> written)
    : database_(decoder && !decoder->empty() ? decoder : nullptr), rate_(ticks_per_second), out_(out),
      written_(std::move(written)), decoder_(*this, ticks_per_second, options)
{
}

void TransportRows::message(const TransportMessage& m)
{
    append_transport_row(out_, m, rate_, database_);
    written_();
}

} // namespace tvr::decode_cli
