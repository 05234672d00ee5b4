#include "cli/compare/compare_options.h"

#include <charconv>
#include <stdexcept>

namespace tvr::compare_cli {

const char* const usage =
    "Usage: tracelet-compare [--csv] [--dbc FILE ...] [--tolerance PERCENT] [--range-tolerance PERCENT] A B\n"
    "Compares two traces and prints what differs: messages in only one of them, messages whose rate\n"
    "differs by more than the tolerance (10 % unless given), payload bits that change in one trace\n"
    "but stay constant in the other and, with signal databases, signals whose smallest or largest\n"
    "value moved by more than the range tolerance (5 % of the wider range unless given). Text for\n"
    "reading, or with --csv one row per difference:\n"
    "difference,bus,id,message,signal,byte,count_a,count_b,rate_a,rate_b,changed_a,changed_b,\n"
    "min_a,max_a,min_b,max_b. A trace is read in the format of its extension (.asc, .blf, .log,\n"
    ".trc); one part of a recording stands for all its parts.\n"
    "Exit status: 0 compared (whether or not they differ), 1 failed (the reason on standard\n"
    "error; a file that is no trace fails), 2 usage error.\n";

double parse_percent(const std::string& option, const std::string& text)
{
    double value = 0;
    const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || p != text.data() + text.size() || !(value >= 0) || value > 1000)
        throw std::runtime_error(option + " needs a percentage, for example 10 or 2.5");
    return value / 100;
}

Options parse_options(const std::vector<std::string>& args)
{
    Options o;
    std::vector<std::filesystem::path> traces;
    bool only_files = false;
    const auto value = [&](std::size_t& i, const std::string& option) -> const std::string& {
        if (i + 1 >= args.size())
            throw std::runtime_error(option + " needs a value");
        return args[++i];
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (only_files || a.empty() || a[0] != '-') {
            traces.emplace_back(std::u8string(a.begin(), a.end()));
        } else if (a == "--") {
            only_files = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--csv") {
            o.csv = true;
        } else if (a == "--dbc") {
            const std::string& v = value(i, a);
            o.databases.emplace_back(std::u8string(v.begin(), v.end()));
        } else if (a == "--tolerance") {
            o.rate_tolerance = parse_percent(a, value(i, a));
        } else if (a == "--range-tolerance") {
            o.range_tolerance = parse_percent(a, value(i, a));
        } else {
            throw std::runtime_error("Unknown option " + a);
        }
    }
    if (o.help)
        return o;
    if (traces.size() != 2)
        throw std::runtime_error("Give two trace files to compare");
    o.a = traces[0];
    o.b = traces[1];
    return o;
}

} // namespace tvr::compare_cli
