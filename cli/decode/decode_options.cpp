#include "cli/decode/decode_options.h"

#include <charconv>
#include <stdexcept>

namespace tvr::decode_cli {

const char* const usage =
    "Usage: tracelet-decode --dbc FILE [--dbc FILE ...] [--wide] [--from FORMAT] TRACE...\n"
    "       tracelet-decode --stats [--gap PERIODS] [--dbc FILE ...] [--from FORMAT] TRACE\n"
    "       tracelet-decode --load [--bit-rate BUS=RATE[/DATA_RATE] ...] [--from FORMAT] TRACE\n"
    "Writes the signals of every frame of the traces that the databases describe as CSV\n"
    "to standard output: time,bus,id,message,signal,raw,value,unit,label, one row per\n"
    "signal, or with --wide one row per frame and a column per signal. A trace is read in\n"
    "the format of its extension (.asc, .blf, .log, .trc) unless --from names it; \"-\" reads\n"
    "standard input (a text format, named with --from).\n"
    "--stats writes one row per message (count, rate, periods, jitter, gaps longer than\n"
    "PERIODS recent periods, 3 unless given) and, with databases, one per signal (count,\n"
    "extremes and their times, mean, RMS, standard deviation, integral over time, first and\n"
    "last value). --load writes each bus's load, peak load over one second, frames and error\n"
    "frames per second, at 500k/2M on CAN and 19200 on LIN unless --bit-rate sets a bus\n"
    "(CAN0=250k, CAN1=500k/2M, LIN0=9600).\n"
    "Exit status: 0 written, 1 failed (the reason on standard error; a file that is no trace\n"
    "fails), 2 usage error, 128 + N stopped by signal N.\n";

Options parse_options(const std::vector<std::string>& args)
{
    Options o;
    bool only_files = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (only_files || a.empty() || a[0] != '-' || a == "-") {
            o.traces.emplace_back(a);
        } else if (a == "--") {
            only_files = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--wide") {
            o.wide = true;
        } else if (a == "--from") {
            if (i + 1 >= args.size())
                throw std::runtime_error("--from needs a format name");
            o.from = args[++i];
        } else if (a.starts_with("--from=")) {
            o.from = a.substr(7);
        } else if (a == "--stats") {
            o.stats = true;
        } else if (a == "--load") {
            o.load = true;
        } else if (a == "--gap" || a == "--bit-rate") {
            if (i + 1 >= args.size())
                throw std::runtime_error(a + " needs a value");
            const std::string& v = args[++i];
            if (a == "--bit-rate") {
                set_bus_rate(o.rates, v);
            } else {
                double periods = 0;
                const auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), periods);
                if (ec != std::errc() || p != v.data() + v.size() || !(periods >= 1) || periods > 1e6)
                    throw std::runtime_error("--gap needs a number of periods, 1 or more");
                o.gap_periods = periods;
            }
        } else if (a == "--dbc") {
            if (i + 1 >= args.size())
                throw std::runtime_error("--dbc needs a database file");
            o.databases.emplace_back(args[++i]);
        } else if (a.starts_with("--dbc=")) {
            o.databases.emplace_back(a.substr(6));
        } else {
            throw std::runtime_error("Unknown option " + a);
        }
    }
    if (o.help)
        return o;
    if (int{o.stats} + int{o.load} + int{o.wide} > 1)
        throw std::runtime_error("Choose one of --stats, --load and --wide");
    if (o.databases.empty() && !o.stats && !o.load)
        throw std::runtime_error("Give at least one database with --dbc FILE");
    if (o.traces.empty())
        throw std::runtime_error("Give at least one trace file to decode");
    if ((o.stats || o.load) && o.traces.size() > 1)
        throw std::runtime_error("Give one trace for --stats or --load (one part stands for its recording)");
    return o;
}

} // namespace tvr::decode_cli
