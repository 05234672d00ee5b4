#include "sim/logger.h"

namespace tvr::sim {

namespace {

// a * b / c without overflow for the magnitudes used here ((c - 1) * b fits in 64 bits).
std::uint64_t scale(std::uint64_t a, std::uint64_t b, std::uint64_t c)
{
    return a / c * b + a % c * b / c;
}

} // namespace

PatternTraffic::PatternTraffic(unsigned frames_per_second) : rate_(frames_per_second) {}

Frame PatternTraffic::pattern_frame(std::uint64_t n)
{
    Frame f{};
    const auto step = static_cast<std::uint8_t>(n);
    switch (n % 5) {
    case 0: // classic standard
        f.id = 0x100 + static_cast<std::uint32_t>(n / 5 % 8);
        f.length = 8;
        break;
    case 1: // classic extended, transmitted by the logger
        f.id = 0x18DAF110;
        f.flags = Extended | Tx;
        f.tx = true;
        f.bus = 1;
        f.length = 4;
        break;
    case 2: // CAN FD with bit-rate switch
        f.id = 0x321;
        f.flags = FD | BRS;
        f.length = 12;
        break;
    case 3: // remote request
        f.id = 0x7DF;
        f.flags = RTR;
        f.length = 8;
        return f;
    default: // LIN, enhanced checksum
        f.id = 0x23;
        f.flags = LIN;
        f.length = 2;
        f.pid = 0xE3;
        f.checksum = static_cast<std::uint8_t>(~step);
        f.checksum_type = 2;
        break;
    }
    for (unsigned i = 0; i < f.length; ++i)
        f.data[i] = static_cast<std::uint8_t>(step + i);
    return f;
}

void PatternTraffic::produce(std::chrono::nanoseconds since_power_on, std::uint32_t timestamp_hz,
                             std::vector<Frame>& out)
{
    if (rate_ == 0)
        return;
    const auto ns = static_cast<std::uint64_t>(since_power_on.count() < 0 ? 0 : since_power_on.count());
    // Frames due by now at `rate_` per second; each stamped with its own due time.
    const std::uint64_t due = scale(ns, rate_, 1000000000u);
    for (; produced_ < due; ++produced_) {
        Frame f = pattern_frame(produced_);
        const std::uint64_t at_ns = scale(produced_, 1000000000u, rate_);
        f.raw_tick = static_cast<std::uint32_t>(scale(at_ns, timestamp_hz, 1000000000u));
        out.push_back(f);
    }
}

} // namespace tvr::sim
