/*
 * Walks the message lists of two profiles side by side, both sorted by key. A key found on one
 * side gives a single entry; a key found on both goes through the rate, byte and signal checks,
 * each appending to the same list. The entries point into the profiles, so both must outlive the
 * result with their message lists unmodified.
 */
#include "analysis/trace_compare.h"

#include <algorithm>
#include <cmath>

namespace tvr {

namespace {

bool rates_differ(const MessageTiming& a, const MessageTiming& b, double tolerance)
{
    // A message seen once has no rate; it differs from one that repeats.
    if ((a.rate == 0) != (b.rate == 0))
        return true;
    const double larger = std::max(a.rate, b.rate);
    // The tolerance is a share of the faster rate, so swapping the traces gives the same answer:
    // at 0.10, 100 against 91 passes and 100 against 89 differs.
    return larger > 0 && std::fabs(a.rate - b.rate) > tolerance * larger;
}

bool ranges_differ(const SignalSummary& a, const SignalSummary& b, double tolerance)
{
    const double wider = std::max(a.maximum - a.minimum, b.maximum - b.minimum);
    // Two constant signals differ when their values do (beyond rounding of the larger magnitude).
    const double scale =
        wider > 0 ? wider : std::max({std::fabs(a.minimum), std::fabs(b.minimum), 1e-300}) * 1e-12;
    // Ranges 0 to 100 and 0 to 106 at 0.05 allow 5.3, so the upper end's move of 6 counts. With
    // both signals constant the tolerance is not used, only the tiny rounding allowance.
    const double allowed = wider > 0 ? tolerance * scale : scale;
    return std::fabs(a.minimum - b.minimum) > allowed || std::fabs(a.maximum - b.maximum) > allowed;
}

void compare_message(const TraceProfile& pa, const MessageProfile& a, const TraceProfile& pb,
                     const MessageProfile& b, const CompareOptions& options, std::vector<Difference>& out)
{
    const MessageTiming ta = pa.timing(a), tb = pb.timing(b);
    if (rates_differ(ta, tb, options.rate_tolerance)) {
        Difference d;
        d.kind = DifferenceKind::rate;
        d.key = a.key;
        d.a = &a;
        d.b = &b;
        d.timing_a = ta;
        d.timing_b = tb;
        out.push_back(d);
    }
    // A byte that changes in one trace but never in the other, over the bytes every frame of both held.
    const unsigned common = std::min(a.min_length, b.min_length);
    for (unsigned i = 0; i < common; ++i) {
        // The masks are compared whole: 0x03 against 0x01 gives one entry for the byte, and the
        // reader finds the differing bit from changed_a and changed_b.
        if (a.changed[i] == b.changed[i])
            continue;
        Difference d;
        d.kind = DifferenceKind::bits;
        d.key = a.key;
        d.a = &a;
        d.b = &b;
        d.byte = i;
        d.changed_a = a.changed[i];
        d.changed_b = b.changed[i];
        d.value_a = a.sample.data[i];
        d.value_b = b.sample.data[i];
        out.push_back(d);
    }
    // The same database message on both sides is what lets index s mean the same signal in each
    // profile.
    if (a.message && a.message == b.message) {
        for (std::size_t s = 0; s < a.signal_figures.size(); ++s) {
            const SignalSummary ra = pa.signal(a, s), rb = pb.signal(b, s);
            // A signal that only ever had no value (NaN) counts as not seen.
            const bool seen_a = ra.count > 0, seen_b = rb.count > 0;
            if (!seen_a && !seen_b)
                continue;
            // A signal seen in only one trace skips the range test and is always reported.
            if (seen_a && seen_b && !ranges_differ(ra, rb, options.range_tolerance))
                continue;
            Difference d;
            d.kind = DifferenceKind::range;
            d.key = a.key;
            d.a = &a;
            d.b = &b;
            d.signal = s;
            d.range_a = ra;
            d.range_b = rb;
            d.seen_a = seen_a;
            d.seen_b = seen_b;
            out.push_back(d);
        }
    }
}

} // namespace

std::vector<Difference> compare_traces(const TraceProfile& a, const TraceProfile& b,
                                       const CompareOptions& options)
{
    std::vector<Difference> out;
    auto ia = a.messages.begin(), ib = b.messages.begin();
    while (ia != a.messages.end() || ib != b.messages.end()) {
        // The end checks come first, so neither iterator is dereferenced past its list. With keys
        // 1, 3 against 2, 3 the loop gives only_a for 1, only_b for 2, then compares the two 3s.
        if (ib == b.messages.end() || (ia != a.messages.end() && ia->key < ib->key)) {
            Difference d;
            d.kind = DifferenceKind::only_a;
            d.key = ia->key;
            // The address is that of the current element; the iterator moves on afterwards, which
            // is why the key is copied first.
            d.a = &*ia++;
            out.push_back(d);
        } else if (ia == a.messages.end() || ib->key < ia->key) {
            Difference d;
            d.kind = DifferenceKind::only_b;
            d.key = ib->key;
            d.b = &*ib++;
            out.push_back(d);
        } else {
            compare_message(a, *ia++, b, *ib++, options, out);
        }
    }
    return out;
}

std::string message_name(const Difference& d)
{
    // An only_b entry has no a, so the name comes from whichever side is present.
    const MessageProfile* p = d.a ? d.a : d.b;
    return p && p->message ? p->message->message->name : std::string();
}

std::string signal_name(const Difference& d)
{
    const MessageProfile* p = d.a ? d.a : d.b;
    // Other kinds leave signal at its default 0, which would wrongly name the first signal.
    if (d.kind != DifferenceKind::range || !p || !p->message)
        return {};
    return p->message->message->signal_list[d.signal].name;
}

} // namespace tvr
