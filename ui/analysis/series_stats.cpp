/*
 * Computes the figures for plotted signals and their messages, and writes them as CSV.
 * series_stats() works on the points already in a series, while message_rows() goes back to the
 * frames, since timing needs every frame of a message. Both feed accumulators in ticks and turn to
 * seconds at the end, and both include the end of the range.
 */
#include "ui/analysis/series_stats.h"

#include "decode/signal_csv.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace tvr {

SignalSummary series_stats(const PlotSeries& series, TimeRange range, double threshold)
{
    const double hz = series.tick_hz() == 0 ? 1.0 : static_cast<double>(series.tick_hz());
    // The points are fed in ticks, so that every interval is exact; the figures come back in seconds.
    SignalAccumulator a(threshold);
    // A range without a finite start begins at the first point.
    std::size_t i = std::isfinite(range.from) ? series.lower_bound(range.from) : 0;
    // An infinite end stays infinite here, so no tick lies beyond it. With 1000 ticks a second and
    // an end of 2.0 s, tick 2000 still counts and 2001 ends the walk.
    const double last_tick = range.to * hz;
    bool done = false;
    while (i < series.size() && !done) {
        const PlotSeries::Span s = series.span(i);
        for (std::size_t k = 0; k < s.count; ++k) {
            const auto tick = static_cast<double>(s.base + s.offset[k]);
            if (tick > last_tick) {
                // The break leaves only the inner loop; the flag ends the outer one.
                done = true;
                break;
            }
            a.add(tick, s.value[k]);
        }
        i += s.count;
    }
    return in_seconds(a.finish(std::isfinite(range.to) ? last_tick : range.to), hz);
}

std::vector<MessageRow> message_rows(const PlotFeed& feed, const FrameSource& frames, TimeRange range,
                                     double gap_periods)
{
    std::vector<MessageRow> rows;
    // Maps bus and definition to a row, so that several signals of one message share it. A signal
    // without a bus uses -1, which keeps it apart from bus 0.
    std::map<std::pair<int, std::uint32_t>, std::size_t> index;
    for (std::size_t i = 0; i < feed.size(); ++i) {
        // Series from elsewhere (another trace, the bus load) are no message of these frames.
        if (feed.external(i))
            continue;
        const PlotSignal& s = feed.signal(i);
        const std::pair<int, std::uint32_t> key{s.bus ? int{*s.bus} : -1, s.definition};
        if (index.count(key))
            continue;
        index[key] = rows.size();
        MessageRow row;
        const std::string bus = bus_label(s);
        Frame f{};
        // The low 29 bits of a definition are the identifier and the top bit marks an extended
        // one: 0x80000123 is the extended identifier 0x123.
        f.id = s.definition & 0x1FFFFFFF;
        f.flags = (s.definition & 0x80000000u) ? Extended : 0;
        std::string id;
        append_csv_id(id, f);
        row.name = bus.empty() ? id : bus + ": " + id;
        row.bus = s.bus;
        row.definition = s.definition;
        rows.push_back(row);
    }
    if (rows.empty())
        return rows;
    const double hz = frames.tick_hz() == 0 ? 1.0 : static_cast<double>(frames.tick_hz());
    std::vector<MessageTimingAccumulator> timing(rows.size(), MessageTimingAccumulator(gap_periods));
    // Rounded up to the first tick inside the range: 0.0015 s at 1000 ticks a second gives tick 2.
    // A start at or below 0 begins at the first frame, as a negative value cannot be converted to
    // an unsigned tick.
    const std::uint64_t first =
        std::isfinite(range.from) && range.from > 0
            ? frames.position_at_time(static_cast<std::uint64_t>(std::ceil(range.from * hz)))
            : 0;
    const double last_tick = range.to * hz;
    // One pass serves all rows, and a frame may count in two of them: the row of its bus and a row
    // without a bus.
    frames.scan(first, frames.size(), true, nullptr, [&](std::uint64_t, const Frame& f) {
        if (static_cast<double>(f.time) > last_tick)
            return false;
        const std::uint32_t d = definition_id(f);
        for (std::size_t r = 0; r < rows.size(); ++r)
            if (rows[r].definition == d && (!rows[r].bus || *rows[r].bus == f.bus))
                timing[r].add(static_cast<double>(f.time));
        return true;
    });
    for (std::size_t r = 0; r < rows.size(); ++r)
        rows[r].timing = timing[r].finish(hz);
    return rows;
}

namespace {

// Ends with a comma, so the last column of a line must be written without it.
void cell(std::string& out, double value)
{
    append_shortest(out, value);
    out += ',';
}

} // namespace

std::string signal_rows_csv(const PlotFeed& feed, const std::vector<SignalSummary>& rows)
{
    std::string out = "signal,unit,count,minimum,minimum_time,maximum,maximum_time,mean,rms,stddev,integral,"
                      "first,first_time,last,last_time,above,below\n";
    // Rows are matched to signals by index, so `rows` must be in the feed's order.
    for (std::size_t i = 0; i < rows.size() && i < feed.size(); ++i) {
        const SignalSummary& s = rows[i];
        append_csv_field(out, shown_name(feed.signal(i)));
        out += ',';
        append_csv_field(out, feed.signal(i).unit);
        out += ',' + std::to_string(s.count) + ',';
        // The order must follow the header above; `below` is left for after the loop because it
        // closes the line.
        for (double v : {s.minimum, s.minimum_time, s.maximum, s.maximum_time, s.mean, s.rms, s.stddev,
                         s.integral, s.first, s.first_time, s.last, s.last_time, s.above})
            cell(out, v);
        append_shortest(out, s.below);
        out += '\n';
    }
    return out;
}

std::string message_rows_csv(const std::vector<MessageRow>& rows)
{
    std::string out = "message,count,rate,period_min,period_mean,period_max,jitter,gaps,gap_times\n";
    for (const MessageRow& r : rows) {
        const MessageTiming& t = r.timing;
        append_csv_field(out, r.name);
        out += ',' + std::to_string(t.count) + ',';
        for (double v : {t.rate, t.period_min, t.period_mean, t.period_max, t.jitter})
            cell(out, v);
        out += std::to_string(t.gap_count) + ",";
        // The gap times share one field, separated by spaces, so that the number of columns stays
        // fixed.
        std::string gaps;
        for (const Gap& g : t.gaps) {
            if (!gaps.empty())
                gaps += ' ';
            append_shortest(gaps, g.time);
        }
        append_csv_field(out, gaps);
        out += '\n';
    }
    return out;
}

} // namespace tvr
