/*
 * Parses bus bit rates and gathers each bus's frames into time bins, from which load figures are
 * worked out on reading. Frames and error frames both go through bin_at in the header, which
 * serves the newest bin itself and calls new_bin for other times. new_bin grows the bins and keeps
 * bin_start and bin_end on the last one, which the next bin_at relies on.
 */
#include "analysis/bus_load.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace tvr {

namespace {

// Bins that one frame far in the future may make at once; a later time is taken as the newest bin.
constexpr std::size_t max_bins = 10'000'000;

} // namespace

std::string bus_lane_name(unsigned lane)
{
    // LIN lanes follow the CAN lanes, so lane can_lanes is LIN0.
    return lane < can_lanes ? "CAN" + std::to_string(lane) : "LIN" + std::to_string(lane - can_lanes);
}

std::uint32_t parse_bit_rate(const std::string& text)
{
    double value = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(begin, end, value);
    double scale = 1;
    // What from_chars did not consume is the suffix: "83.333k" leaves "k" and gives 83333 bit/s.
    std::string_view rest(p, static_cast<std::size_t>(end - p));
    if (rest == "k" || rest == "K")
        scale = 1e3;
    else if (rest == "M" || rest == "m")
        scale = 1e6;
    else if (!rest.empty())
        value = -1;
    const double rate = value * scale;
    // The negated test also refuses NaN, along with zero and the -1 set for an unknown suffix.
    if (ec != std::errc() || !(rate >= 1) || rate > 100e6)
        throw std::runtime_error("Bit rate \"" + text + "\": use bit/s, for example 500k, 2M or 250000");
    return static_cast<std::uint32_t>(std::lround(rate));
}

void set_bus_rate(BusRates& rates, const std::string& text)
{
    const std::size_t equals = text.find('=');
    unsigned lane = bus_lanes;
    // Whole names are compared, so "CAN10=" does not match CAN1. Without '=' the loop does not run
    // and lane keeps bus_lanes, which means no match.
    for (unsigned i = 0; i < bus_lanes && equals != std::string::npos; ++i)
        if (text.compare(0, equals, bus_lane_name(i)) == 0)
            lane = i;
    if (lane == bus_lanes)
        throw std::runtime_error("Bus bit rate \"" + text +
                                 "\": name a bus and its rate, for example CAN0=500k or "
                                 "CAN1=500k/2M");
    const std::string value = text.substr(equals + 1);
    const std::size_t slash = value.find('/');
    BusRate& r = rates.lanes[lane];
    // Without a slash this takes the whole value, and the data rate stays as it was.
    r.nominal = parse_bit_rate(value.substr(0, slash));
    if (slash != std::string::npos) {
        if (lane >= can_lanes)
            throw std::runtime_error("Bus bit rate \"" + text + "\": a LIN bus has one bit rate");
        r.data = parse_bit_rate(value.substr(slash + 1));
    }
    r.origin = RateOrigin::setting;
}

BusLoadMeter::BusLoadMeter(const BusRates& rates, double bin_seconds)
    : rates_(rates), bin_(bin_seconds > 0 ? bin_seconds : 1.0), per_bin_(1.0 / bin_)
{
    for (unsigned i = 0; i < bus_lanes; ++i) {
        const BusRate& r = rates_.lanes[i];
        // A rate of 0 counts as 1 bit/s, which avoids a division by zero.
        lanes_[i].seconds_per_nominal_bit = 1.0 / std::max<std::uint32_t>(1, r.nominal);
        lanes_[i].seconds_per_data_bit = 1.0 / std::max<std::uint32_t>(1, r.data);
    }
}

void BusLoadMeter::clear()
{
    for (Lane& l : lanes_) {
        l.bins.clear();
        l.seen = false;
        l.first = l.last = 0;
        // No time is both below -1 and at least 0, so the next frame goes to new_bin instead of
        // taking the last element of an empty vector.
        l.bin_end = -1;
        l.bin_start = 0;
    }
}

BusLoadMeter::Bin& BusLoadMeter::new_bin(Lane& lane, double time)
{
    if (!lane.seen) {
        lane.seen = true;
        lane.first = time;
    }
    lane.last = std::max(lane.last, time);
    const double at = std::floor(time * per_bin_);
    // Limited while still a double, because converting one too large for size_t is undefined.
    std::size_t index = at > 0 ? static_cast<std::size_t>(std::min<double>(at, max_bins - 1)) : 0;
    if (index >= lane.bins.size()) {
        if (index >= lane.bins.size() + max_bins)
            index = lane.bins.size();
        // Idle time gets empty bins, so that an index keeps standing for its time. With 1 s bins,
        // a first frame at 3.2 s makes bins 0 to 3; one at 1.5 s after it is counted in bin 3.
        lane.bins.resize(index + 1);
    } else if (index + 1 < lane.bins.size()) {
        index = lane.bins.size() - 1;
    }
    lane.bin_start = static_cast<double>(lane.bins.size() - 1) * bin_;
    lane.bin_end = lane.bin_start + bin_;
    return lane.bins[index];
}

void BusLoadMeter::add_error_frame(std::uint8_t bus, double time)
{
    // Bus numbers past the last CAN lane count there, as bus_lane does for frames.
    Lane& lane = lanes_[bus < can_lanes ? bus : can_lanes - 1];
    ++bin_at(lane, time).error_frames;
}

BusLoadSummary BusLoadMeter::summary(unsigned lane) const
{
    const Lane& l = lanes_[lane];
    BusLoadSummary s;
    s.first = l.first;
    s.last = l.last;
    Bin all;
    for (const Bin& b : l.bins) {
        all.nominal_bits += b.nominal_bits;
        all.data_bits += b.data_bits;
        s.frames += b.frames;
        s.error_frames += b.error_frames;
    }
    s.busy = busy(lane, all);
    const double span = s.last - s.first;
    // With a single moment recorded there is no span to divide by, so load and rates stay 0.
    if (span > 0) {
        s.load = s.busy / span;
        s.frames_per_second = static_cast<double>(s.frames) / span;
        s.errors_per_second = static_cast<double>(s.error_frames) / span;
    }
    // Only bins wholly inside [first, last] count for the peak: the partly covered ends understate.
    for (std::size_t i = 0; i < l.bins.size(); ++i) {
        // With 1 s bins, first 0.5 and last 3.2, only bins 1 and 2 qualify.
        const double start = static_cast<double>(i) * bin_;
        if (start >= s.first && start + bin_ <= s.last)
            s.peak = std::max(s.peak, busy(lane, l.bins[i]) * per_bin_);
    }
    // A capture too short to cover a whole bin shows its overall load as the peak.
    if (s.peak == 0)
        s.peak = s.load;
    return s;
}

BusLoadSummary BusLoadMeter::recent(unsigned lane) const
{
    const Lane& l = lanes_[lane];
    BusLoadSummary s;
    if (l.bins.size() < 2)
        return s;
    // With four bins of 1 s this is bin 2, covering 2 s to 3 s.
    const Bin& b = l.bins[l.bins.size() - 2];
    s.frames = b.frames;
    s.error_frames = b.error_frames;
    s.busy = busy(lane, b);
    s.first = static_cast<double>(l.bins.size() - 2) * bin_;
    s.last = s.first + bin_;
    s.load = s.peak = s.busy * per_bin_;
    s.frames_per_second = b.frames * per_bin_;
    s.errors_per_second = b.error_frames * per_bin_;
    return s;
}

} // namespace tvr
