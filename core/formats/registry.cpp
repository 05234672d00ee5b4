#include "core/formats/registry.h"

#include "core/formats/modules.h"
#include "core/formats/text/text_scan.h"

#include <array>
#include <charconv>
#include <cstring>

namespace tvr {

namespace {

std::string filename_text(const std::filesystem::path& path)
{
    const std::u8string text = path.filename().u8string();
    return std::string(text.begin(), text.end());
}

// "*.asc *.blf" for the format's extensions.
std::string patterns(const TraceFormat& format)
{
    std::string out;
    for (std::string_view extension : format.extensions) {
        if (!out.empty())
            out += ' ';
        out += '*';
        out += extension;
    }
    return out;
}

} // namespace

std::span<const TraceFormat* const> trace_formats()
{
    static const std::array<const TraceFormat*, 6> all = {
        &asc_format(), &blf_format(), &mf4_format(), &candump_format(), &trc_format(), &lin_csv_format()};
    return all;
}

std::string unknown_format_text(std::string_view name, bool writing)
{
    std::string text = "Unknown trace format: " + std::string(name) + (writing ? "; writes " : "; reads ");
    bool first = true;
    for (const TraceFormat* format : trace_formats()) {
        if (!(writing ? format->make_writer != nullptr : format->make_reader != nullptr))
            continue;
        text += first ? "" : ", ";
        text += std::string(format->name) + " (" + std::string(format->extensions.front()) + ")";
        first = false;
    }
    return text;
}

const TraceFormat& default_format()
{
    return asc_format();
}

std::string extension_of(const std::filesystem::path& path)
{
    const std::string name = filename_text(path);
    const std::size_t dot = name.rfind('.');
    std::string extension;
    if (dot == std::string::npos)
        return extension;
    for (char c : std::string_view(name).substr(dot))
        extension.push_back(static_cast<unsigned char>(c) > 0x7F ? '?' : scan::ascii_lower(c));
    return extension;
}

const TraceFormat* format_for_path(const std::filesystem::path& path)
{
    const std::string extension = extension_of(path);
    if (extension.empty())
        return nullptr;
    for (const TraceFormat* format : trace_formats())
        for (std::string_view candidate : format->extensions)
            if (candidate == extension)
                return format;
    return nullptr;
}

const TraceFormat* format_named(std::string_view name)
{
    if (name.empty())
        return nullptr;
    for (const TraceFormat* format : trace_formats()) {
        if (scan::equals_ignoring_case(format->name, name))
            return format;
        for (std::string_view extension : format->extensions)
            if (scan::equals_ignoring_case(extension, name) ||
                scan::equals_ignoring_case(extension.substr(1), name))
                return format;
    }
    return nullptr;
}

const TraceFormat& recording_format(const std::filesystem::path& chosen)
{
    const TraceFormat* format = format_for_path(chosen);
    if (format && format->records && format->make_writer)
        return *format;
    return default_format();
}

std::filesystem::path part_path(const std::filesystem::path& chosen, std::uint32_t number)
{
    char digits[16];
    char* end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    const std::string counter(digits, end);
    std::string suffix(1, '_');
    suffix.append(counter.size() < 4 ? 4 - counter.size() : 0, '0');
    suffix.append(counter);
    suffix.append(recording_format(chosen).extensions.front());
    std::filesystem::path name = chosen.stem();
    name += suffix;
    return chosen.parent_path() / name;
}

bool parse_part_name(const std::filesystem::path& path, std::string& stem, std::uint32_t& number)
{
    // Part numbers have at least four digits and no extra leading zero, exactly as part_path writes.
    const std::string name = filename_text(path);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    const std::string_view base(name.data(), dot);
    const std::size_t underscore = base.rfind('_');
    if (underscore == std::string_view::npos)
        return false;
    const std::string_view digits = base.substr(underscore + 1);
    if (digits.size() < 4 || digits.size() > 9 || (digits.size() > 4 && digits[0] == '0'))
        return false;
    std::uint32_t n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    if (n == 0)
        return false;
    stem = std::string(base.substr(0, underscore));
    number = n;
    return true;
}

std::vector<std::string> open_filters()
{
    std::vector<std::string> filters;
    std::string all;
    for (const TraceFormat* format : trace_formats()) {
        if (!format->make_reader)
            continue;
        filters.emplace_back(format->filter);
        if (!all.empty())
            all += ' ';
        all += patterns(*format);
    }
    // Appended piece by piece: g++ 12 at -O3 warns (-Wrestrict) about "literal" + std::string&&.
    std::string everything = "All traces (";
    everything += all;
    everything += ')';
    filters.insert(filters.begin(), std::move(everything));
    return filters;
}

std::vector<std::string> export_filters(std::uint32_t needs)
{
    std::vector<std::string> filters;
    for (const TraceFormat* format : trace_formats())
        if (format->make_writer && format->can_carry(needs))
            filters.emplace_back(format->filter);
    return filters;
}

const TraceFormat* format_for_filter(std::string_view filter)
{
    for (const TraceFormat* format : trace_formats())
        if (format->filter == filter)
            return format;
    return nullptr;
}

std::size_t line_record_end(std::string_view bytes)
{
    const void* nl = std::memchr(bytes.data(), '\n', bytes.size());
    return nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - bytes.data()) + 1 : 0;
}

} // namespace tvr
