// The retained frames and the rows the list shows them in, as the window's features read them: the
// engine's store and frame list, the time base of the frames, and the list's commands (the filter's Apply, a
// refresh).
#pragma once

#include <cstddef>
#include <cstdint>

namespace tvr {

class FrameList;
class FrameStore;
struct DisplayRow;

class FrameView {
public:
    virtual const FrameStore& store() const = 0;
    // Not const for subscribing to the store's changes.
    virtual FrameStore& store() = 0;
    virtual const FrameList& list() const = 0;
    // The list's rows; row_at throws std::out_of_range at or beyond row_count().
    virtual std::size_t row_count() const = 0;
    virtual DisplayRow row_at(unsigned row) const = 0;
    // Ticks per second of the frames' times.
    virtual unsigned tick_hz() const = 0;
    // Current capture time in ticks: the reference for rates and the stale state.
    virtual std::uint64_t rate_reference() const = 0;
    // The filter boxes, the bus box and the protocol into the list's filter (the Apply command).
    virtual void apply_filter() = 0;
    // Rebuilds the list rows (and the shown frames when `rebuild`) and updates the frame list.
    virtual void refresh(bool rebuild) = 0;

protected:
    ~FrameView() = default;
};

} // namespace tvr
