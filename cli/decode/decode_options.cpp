#include "cli/decode/decode_options.h"

#include <charconv>
#include <stdexcept>

namespace tvr::decode_cli {

const char* const usage =
    "Usage: tracelet-decode --dbc FILE [--dbc FILE ...] [--wide] [--from FORMAT] TRACE...\n"
    "       tracelet-decode --stats [--gap PERIODS] [--dbc FILE ...] [--from FORMAT] TRACE\n"
    "       tracelet-decode --load [--bit-rate BUS=RATE[/DATA_RATE] ...] [--from FORMAT] TRACE\n"
    "       tracelet-decode --transport [--j1939] [--isotp REQ:RESP ...] [--dbc FILE ...] TRACE...\n"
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
    "--transport writes one row per message that J1939's transport protocol or ISO-TP\n"
    "carries (and per J1939 request, address claim, acknowledgement, DM1, DM2), faults named\n"
    "in the summary: time,bus,protocol,source,target,pgn_or_service,length,summary,data.\n"
    "--j1939 keeps J1939; --isotp REQ:RESP keeps ISO-TP on that pair (7E0:7E8, 18DA10F1x:18DAF110x,\n"
    "6F1/12:612/F1 extended, 7E0+03:7E8+03 mixed addressing); given both, both. A J1939\n"
    "database decodes the J1939 messages' signals.\n"
    "--start TIME and --end TIME decode only the frames from or up to TIME (seconds from the\n"
    "trace's start, 12.5 or 1:02.5; both included).\n"
    "Exit status: 0 written, 1 failed (the reason on standard error; a file that is no trace\n"
    "fails), 2 usage error, 128 + N stopped by signal N.\n";

Options parse_options(const std::vector<std::string>& args)
{
    Options o;
    bool only_files = false;
    bool narrowed = false, j1939 = false;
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
        } else if (a == "--start" || a == "--end") {
            if (i + 1 >= args.size())
                throw std::runtime_error(a + " needs a time in seconds");
            (a == "--start" ? o.range.start : o.range.end) = span_time(a, args[++i]);
        } else if (a == "--stats") {
            o.stats = true;
        } else if (a == "--load") {
            o.load = true;
        } else if (a == "--transport") {
            o.transport = true;
        } else if (a == "--j1939") {
            o.transport = narrowed = true;
            j1939 = true;
        } else if (a == "--isotp" || a.starts_with("--isotp=")) {
            if (a == "--isotp" && i + 1 >= args.size())
                throw std::runtime_error("--isotp needs an identifier pair such as 7E0:7E8");
            o.transport_options.isotp_options.pairs.push_back(
                parse_isotp_pair(a == "--isotp" ? args[++i] : a.substr(8)));
            o.transport = narrowed = true;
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
    if (o.range.start > o.range.end)
        throw std::runtime_error("--end comes before --start");
    if (int{o.stats} + int{o.load} + int{o.wide} + int{o.transport} > 1)
        throw std::runtime_error("Choose one of --stats, --load, --wide and --transport");
    if (narrowed) {
        // --j1939 and --isotp keep what they name and nothing else.
        IsoTpOptions& isotp = o.transport_options.isotp_options;
        o.transport_options.j1939 = j1939;
        o.transport_options.isotp = !isotp.pairs.empty();
        isotp.automatic = false;
    }
    if (o.databases.empty() && !o.stats && !o.load && !o.transport)
        throw std::runtime_error("Give at least one database with --dbc FILE");
    if (o.traces.empty())
        throw std::runtime_error("Give at least one trace file to decode");
    if ((o.stats || o.load) && o.traces.size() > 1)
        throw std::runtime_error("Give one trace for --stats or --load (one part stands for its recording)");
    return o;
}

} // namespace tvr::decode_cli
