#include "decode/signal_text.h"

#include "decode/signal_csv.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace tvr {

std::string short_number(double value)
{
    char text[40];
    const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 10);
    return std::string(text, r.ptr);
}

std::string signal_number_text(const DecodedSignal& s)
{
    std::string text;
    if (!append_exact_value(text, s))
        text = short_number(s.value);
    return text;
}

std::string signal_value_text(const DecodedSignal& s)
{
    if (const std::string* label = s.label())
        return *label;
    std::string text = signal_number_text(s);
    if (!s.signal->unit.empty())
        text += " " + s.signal->unit;
    return text;
}

namespace {

std::string raw_text(const DecodedSignal& s)
{
    switch (s.signal->layout.type) {
    case ValueType::Unsigned:
        return std::to_string(s.bits);
    case ValueType::Signed:
        return std::to_string(static_cast<std::int64_t>(s.bits));
    default:
        return short_number(s.raw);
    }
}

std::string hex(std::uint32_t v)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string s;
    do {
        s.insert(s.begin(), digits[v & 0xF]);
        v >>= 4;
    } while (v);
    return s;
}

bool separator(char c)
{
    return c == ',' || c == ';' || c == ' ' || c == '\t';
}

} // namespace

std::string not_in_frame_text(unsigned frame_length, unsigned bytes_needed)
{
    return "not in frame: frame " + std::to_string(frame_length) + (frame_length == 1 ? " byte" : " bytes") +
           ", signal needs " + std::to_string(bytes_needed);
}

std::string signal_details_text(const Decoder& decoder, const Frame& frame)
{
    std::vector<DecodedSignal> out;
    const DecodedMessage* m = decoder.decode(frame, out);
    if (!m)
        return {};
    std::string text = m->message->name + " (" + m->database->file + ")\n";
    for (const DecodedSignal& s : out) {
        text += "  " + s.signal->name + " = ";
        if (!s.in_frame) {
            text += not_in_frame_text(frame.length, BitField(s.signal->layout).bytes_needed()) + "\n";
            continue;
        }
        text += signal_value_text(s);
        if (s.label())
            text += " (raw " + raw_text(s) + ", value " + signal_number_text(s) +
                    (s.signal->unit.empty() ? "" : " " + s.signal->unit) + ")\n";
        else
            text += " (raw " + raw_text(s) + ")\n";
    }
    return text;
}

std::string message_pattern(const DbcMessage& message)
{
    return "0x" + hex(message.can_id());
}

std::string names_to_patterns(std::string_view text, const Decoder& decoder,
                              std::vector<std::pair<std::string, std::string>>* names)
{
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (separator(text[i])) {
            out += text[i++];
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && !separator(text[end]))
            ++end;
        const std::string_view word = text.substr(i, end - i);
        const DbcMessage* found = nullptr;
        for (const DecodedMessage& m : decoder.messages())
            if (m.message->name == word) {
                found = m.message;
                break;
            }
        if (found) {
            const std::string pattern = message_pattern(*found);
            out += pattern;
            if (names)
                names->emplace_back(std::string(word), pattern);
        } else {
            out += word;
        }
        i = end;
    }
    return out;
}

namespace {

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Edits (insert, delete, replace, swap of neighbours) from a to b, letter case ignored; stops counting
// once past `limit` and then returns limit + 1.
std::size_t typing_distance(std::string_view a, std::string_view b, std::size_t limit)
{
    if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > limit)
        return limit + 1;
    const std::size_t w = b.size() + 1;
    std::vector<std::size_t> d((a.size() + 1) * w);
    for (std::size_t j = 0; j < w; ++j)
        d[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        d[i * w] = i;
        std::size_t best = d[i * w];
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const bool same = lower(a[i - 1]) == lower(b[j - 1]);
            std::size_t v =
                std::min({d[(i - 1) * w + j] + 1, d[i * w + j - 1] + 1, d[(i - 1) * w + j - 1] + !same});
            if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) && lower(a[i - 2]) == lower(b[j - 1]))
                v = std::min(v, d[(i - 2) * w + j - 2] + 1);
            d[i * w + j] = v;
            best = std::min(best, v);
        }
        if (best > limit)
            return limit + 1;
    }
    return d[a.size() * w + b.size()];
}

} // namespace

std::string closest_message_name(std::string_view word, const Decoder& decoder)
{
    // One slip in a short name, two from five letters, three from nine.
    const std::size_t limit = word.size() < 5 ? 1 : word.size() < 9 ? 2 : 3;
    std::string best;
    std::size_t best_distance = limit + 1;
    for (const DecodedMessage& m : decoder.messages()) {
        const std::string& name = m.message->name;
        if (name.size() < 2)
            continue;
        const std::size_t distance = typing_distance(word, name, limit);
        if (distance < best_distance) {
            best_distance = distance;
            best = name;
        }
    }
    return best;
}

std::string names_back(std::string_view canonical,
                       const std::vector<std::pair<std::string, std::string>>& names)
{
    if (names.empty())
        return std::string(canonical);
    std::string out;
    std::size_t i = 0;
    while (i < canonical.size()) {
        if (separator(canonical[i])) {
            out += canonical[i++];
            continue;
        }
        std::size_t end = i;
        while (end < canonical.size() && !separator(canonical[end]))
            ++end;
        const std::string_view word = canonical.substr(i, end - i);
        std::string shown(word);
        for (const auto& [name, pattern] : names)
            if (pattern == word) {
                shown = name;
                break;
            }
        out += shown;
        i = end;
    }
    return out;
}

} // namespace tvr
