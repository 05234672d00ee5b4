/*
 * Parses a typed time at nanosecond resolution and replaces the parser's std::exception with one
 * message that names the option.
 */
#include "core/formats/trace_span.h"

#include "core/find.h"

#include <stdexcept>

namespace tvr {

std::uint64_t span_time(std::string_view option, std::string_view text)
{
    try {
        return parse_time(text, 1'000'000'000);
    } catch (const std::exception&) {
        throw std::runtime_error(std::string(option) + ": use seconds, for example 12.5 or 1:02.5");
    }
}

} // namespace tvr
