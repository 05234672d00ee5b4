// Bus load: the share of each bus's time that its frames occupied, with frames and error frames per
// second, over the whole of a capture and in bins of time for plotting.
//
// A frame's time on the bus is its bits (frame_bits.h) at the bus's bit rates. Error frames are
// counted but add no time: the frame they broke off is not recorded, so its length is unknown.
#pragma once

#include "analysis/frame_bits.h"
#include "core/frame.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tvr {

// Lanes: the CAN buses a trace may carry (a logger's three first), then the two LIN buses.
inline constexpr unsigned can_lanes = trace_bus_count;
inline constexpr unsigned bus_lanes = can_lanes + 2;
// The lanes of a logger's own buses: CAN0 to CAN2.
inline constexpr unsigned device_can_lanes = device_can_bus_count;

constexpr unsigned bus_lane(const Frame& frame)
{
    return (frame.flags & LIN) ? can_lanes + (frame.bus & 1u)
                               : (frame.bus < can_lanes ? frame.bus : can_lanes - 1);
}

// "CAN0" .. "CAN63", "LIN0", "LIN1", as the window names buses.
std::string bus_lane_name(unsigned lane);

// Where a bus's bit rates came from.
enum class RateOrigin { setting, device };

struct BusRate {
    std::uint32_t nominal = 500'000; // bit/s; for LIN the bus's bit rate
    std::uint32_t data = 2'000'000;  // bit/s of CAN FD's data phase
    RateOrigin origin = RateOrigin::setting;
};

// The bit rates of every lane: 500 kbit/s and 2 Mbit/s on CAN, 19,200 bit/s on LIN unless set.
struct BusRates {
    std::array<BusRate, bus_lanes> lanes = default_lanes();

    static constexpr std::array<BusRate, bus_lanes> default_lanes()
    {
        std::array<BusRate, bus_lanes> out{};
        out[can_lanes] = out[can_lanes + 1] = BusRate{19'200, 19'200};
        return out;
    }
};

// Parses "500k", "2M", "250000", "83.333k" as bit/s. Throws std::runtime_error naming the text.
std::uint32_t parse_bit_rate(const std::string& text);

// Sets one lane's rates from "CAN1=250k", "CAN0=500k/2M" (nominal and data rate) or "LIN0=9600".
// Throws std::runtime_error naming the text.
void set_bus_rate(BusRates& rates, const std::string& text);

struct BusLoadSummary {
    std::uint64_t frames = 0;
    std::uint64_t error_frames = 0;
    double busy = 0;              // seconds the frames occupied the bus
    double first = 0, last = 0;   // seconds of the first and last frame or error frame
    double load = 0;              // busy share of [first, last], 0 to 1 (and above when rates are wrong)
    double peak = 0;              // highest share of one whole bin
    double frames_per_second = 0; // over [first, last]
    double errors_per_second = 0;
};

class BusLoadMeter {
public:
    // Bits are counted as whole numbers and turned into time when read: adding a frame is a few
    // integer additions.
    struct Bin {
        std::uint64_t nominal_bits = 0; // at the nominal bit rate
        std::uint64_t data_bits = 0;    // at the data bit rate (CAN FD with the bit-rate switch)
        std::uint32_t frames = 0;
        std::uint32_t error_frames = 0;
    };

    explicit BusLoadMeter(const BusRates& rates = {}, double bin_seconds = 1.0);

    // A frame at `time` seconds; frames come in time order (an earlier one goes into the current bin).
    void add(const Frame& frame, double time)
    {
        Lane& lane = lanes_[bus_lane(frame)];
        const std::uint64_t bits = detail::packed_frame_bits(frame);
        Bin& bin = bin_at(lane, time);
        bin.nominal_bits += bits & 0xFFFF;
        bin.data_bits += (bits >> 16) & 0xFFFF;
        ++bin.frames;
    }
    void add_error_frame(std::uint8_t bus, double time);
    void clear();

    double bin_seconds() const { return bin_; }
    // Bin i covers [i * bin_seconds, (i + 1) * bin_seconds); a lane's bins end at its newest frame.
    const std::vector<Bin>& bins(unsigned lane) const { return lanes_[lane].bins; }
    // Seconds the frames of one of a lane's bins occupied the bus.
    double busy(unsigned lane, const Bin& bin) const
    {
        const Lane& l = lanes_[lane];
        return static_cast<double>(bin.nominal_bits) * l.seconds_per_nominal_bit +
               static_cast<double>(bin.data_bits) * l.seconds_per_data_bit;
    }
    BusLoadSummary summary(unsigned lane) const;
    // The newest whole bin of a lane (the one before the newest, which is still filling), as a
    // summary of that bin alone: what a running capture shows as the load now. Empty when there is none.
    BusLoadSummary recent(unsigned lane) const;
    bool seen(unsigned lane) const { return lanes_[lane].seen; }
    const BusRates& rates() const { return rates_; }

private:
    struct Lane {
        std::vector<Bin> bins;
        bool seen = false;
        double first = 0, last = 0; // seconds of the first frame or error frame, and of the newest
        double seconds_per_nominal_bit = 0;
        double seconds_per_data_bit = 0;
        double bin_end = -1; // the newest bin's end: a frame before it (and after its start) goes there
        double bin_start = 0;
    };
    Bin& bin_at(Lane& lane, double time)
    {
        // Most frames fall into the newest bin: no division, no growth.
        if (time < lane.bin_end && time >= lane.bin_start) [[likely]] {
            lane.last = time > lane.last ? time : lane.last;
            return lane.bins.back();
        }
        return new_bin(lane, time);
    }
    // Apart from the common case, so that adding a frame to the newest bin saves no registers.
    [[gnu::noinline]] Bin& new_bin(Lane& lane, double time);

    BusRates rates_;
    double bin_;
    double per_bin_;
    std::array<Lane, bus_lanes> lanes_;
};

} // namespace tvr
