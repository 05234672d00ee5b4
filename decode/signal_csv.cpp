#include "decode/signal_csv.h"

#include "core/digits.h"
#include "core/text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace tvr {

void append_csv_id(std::string& out, const Frame& frame)
{
    char text[12];
    char* p = detail::put_hex(text, frame.id, detail::upper_hex);
    if (frame.flags & Extended)
        *p++ = 'x';
    out.append(text, p);
}

void append_shortest(std::string& out, double value)
{
    char text[32];
    out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

bool append_exact_value(std::string& out, const DecodedSignal& s)
{
    const DbcSignal& sig = *s.signal;
    const ValueType type = sig.layout.type;
    if (type != ValueType::Unsigned && type != ValueType::Signed)
        return false;
    if (!sig.factor_decimal || !sig.offset_decimal ||
        (type == ValueType::Unsigned && s.bits > static_cast<std::uint64_t>(INT64_MAX)))
        return false;
    const auto exact =
        scaled_decimal(static_cast<std::int64_t>(s.bits), *sig.factor_decimal, *sig.offset_decimal);
    return exact && append_decimal(out, *exact);
}

void append_value(std::string& out, const DecodedSignal& s)
{
    if (!append_exact_value(out, s))
        append_shortest(out, s.value);
}

void append_raw(std::string& out, const DecodedSignal& s)
{
    char text[32];
    char* p = text;
    switch (s.signal->layout.type) {
    case ValueType::Unsigned:
        p = std::to_chars(text, text + sizeof text, s.bits).ptr;
        break;
    case ValueType::Signed:
        p = std::to_chars(text, text + sizeof text, static_cast<std::int64_t>(s.bits)).ptr;
        break;
    case ValueType::Float32:
        p = std::to_chars(text, text + sizeof text, static_cast<float>(s.raw)).ptr;
        break;
    case ValueType::Float64:
        p = std::to_chars(text, text + sizeof text, s.raw).ptr;
        break;
    }
    out.append(text, p);
}

void append_csv_field(std::string& out, std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += text;
        return;
    }
    out += '"';
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

namespace {

void append_frame_fields(std::string& out, const Frame& frame, std::uint32_t rate,
                         const DecodedMessage& message)
{
    append_seconds(out, frame.time, rate);
    out += ',';
    char bus[4];
    out.append(bus, detail::put_decimal(bus, frame.bus + 1u));
    out += ',';
    append_csv_id(out, frame);
    out += ',';
    append_csv_field(out, message.message->name);
}

} // namespace

void append_signal_rows(std::string& out, const Frame& frame, std::uint32_t rate,
                        const DecodedMessage& message, std::span<const DecodedSignal> decoded)
{
    for (const DecodedSignal& s : decoded) {
        if (!s.in_frame)
            continue;
        append_frame_fields(out, frame, rate, message);
        out += ',';
        append_csv_field(out, s.signal->name);
        out += ',';
        append_raw(out, s);
        out += ',';
        append_value(out, s);
        out += ',';
        append_csv_field(out, s.signal->unit);
        out += ',';
        if (const std::string* label = s.label())
            append_csv_field(out, *label);
        out += '\n';
    }
}

void WideSignalCsv::add(const DecodedMessage& message, std::span<const DecodedSignal> decoded)
{
    for (const DecodedSignal& s : decoded)
        if (s.in_frame && column_of_.emplace(s.signal, columns_.size()).second) {
            columns_.push_back({&message, s.signal});
            ordered_ = false;
        }
}

std::string WideSignalCsv::header()
{
    if (!ordered_) {
        // By message identifier, then in the message's own signal order.
        std::stable_sort(columns_.begin(), columns_.end(), [](const Column& a, const Column& b) {
            if (a.message->message->id != b.message->message->id)
                return a.message->message->id < b.message->message->id;
            return a.signal < b.signal;
        });
        for (std::size_t i = 0; i < columns_.size(); ++i)
            column_of_[columns_[i].signal] = i;
        ordered_ = true;
    }
    // A column is named message.signal; where two databases give the same name, by database too,
    // and by identifier where that is not enough either.
    std::vector<std::string> names;
    names.reserve(columns_.size());
    for (const Column& c : columns_)
        names.push_back(c.message->message->name + "." + c.signal->name);
    auto qualify = [&](auto&& with) {
        std::unordered_map<std::string, std::size_t> seen;
        for (const std::string& n : names)
            ++seen[n];
        for (std::size_t i = 0; i < names.size(); ++i)
            if (seen[names[i]] > 1)
                names[i] = with(columns_[i]) + names[i];
    };
    qualify([](const Column& c) { return c.message->database->file + ":"; });
    qualify([](const Column& c) {
        char id[12];
        return "0x" + std::string(id, detail::put_hex(id, c.message->message->can_id(), detail::upper_hex)) +
               ":";
    });
    std::string out = "time,bus,id,message";
    for (const std::string& n : names) {
        out += ',';
        append_csv_field(out, n);
    }
    out += '\n';
    return out;
}

void WideSignalCsv::append_row(std::string& out, const Frame& frame, std::uint32_t rate,
                               const DecodedMessage& message, std::span<const DecodedSignal> decoded) const
{
    append_frame_fields(out, frame, rate, message);
    // Cells in column order; a frame's signals are few, so they are placed through a small list.
    thread_local std::vector<std::pair<std::size_t, const DecodedSignal*>> cells;
    cells.clear();
    for (const DecodedSignal& s : decoded)
        if (auto it = column_of_.find(s.signal); s.in_frame && it != column_of_.end())
            cells.emplace_back(it->second, &s);
    std::sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::size_t next = 0;
    for (const auto& [column, signal] : cells) {
        out.append(column - next, ',');
        out += ',';
        append_value(out, *signal);
        next = column + 1;
    }
    out.append(columns_.size() - next, ',');
    out += '\n';
}

} // namespace tvr
