#include "core/find.h"
#include "core/frame.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <stdexcept>

namespace tvr {
namespace {

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool blank(char c)
{
    return c == ' ' || c == '\t' || c == ',' || c == ';';
}

std::string lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

bool DataPattern::matches(const Frame& frame) const
{
    const std::size_t n = value.size();
    if (n == 0 || n > frame.length || (frame.flags & RTR))
        return false;
    for (std::size_t start = 0; start + n <= frame.length; ++start) {
        std::size_t i = 0;
        while (i < n && (frame.data[start + i] & mask[i]) == value[i])
            ++i;
        if (i == n)
            return true;
    }
    return false;
}

DataPattern data_pattern(std::string_view text)
{
    DataPattern out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (blank(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && !blank(text[end]))
            ++end;
        const std::string_view token = text.substr(i, end - i);
        // A token holds whole bytes: "DEAD" is two of them.
        if (token.size() % 2 != 0)
            throw std::runtime_error("Data bytes: \"" + std::string(token) +
                                     "\" is not a byte; use two hex digits or ? per byte");
        for (std::size_t k = 0; k < token.size(); k += 2) {
            std::uint8_t value = 0, mask = 0;
            for (std::size_t d = 0; d < 2; ++d) {
                const char c = token[k + d];
                const int shift = d == 0 ? 4 : 0;
                if (c == '?')
                    continue;
                const int digit = hex_value(c);
                if (digit < 0)
                    throw std::runtime_error("Data bytes: \"" + std::string(token) +
                                             "\" is not a byte; use two hex digits or ? per byte");
                value = static_cast<std::uint8_t>(value | digit << shift);
                mask = static_cast<std::uint8_t>(mask | 0xF << shift);
            }
            out.value.push_back(value);
            out.mask.push_back(mask);
        }
        i = end;
    }
    if (out.value.size() > 64)
        throw std::runtime_error("Data bytes: a payload holds at most 64 bytes");
    return out;
}

bool FindQuery::matches(const Frame& frame) const
{
    switch (by) {
    case FindBy::identifier:
        return std::any_of(identifiers.begin(), identifiers.end(),
                           [&](const Pattern& p) { return p.matches(frame.id); });
    case FindBy::message_name: {
        if (!name_of)
            return false;
        return lower(name_of(frame)).find(name) != std::string::npos;
    }
    case FindBy::data_bytes:
        return data.matches(frame);
    }
    return false;
}

FindQuery find_query(FindBy by, std::string_view text)
{
    FindQuery query;
    query.by = by;
    text = trimmed(text);
    if (text.empty())
        throw std::runtime_error(
            by == FindBy::identifier     ? "Find: type an identifier, for example 0x123 or 60?"
            : by == FindBy::message_name ? "Find: type a message name or a part of it"
                                         : "Find: type data bytes, for example DE AD ?? EF");
    switch (by) {
    case FindBy::identifier:
        query.identifiers = patterns(text);
        break;
    case FindBy::message_name:
        query.name = lower(text);
        break;
    case FindBy::data_bytes:
        query.data = data_pattern(text);
        break;
    }
    return query;
}

std::optional<std::size_t> find_row(std::size_t row_count, std::size_t from, bool forward,
                                    const RowFrame& frame_at, const std::function<bool(const Frame&)>& match)
{
    if (row_count == 0)
        return std::nullopt;
    if (from > row_count)
        from = row_count;
    // Visit every row once, starting next to `from` and ending at `from`.
    std::size_t row = from;
    for (std::size_t step = 0; step < row_count; ++step) {
        if (forward)
            row = row + 1 >= row_count ? 0 : row + 1;
        else
            row = row == 0 || row == row_count ? row_count - 1 : row - 1;
        if (const Frame* frame = frame_at(row); frame && match(*frame))
            return row;
    }
    return std::nullopt;
}

std::optional<std::size_t> row_at_time(std::size_t row_count, std::uint64_t ticks, bool in_time_order,
                                       const RowFrame& frame_at)
{
    if (row_count == 0)
        return std::nullopt;
    if (in_time_order) {
        // Continuation rows carry the time of the frame they continue.
        auto time_of = [&](std::size_t row) {
            while (row > 0 && !frame_at(row))
                --row;
            const Frame* frame = frame_at(row);
            return frame ? frame->time : 0;
        };
        std::size_t low = 0, high = row_count;
        while (low < high) {
            const std::size_t mid = low + (high - low) / 2;
            if (time_of(mid) < ticks)
                low = mid + 1;
            else
                high = mid;
        }
        std::size_t row = std::min(low, row_count - 1);
        while (row > 0 && !frame_at(row))
            --row;
        return row;
    }
    std::optional<std::size_t> best;
    std::uint64_t best_time = 0;
    std::optional<std::size_t> newest;
    std::uint64_t newest_time = 0;
    for (std::size_t row = 0; row < row_count; ++row) {
        const Frame* frame = frame_at(row);
        if (!frame)
            continue;
        if (frame->time >= ticks && (!best || frame->time < best_time)) {
            best = row;
            best_time = frame->time;
        }
        if (!newest || frame->time > newest_time) {
            newest = row;
            newest_time = frame->time;
        }
    }
    return best ? best : newest;
}

std::uint64_t parse_time(std::string_view text, std::uint32_t tick_hz)
{
    text = trimmed(text);
    if (!text.empty() && (text.back() == 's' || text.back() == 'S'))
        text.remove_suffix(1);
    text = trimmed(text);
    const char* wrong = "Go to time: use seconds, for example 12.5 or 1:02.5";
    double minutes = 0;
    const std::size_t colon = text.find(':');
    std::string_view rest = text;
    auto number = [&](std::string_view part, bool fraction_allowed) {
        if (part.empty())
            throw std::runtime_error(wrong);
        double whole = 0, scale = 0;
        bool digits = false;
        for (char c : part) {
            if (c >= '0' && c <= '9') {
                digits = true;
                if (scale == 0)
                    whole = whole * 10 + (c - '0');
                else {
                    whole += (c - '0') * scale;
                    scale /= 10;
                }
            } else if ((c == '.' || c == ',') && fraction_allowed && scale == 0) {
                scale = 0.1;
            } else {
                throw std::runtime_error(wrong);
            }
        }
        if (!digits)
            throw std::runtime_error(wrong);
        return whole;
    };
    if (colon != std::string_view::npos) {
        minutes = number(text.substr(0, colon), false);
        rest = text.substr(colon + 1);
    }
    const double seconds = minutes * 60 + number(rest, true);
    const double ticks = std::round(seconds * tick_hz);
    if (!(ticks < 1.8e19))
        throw std::runtime_error(wrong);
    return static_cast<std::uint64_t>(ticks);
}

std::optional<std::size_t> marker_row(std::size_t row_count, std::size_t from, bool forward,
                                      const RowFrame& frame_at)
{
    if (row_count == 0)
        return std::nullopt;
    if (forward) {
        for (std::size_t row = from >= row_count ? 0 : from + 1; row < row_count; ++row)
            if (const Frame* frame = frame_at(row); frame && frame->marker_bits)
                return row;
    } else {
        for (std::size_t row = std::min(from, row_count); row-- > 0;)
            if (const Frame* frame = frame_at(row); frame && frame->marker_bits)
                return row;
    }
    return std::nullopt;
}

} // namespace tvr
