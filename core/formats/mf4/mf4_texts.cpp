/*
 * Turns capture facts and stop reasons into prefixed history lines, and sorts such lines back by
 * prefix into sink calls, a line with neither prefix becoming a note.
 */
#include "core/formats/mf4/mf4_texts.h"

namespace tvr::mf4 {

std::string capture_text(bool integrity, std::uint32_t dropped)
{
    return std::string(capture_prefix) + (integrity ? "1 " : "0 ") + std::to_string(dropped);
}

std::string stop_text(std::string_view reason)
{
    return std::string(stop_prefix) + std::string(reason);
}

bool read_fact_text(std::string_view text, TraceSink& sink)
{
    if (text.substr(0, capture_prefix.size()) == capture_prefix) {
        const std::string_view rest = text.substr(capture_prefix.size());
        const std::size_t space = rest.find(' ');
        const std::string_view integrity = rest.substr(0, space);
        const std::string_view dropped =
            space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
        std::uint64_t value = 0;
        // Ten digits are enough for any 32-bit count and keep the sum far inside 64 bits:
        // 4294967295 is accepted, 4294967296 fails the range test below.
        bool digits = !dropped.empty() && dropped.size() <= 10;
        for (char c : dropped) {
            digits = digits && c >= '0' && c <= '9';
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
        }
        if ((integrity == "0" || integrity == "1") && digits && value <= 0xFFFFFFFFu) {
            sink.capture(integrity == "1", static_cast<std::uint32_t>(value));
            return true;
        }
        return false;
    }
    // The bare prefix with no reason after it goes on as a note.
    if (text.substr(0, stop_prefix.size()) == stop_prefix && text.size() > stop_prefix.size()) {
        sink.stop(text.substr(stop_prefix.size()));
        return true;
    }
    sink.note(text);
    return true;
}

} // namespace tvr::mf4
