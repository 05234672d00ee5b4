// Any bytes through the batch parser. An accepted batch must hold only valid frames, nothing past
// their length, and must come back the same through the device-side encoder.
#include "core/protocol.h"
#include "sim/encode.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

bool same(const tvr::Frame& a, const tvr::Frame& b)
{
    return a.id == b.id && a.bus == b.bus && a.length == b.length && a.raw_tick == b.raw_tick &&
           a.flags == b.flags && a.pid == b.pid && a.checksum == b.checksum &&
           a.checksum_type == b.checksum_type && a.errors == b.errors && a.tx == b.tx &&
           std::memcmp(a.data, b.data, sizeof a.data) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tvr::CaptureBatch batch;
    try {
        batch = tvr::capture_batch(data, size);
    } catch (const std::runtime_error&) {
        return 0;
    }
    if (batch.sequence == 0 || batch.info.queued < batch.frames.size())
        std::abort();
    for (const tvr::Frame& f : batch.frames) {
        tvr::validate(f); // throws (and so crashes the target) on an invalid frame
        for (unsigned i = f.length; i < sizeof f.data; ++i)
            if (f.data[i] != 0)
                std::abort();
    }

    tvr::sim::BatchHeader header;
    header.sequence = batch.sequence;
    header.lost = batch.info.lost;
    header.lost_aux = batch.info.lost_aux;
    header.layout = data[18] | data[19] << 8;
    header.timestamp_hz = batch.info.timestamp_hz;
    header.status = batch.status_flag ? 1 : 0;
    header.queued = batch.info.queued;
    header.exact_queued = true;
    const auto bytes = tvr::sim::encode_batch(header, batch.frames);
    if (bytes.size() != size)
        std::abort();
    const tvr::CaptureBatch again = tvr::capture_batch(bytes.data(), bytes.size());
    if (again.frames.size() != batch.frames.size() || again.sequence != batch.sequence ||
        !(again.info == batch.info) || again.status_flag != batch.status_flag)
        std::abort();
    for (std::size_t i = 0; i < batch.frames.size(); ++i)
        if (!same(again.frames[i], batch.frames[i]))
            std::abort();
    return 0;
}
