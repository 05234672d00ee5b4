#include "cli/options.h"

#include "cli/arguments.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace tvr::cli {

const char* const usage =
    "Usage: tracelet-record --list\n"
    "       tracelet-record [--device N | --serial S] [--start-firmware] [--lin 19200|9600]\n"
    "                       [--split 8MB|32MB|250k] [--duration SECONDS] OUTPUT.asc\n"
    "       tracelet-record --demo [--lin 19200|9600] [--split 8MB|32MB|250k] [--duration SECONDS] "
    "OUTPUT.asc\n"
    "       (-- before OUTPUT.asc when its name starts with -)\n"
    "\n"
    "Records a capture to OUTPUT_0001.asc, OUTPUT_0002.asc, ... until Ctrl-C, SIGTERM or the duration.\n"
    "  --list            list the loggers found on USB and exit\n"
    "  --device N        capture from logger N of --list (default: the first)\n"
    "  --serial S        capture from the logger with serial S\n"
    "  --start-firmware  start the main firmware of a logger that is in its bootloader\n"
    "  --lin RATE        capture LIN at 19200 or 9600 bit/s instead of CAN\n"
    "  --split SIZE      start a new part after 8 MB, 32 MB (default) or 250,000 frames\n"
    "  --duration S      stop after S seconds of capture\n"
    "  --demo            record simulated traffic; no logger needed\n"
    "  (with the options of recording on conditions below)\n";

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

// The output names a file whose parts go beside it; a folder, standard output ("-") or a name that
// ends in a separator has no file name to number.
std::filesystem::path output_name(const std::string& text)
{
    if (text.empty())
        throw std::runtime_error("The output file name is empty");
    const std::filesystem::path path = argument_path(text);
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
            if (size == "8MB")
                o.split = split_8mb;
            else if (size == "32MB")
                o.split = split_32mb;
            else if (size == "250k")
                o.split = split_250k_frames;
            else
                throw std::runtime_error("--split takes 8MB, 32MB or 250k, not \"" + size + "\"");
        } else if (a == "--duration") {
            o.duration = parse_seconds(value());
        } else if (take_trigger_option(a, value, o.trigger)) {
        } else {
            throw std::runtime_error("Unknown option " + a +
                                     "; a file name that starts with - goes after --");
        }
    }
    if (o.help)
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
