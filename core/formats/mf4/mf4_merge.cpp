/*
 * Merges timed records of several streams by keeping a growing ring per stream and picking the one
 * whose front record is earliest.
 */
#include "core/formats/mf4/mf4_merge.h"

namespace tvr::mf4 {

// The capacity stays a power of two (16, 32, 64...), which the index masks rely on.
void Merge::Ring::push(const Timed& t)
{
    if (count == items.size()) {
        // Grow to twice the size, the held records first.
        std::vector<Timed> bigger(items.empty() ? 16 : items.size() * 2);
        for (std::size_t i = 0; i < count; ++i)
            bigger[i] = items[(head + i) & (items.size() - 1)];
        items = std::move(bigger);
        head = 0;
    }
    items[(head + count) & (items.size() - 1)] = t;
    ++count;
}

void Merge::expect(std::size_t stream)
{
    if (stream >= rings_.size())
        rings_.resize(stream + 1);
    if (!rings_[stream].expected) {
        rings_[stream].expected = true;
        ++expected_;
    }
}

// Returns none when all rings are empty. Equal times go by order. A cached single_ skips the scan,
// so it must be reset before another ring gets records.
std::size_t Merge::earliest()
{
    if (single_ != none)
        return single_;
    std::size_t best = none;
    std::size_t nonempty = 0;
    for (std::size_t i = 0; i < rings_.size(); ++i) {
        Ring& r = rings_[i];
        if (r.count == 0)
            continue;
        ++nonempty;
        if (best == none) {
            best = i;
            continue;
        }
        const Timed& a = r.front();
        const Timed& b = rings_[best].front();
        if (a.ns < b.ns || (a.ns == b.ns && a.order < b.order))
            best = i;
    }
    if (nonempty == 1)
        single_ = best;
    return best;
}

void Merge::clear()
{
    // Drops the expected marks too, so streams need expect() again.
    rings_.clear();
    expected_ = nonempty_ = held_ = 0;
    single_ = none;
    stopped_ = false;
}

} // namespace tvr::mf4
