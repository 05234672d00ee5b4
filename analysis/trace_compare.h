// What differs between two traces: messages that only one holds, messages whose rate differs beyond
// a tolerance, payload bits that change in one trace but stay constant in the other and, with a
// signal database, signals whose ranges differ.
#pragma once

#include "analysis/trace_profile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tvr {

struct CompareOptions {
    double rate_tolerance = 0.10;  // rates differ when one is off the other by more than this share
    double range_tolerance = 0.05; // ranges differ when an end moves by more than this share of the wider
};

enum class DifferenceKind { only_a, only_b, rate, bits, range };

struct Difference {
    DifferenceKind kind = DifferenceKind::only_a;
    MessageKey key;
    const MessageProfile* a = nullptr; // the message in each trace; one is null for only_a and only_b
    const MessageProfile* b = nullptr;
    // rate: the timing of each
    MessageTiming timing_a, timing_b;
    // bits: the byte, the bits that changed in each trace, and each trace's first value of the byte
    unsigned byte = 0;
    std::uint8_t changed_a = 0, changed_b = 0;
    std::uint8_t value_a = 0, value_b = 0;
    // range: the signal (its index in the database message) and its figures in each trace
    std::size_t signal = 0;
    SignalSummary range_a, range_b;
    bool seen_a = false, seen_b = false;
};

// The differences in key order, and within one message in the order of the kinds above. Both
// profiles must have been made with the same decoder for signal ranges to be compared.
std::vector<Difference> compare_traces(const TraceProfile& a, const TraceProfile& b,
                                       const CompareOptions& options = {});

// The message's name in the database, or empty.
std::string message_name(const Difference& d);
// The signal's name for a range difference.
std::string signal_name(const Difference& d);

} // namespace tvr
