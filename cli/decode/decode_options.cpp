#include "cli/decode/decode_options.h"

#include <stdexcept>

namespace tvr::decode_cli {

const char* const usage =
    "Usage: tracelet-decode --dbc FILE [--dbc FILE ...] [--wide] [--from FORMAT] TRACE...\n"
    "Writes the signals of every frame of the traces that the databases describe as CSV\n"
    "to standard output: time,bus,id,message,signal,raw,value,unit,label, one row per\n"
    "signal, or with --wide one row per frame and a column per signal. A trace is read in\n"
    "the format of its extension (.asc, .blf, .log, .trc) unless --from names it; \"-\" reads\n"
    "standard input (a text format, named with --from).\n"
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
    if (o.databases.empty())
        throw std::runtime_error("Give at least one database with --dbc FILE");
    if (o.traces.empty())
        throw std::runtime_error("Give at least one trace file to decode");
    return o;
}

} // namespace tvr::decode_cli
