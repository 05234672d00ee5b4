// Decoded signals as CSV, as tracelet-decode writes them and the window exports them: one row per
// signal, or one row per frame with a column per signal ("wide").
#pragma once

#include "decode/decoder.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tvr {

struct Frame;

inline constexpr std::string_view signal_csv_header = "time,bus,id,message,signal,raw,value,unit,label\n";

// "123" or "18FEF100x" for an extended identifier, as ASC lines write it.
void append_csv_id(std::string& out, const Frame& frame);

// The shortest text that reads back as the same double.
void append_shortest(std::string& out, double value);

// The physical value: the exact decimal of raw × factor + offset for integer signals whose factor
// and offset the database wrote as decimals ("19.15"), else the shortest text of the double.
void append_value(std::string& out, const DecodedSignal& signal);
// The exact decimal alone: false, and nothing appended, where there is none.
bool append_exact_value(std::string& out, const DecodedSignal& signal);

// The raw value: the integer, or the float for float signals.
void append_raw(std::string& out, const DecodedSignal& signal);

// A field quoted when it holds a comma, a quote or a line end.
void append_csv_field(std::string& out, std::string_view text);

// One row per signal in the frame (signals the frame is too short for have no row). `rate` is the
// trace's ticks per second.
void append_signal_rows(std::string& out, const Frame& frame, std::uint32_t rate,
                        const DecodedMessage& message, std::span<const DecodedSignal> decoded);

// One row per frame. The columns are the signals seen: every frame goes through add() first, then
// through append_row() after the header is written.
class WideSignalCsv {
public:
    void add(const DecodedMessage& message, std::span<const DecodedSignal> decoded);
    std::string header();
    // Cells of signals the frame does not hold stay empty.
    void append_row(std::string& out, const Frame& frame, std::uint32_t rate, const DecodedMessage& message,
                    std::span<const DecodedSignal> decoded) const;

private:
    struct Column {
        const DecodedMessage* message;
        const DbcSignal* signal;
    };
    std::vector<Column> columns_;
    std::unordered_map<const DbcSignal*, std::size_t> column_of_;
    bool ordered_ = false;
};

} // namespace tvr
