#include "cli/options.h"

#include "core/version.h"

#include "cli/arguments.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace tvr::cli {

const char* const usage =
    "Usage: tracelet-record --list\n"
    "       tracelet-record [--device N | --serial S] [--start-firmware] [--lin 19200|9600]\n"
    "                       [--split SIZE|250k] [--duration SECONDS] OUTPUT\n"
    "       tracelet-record --demo [--lin 19200|9600] [--split SIZE|250k] [--duration SECONDS] OUTPUT\n"
    "       tracelet-record --help | --version\n"
    "       (-- before OUTPUT when its name starts with -)\n"
    "\n"
    "Records a capture to numbered parts OUTPUT_0001, OUTPUT_0002, ... until Ctrl-C, SIGTERM or\n"
    "the duration. The parts are in the format of OUTPUT's extension: .asc ASC (also for any\n"
    "other name), .blf BLF, .mf4 MF4, .log candump log, .trc TRC; LIN only to a format that\n"
    "carries it (.asc, .blf, .mf4).\n"
    "  --list            list the loggers found on USB and exit\n"
    "  --device N        capture from logger N of --list (default: the first)\n"
    "  --serial S        capture from the logger with serial S\n"
    "  --start-firmware  start the main firmware of a logger that is in its bootloader\n"
    "  --lin RATE        capture LIN at 19200 or 9600 bit/s instead of CAN\n"
    "  --split SIZE      a part ends before it grows past SIZE (1MB or more, such as 8MB, 500MB,\n"
    "                    2GB; default 32MB) or at 250,000 frames, whichever comes first;\n"
    "                    250k: only at 250,000 frames\n"
    "  --duration S      stop after S seconds of capture\n"
    "  --demo            record simulated traffic; no logger needed\n"
    "  --version         print the version and exit\n"
    "  (with the options of recording on conditions below)\n"
    "\n"
    "Exit status: 0 stopped cleanly (the parts closed), 1 failed (the reason on standard error),\n"
    "2 usage error, 128 + N stopped at once by a second signal N (the parts still closed).\n";

std::string version_text()
{
    return "tracelet-record " TVR_VERSION;
}

namespace {

int parse_index(const std::string& text)
{
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0)
        throw std::runtime_error("--device needs a device number from --list, not \"" + text + "\"");
    return value;
}

double parse_seconds(const std::string& text)
{
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value <= 0)
        throw std::runtime_error("--duration needs a positive number of seconds, not \"" + text + "\"");
    return value;
}

// "8MB", "1.5GB", "700MiB", "2G": binary units, as the window's 8 MB and 32 MB parts are; at least 1 MB.
std::uint64_t parse_size(const std::string& text)
{
    const auto refuse = [&text] {
        return std::runtime_error("--split takes a size of 1MB or more (8MB, 500MB, 2GB) or 250k, not \"" +
                                  text + "\"");
    };
    double number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || !std::isfinite(number) || number <= 0)
        throw refuse();
    std::string unit(end, text.data() + text.size());
    for (char& c : unit)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    double scale = 0;
    if (unit == "KB" || unit == "KIB")
        scale = 1024.0;
    else if (unit == "M" || unit == "MB" || unit == "MIB")
        scale = 1024.0 * 1024;
    else if (unit == "G" || unit == "GB" || unit == "GIB")
        scale = 1024.0 * 1024 * 1024;
    else if (unit == "T" || unit == "TB" || unit == "TIB")
        scale = 1024.0 * 1024 * 1024 * 1024;
    const double bytes = number * scale;
    if (bytes < 1024.0 * 1024 || bytes > 1e18)
        throw refuse();
    return static_cast<std::uint64_t>(bytes);
}

// The output names a file whose parts go beside it; a folder, standard output ("-") or a name that
// ends in a separator has no file name to number.
std::filesystem::path output_name(const std::string& text)
{
    if (text.empty())
        throw std::runtime_error("The output file name is empty");
    std::filesystem::path path = argument_path(text);
    const std::filesystem::path name = path.filename();
    std::error_code ec;
    if (name.empty() || name == "." || name == ".." || name == "-" || std::filesystem::is_directory(path, ec))
        throw std::runtime_error("The output must name a file, such as run.asc, not \"" + text + "\"");
    return path;
}

} // namespace

Options parse_options(const std::vector<std::string>& args)
{
    Options o;
    bool serial_given = false;
    bool split_given = false;
    bool names_only = false; // after "--" every argument is a file name, even one that starts with '-'
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size())
                throw std::runtime_error(a + " needs a value");
            return args[++i];
        };
        if (names_only || a.size() < 2 || a[0] != '-') {
            if (!o.output.empty())
                throw std::runtime_error("Only one output file can be given");
            o.output = output_name(a);
        } else if (a == "--") {
            names_only = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--list") {
            o.list = true;
        } else if (a == "--demo") {
            o.demo = true;
        } else if (a == "--start-firmware") {
            o.start_firmware = true;
        } else if (a == "--device") {
            o.device = parse_index(value());
        } else if (a == "--serial") {
            o.serial = value();
            serial_given = true;
            if (o.serial.empty())
                throw std::runtime_error("--serial needs a serial number");
        } else if (a == "--lin") {
            const std::string& rate = value();
            if (rate == "19200")
                o.lin = 19200;
            else if (rate == "9600")
                o.lin = 9600;
            else
                throw std::runtime_error("--lin takes 19200 or 9600, not \"" + rate + "\"");
        } else if (a == "--split") {
            const std::string& size = value();
            split_given = true;
            if (size == "250k")
                o.split = split_250k_frames;
            else
                o.split_bytes = parse_size(size);
        } else if (a == "--duration") {
            o.duration = parse_seconds(value());
        } else if (take_trigger_option(a, value, o.trigger)) {
        } else {
            throw std::runtime_error("Unknown option " + a +
                                     "; a file name that starts with - goes after --");
        }
    }
    if (o.help || o.version)
        return o;
    if (o.list) {
        if (o.demo || !o.output.empty() || o.device >= 0 || serial_given || o.duration || o.lin ||
            o.start_firmware || split_given || o.trigger.any())
            throw std::runtime_error("--list takes no other options");
        return o;
    }
    if (o.device >= 0 && serial_given)
        throw std::runtime_error("Give either --device or --serial, not both");
    if (o.demo && (o.device >= 0 || serial_given || o.start_firmware))
        throw std::runtime_error("--demo records simulated traffic; it takes no device options");
    if (o.output.empty())
        throw std::runtime_error("Name the output file, for example run.asc");
    check_trigger_options(o.trigger);
    return o;
}

} // namespace tvr::cli
