// The statistics and the differences of traces as text and CSV, as tracelet-decode --stats and
// tracelet-compare print them and the window copies and exports them. Numbers are written as the
// signal CSV writes values: the shortest text that reads back as the same double.
#pragma once

#include "analysis/bus_load.h"
#include "analysis/trace_compare.h"
#include "analysis/trace_profile.h"

#include <string>
#include <string_view>
#include <vector>

namespace tvr {

inline constexpr std::string_view stats_csv_header =
    "bus,id,message,signal,unit,count,first_time,last_time,rate,period_min,period_mean,period_max,jitter,"
    "gaps,minimum,minimum_time,maximum,maximum_time,mean,rms,stddev,integral,first,last\n";

// One row per message (timing columns filled), each followed by one row per signal of it that had a
// value (value columns filled). Bus numbered from 1, times and periods in seconds, rate in 1/s.
void append_stats_csv(std::string& out, const TraceProfile& profile);

inline constexpr std::string_view load_csv_header =
    "bus,frames,error_frames,load,peak_load,frames_per_second,error_frames_per_second,bit_rate,"
    "data_bit_rate\n";

// One row per bus that carried anything; loads as shares 0 to 1.
void append_load_csv(std::string& out, const BusLoadMeter& load);

inline constexpr std::string_view compare_csv_header =
    "difference,bus,id,message,signal,byte,count_a,count_b,rate_a,rate_b,changed_a,changed_b,min_a,max_a,"
    "min_b,max_b\n";

// One row per difference; `difference` is only_a, only_b, rate, bits or range.
void append_compare_csv(std::string& out, const std::vector<Difference>& differences);

// The differences grouped by kind, for reading; "No differences found." when there are none.
std::string compare_text(const std::vector<Difference>& differences, const CompareOptions& options,
                         std::string_view name_a, std::string_view name_b);

} // namespace tvr
