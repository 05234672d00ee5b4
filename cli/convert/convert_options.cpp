#include "cli/convert/convert_options.h"

#include <stdexcept>

namespace tvr::convert_cli {

const char* const usage =
    "Usage: tracelet-convert [--from FORMAT] [--to FORMAT] [--start TIME] [--end TIME] [--quiet]\n"
    "                        [--strict] INPUT... OUTPUT\n"
    "Converts traces between ASC (.asc), BLF (.blf), candump log (.log) and TRC (.trc), and\n"
    "writes LIN CSV (.csv). Each file's format is taken from its extension unless --from\n"
    "(every input) or --to (the output) names it. Several inputs are joined in the order of\n"
    "their start times; one part of a recording (run_0003.asc) stands for all its parts.\n"
    "\"-\" reads standard input or writes standard output, for the text formats. An existing\n"
    "output is replaced only when the new one is complete; a device or pipe is written in place.\n"
    "  --start TIME, --end TIME  only the frames, marks and error frames from or up to TIME\n"
    "            (seconds from the trace's start as its times read, 12.5 or 1:02.5); both included\n"
    "  --quiet   no progress line and no totals\n"
    "  --strict  fail when anything is left out (frames the output cannot carry, lines that\n"
    "            could not be read), writing nothing\n"
    "What is left out is counted on standard error. Exit status: 0 written, 1 failed (the\n"
    "reason on standard error; an input that is no trace fails), 2 usage error, 128 + N\n"
    "stopped by signal N (the output left as it was).\n";

Options parse_options(const std::vector<std::string>& args)
{
    Options o;
    std::vector<std::string> files;
    bool only_files = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](const char* option) {
            if (i + 1 >= args.size())
                throw std::runtime_error(std::string(option) + " needs a format name");
            return args[++i];
        };
        if (only_files || a.empty() || a[0] != '-' || a == "-") {
            files.push_back(a);
        } else if (a == "--") {
            only_files = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--quiet" || a == "-q") {
            o.quiet = true;
        } else if (a == "--strict") {
            o.strict = true;
        } else if (a == "--start" || a == "--end") {
            if (i + 1 >= args.size())
                throw std::runtime_error(a + " needs a time in seconds");
            (a == "--start" ? o.range.start : o.range.end) = span_time(a, args[++i]);
        } else if (a == "--from") {
            o.from = value("--from");
        } else if (a.starts_with("--from=")) {
            o.from = a.substr(7);
        } else if (a == "--to") {
            o.to = value("--to");
        } else if (a.starts_with("--to=")) {
            o.to = a.substr(5);
        } else {
            throw std::runtime_error("Unknown option " + a);
        }
    }
    if (o.help)
        return o;
    if (o.range.start > o.range.end)
        throw std::runtime_error("--end comes before --start");
    if (files.size() < 2)
        throw std::runtime_error("Give an input and an output file (see --help)");
    o.output = files.back();
    files.pop_back();
    o.inputs = std::move(files);
    return o;
}

} // namespace tvr::convert_cli
