/*
 * Turns trace profiles, bus loads and trace differences into CSV rows or a readable report. The
 * CSV writers append to the caller's string and do not write the header line themselves. They
 * build rows from small helpers that put a comma after each field, so a row's last field is
 * written without them. Columns that do not apply to a row stay empty, which is why the comma
 * counts here must change together with the header constants.
 */
#include "analysis/analysis_csv.h"

#include "decode/signal_csv.h"
#include "decode/signal_text.h"

#include <cstdio>

namespace tvr {

namespace {

// Prefers trace A's profile and falls back to B's, so a difference needs at least one of the two
// pointers set.
const MessageProfile& profile_of(const Difference& d)
{
    return d.a ? *d.a : *d.b;
}

// Writes the three columns that statistics and comparison rows share. The stored bus counts from
// 0, so a key.first of 0 is written as 1. An empty message name still keeps its column, since the
// comma follows regardless.
void append_key(std::string& out, const MessageProfile& p, std::string_view message)
{
    out += std::to_string(unsigned{p.key.first} + 1);
    out += ',';
    append_csv_id(out, p.sample);
    out += ',';
    append_csv_field(out, message);
    out += ',';
}

// Leaves a comma behind the value, so a row's last column calls append_shortest directly.
void append_number(std::string& out, double value)
{
    append_shortest(out, value);
    out += ',';
}

// Two digits and the terminator fill the three chars, and the mask keeps larger values from
// needing more: 10 gives "0A".
std::string hex_byte(unsigned value)
{
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

// "bus 1 18FEF100x ENGINE", as the CSV names the message.
std::string message_text(const MessageProfile& p)
{
    std::string out = "bus " + std::to_string(unsigned{p.key.first} + 1) + " ";
    append_csv_id(out, p.sample);
    if (p.message)
        out += " " + p.message->message->name;
    return out;
}

std::string rate_text(const MessageTiming& t)
{
    // A period lies between two frames, so a lone frame has no rate to show.
    if (t.count < 2)
        return t.count == 1 ? "once" : "never";
    return short_number(t.rate) + "/s (period " + short_number(t.period_mean * 1e3) + " ms)";
}

std::string range_text(const SignalSummary& s, bool seen, const std::string& unit)
{
    // The limits are read only when a value was seen, so a signal without one is not shown with a
    // made-up range.
    if (!seen)
        return "no value";
    std::string out = short_number(s.minimum) + " to " + short_number(s.maximum);
    if (!unit.empty())
        out += " " + unit;
    return out;
}

} // namespace

void append_stats_csv(std::string& out, const TraceProfile& profile)
{
    for (const MessageProfile& p : profile.messages) {
        const MessageTiming t = profile.timing(p);
        append_key(out, p, p.message ? std::string_view(p.message->message->name) : std::string_view());
        out += ",,"; // signal, unit
        out += std::to_string(t.count);
        out += ',';
        append_number(out, t.first_time);
        append_number(out, t.last_time);
        // Rate, the three periods and jitter need two frames. The other branch writes five commas
        // for these five columns, so that gaps stays in column 14.
        if (t.count > 1) {
            append_number(out, t.rate);
            append_number(out, t.period_min);
            append_number(out, t.period_mean);
            append_number(out, t.period_max);
            append_number(out, t.jitter);
        } else {
            out += ",,,,,";
        }
        out += std::to_string(t.gap_count);
        // gaps is column 14 of 24, so ten commas stand for the empty value columns from minimum to
        // last.
        out += ",,,,,,,,,,\n";
        // Without a message description there are no signal names or units, so the timing row
        // stands alone.
        if (!p.message)
            continue;
        const auto& list = p.message->message->signal_list;
        // The figures and the signal list run in parallel: one index picks a signal's summary,
        // name and unit.
        for (std::size_t i = 0; i < p.signal_figures.size(); ++i) {
            const SignalSummary s = profile.signal(p, i);
            if (s.count == 0)
                continue;
            append_key(out, p, p.message->message->name);
            append_csv_field(out, list[i].name);
            out += ',';
            append_csv_field(out, list[i].unit);
            out += ',';
            out += std::to_string(s.count);
            out += ',';
            append_number(out, s.first_time);
            append_number(out, s.last_time);
            out += ",,,,,,"; // rate, periods, jitter, gaps
            for (double v : {s.minimum, s.minimum_time, s.maximum, s.maximum_time, s.mean, s.rms, s.stddev,
                             s.integral, s.first})
                append_number(out, v);
            append_shortest(out, s.last);
            out += '\n';
        }
    }
}

void append_load_csv(std::string& out, const BusLoadMeter& load)
{
    for (unsigned lane = 0; lane < bus_lanes; ++lane) {
        if (!load.seen(lane))
            continue;
        const BusLoadSummary s = load.summary(lane);
        out += bus_lane_name(lane);
        out += ',';
        out += std::to_string(s.frames);
        out += ',';
        out += std::to_string(s.error_frames);
        out += ',';
        for (double v : {s.load, s.peak, s.frames_per_second, s.errors_per_second})
            append_number(out, v);
        // These are the rates the load was computed with, which helps to explain a load above 1.
        const BusRate& r = load.rates().lanes[lane];
        out += std::to_string(r.nominal);
        out += ',';
        // LIN has no data phase, so its last column stays empty.
        if (lane < can_lanes)
            out += std::to_string(r.data);
        out += '\n';
    }
}

void append_compare_csv(std::string& out, const std::vector<Difference>& differences)
{
    // Indexed by the enum's value: the order must follow DifferenceKind, and a new kind needs a
    // name here.
    static constexpr const char* kinds[] = {"only_a", "only_b", "rate", "bits", "range"};
    for (const Difference& d : differences) {
        const MessageProfile& p = profile_of(d);
        out += kinds[static_cast<int>(d.kind)];
        out += ',';
        append_key(out, p, message_name(d));
        append_csv_field(out, signal_name(d));
        out += ',';
        if (d.kind == DifferenceKind::bits)
            out += std::to_string(d.byte);
        out += ',';
        // A trace with no profile for the message gets an empty count, not 0.
        if (d.a)
            out += std::to_string(d.a->timing.finish().count);
        out += ',';
        if (d.b)
            out += std::to_string(d.b->timing.finish().count);
        out += ',';
        // From here on each kind fills only its own columns. The others are skipped with as many
        // commas: two for the rates, two for the changed bits and three for the ranges, which end
        // the row.
        if (d.kind == DifferenceKind::rate) {
            append_number(out, d.timing_a.rate);
            append_number(out, d.timing_b.rate);
        } else {
            out += ",,";
        }
        if (d.kind == DifferenceKind::bits)
            out += hex_byte(d.changed_a) + "," + hex_byte(d.changed_b) + ",";
        else
            out += ",,";
        if (d.kind == DifferenceKind::range) {
            // Each side writes one comma between its limits, seen or not, and side A adds one more
            // to separate the pairs. If only B was seen, with 1 to 5, the columns read ",,1,5".
            for (int k = 0; k < 2; ++k) {
                const bool seen = k == 0 ? d.seen_a : d.seen_b;
                const SignalSummary& s = k == 0 ? d.range_a : d.range_b;
                if (seen) {
                    append_shortest(out, s.minimum);
                    out += ',';
                    append_shortest(out, s.maximum);
                } else {
                    out += ',';
                }
                if (k == 0)
                    out += ',';
            }
        } else {
            out += ",,,";
        }
        out += '\n';
    }
}

std::string compare_text(const std::vector<Difference>& differences, const CompareOptions& options,
                         std::string_view name_a, std::string_view name_b)
{
    if (differences.empty())
        return "No differences found.\n";
    const std::string a(name_a), b(name_b);
    std::string out;
    // Walks the whole list for one kind, keeping the list's order. The lines are gathered first
    // because the title before them carries their number. A kind without differences adds nothing,
    // and the blank line comes only between sections, as `out` is still empty before the first.
    const auto section = [&](DifferenceKind kind, const std::string& title, auto&& line) {
        std::string lines;
        std::size_t n = 0;
        for (const Difference& d : differences)
            if (d.kind == kind) {
                lines += "  " + line(d) + "\n";
                ++n;
            }
        if (n == 0)
            return;
        if (!out.empty())
            out += '\n';
        out += title + " (" + std::to_string(n) + "):\n" + lines;
    };
    section(DifferenceKind::only_a, "Only in " + a, [](const Difference& d) {
        return message_text(*d.a) + ", " + std::to_string(d.a->timing.finish().count) + " frames";
    });
    section(DifferenceKind::only_b, "Only in " + b, [](const Difference& d) {
        return message_text(*d.b) + ", " + std::to_string(d.b->timing.finish().count) + " frames";
    });
    section(DifferenceKind::rate,
            "Rate differs by more than " + short_number(options.rate_tolerance * 100) + " %",
            [&](const Difference& d) {
                // Rate, bits and range lines all name the message from trace A's profile, so those
                // kinds need d.a set.
                return message_text(*d.a) + ": " + rate_text(d.timing_a) + " in " + a + ", " +
                       rate_text(d.timing_b) + " in " + b;
            });
    section(DifferenceKind::bits, "Bits that change in one trace only", [&](const Difference& d) {
        // A byte constant in one trace is shown with its value there.
        const auto side = [](std::uint8_t changed, std::uint8_t value) {
            return changed ? "changing bits " + hex_byte(changed) : "constant " + hex_byte(value);
        };
        return message_text(*d.a) + " byte " + std::to_string(d.byte) + ": " + side(d.changed_a, d.value_a) +
               " in " + a + ", " + side(d.changed_b, d.value_b) + " in " + b;
    });
    section(DifferenceKind::range, "Signal ranges differ", [&](const Difference& d) {
        // The unit comes from trace A's message description, so a range difference needs a
        // described message there, and d.signal must be an index into its signal list.
        const std::string& unit = d.a->message->message->signal_list[d.signal].unit;
        return message_text(*d.a) + "." + signal_name(d) + ": " + range_text(d.range_a, d.seen_a, unit) +
               " in " + a + ", " + range_text(d.range_b, d.seen_b, unit) + " in " + b;
    });
    return out;
}

} // namespace tvr
