/*
 * Finds the time of the first matching frame in a trace by reading it through a small visitor, and
 * subtracts two such times to align traces.
 */
#include "analysis/event_time.h"

namespace tvr {

namespace {

class FirstMatch final : public FrameVisitor {
public:
    explicit FirstMatch(const std::function<bool(const Frame&)>& match) : match_(match) {}
    bool frame(const Frame& frame) override
    {
        if (!match_(frame))
            return true;
        time_ = frame.time;
        // Ends the search here; a later match would overwrite the time.
        return false;
    }
    std::optional<std::uint64_t> time_;

private:
    const std::function<bool(const Frame&)>& match_;
};

} // namespace

std::optional<double> first_event(FrameStream& source, const std::function<bool(const Frame&)>& match)
{
    FirstMatch visitor(match);
    source.read(visitor);
    if (!visitor.time_)
        return std::nullopt;
    return tick_seconds(*visitor.time_, source.tick_hz());
}

std::optional<double> event_offset(FrameStream& first, FrameStream& second,
                                   const std::function<bool(const Frame&)>& match)
{
    const std::optional<double> a = first_event(first, match);
    // The second trace is read only if the first has the event.
    const std::optional<double> b = a ? first_event(second, match) : std::nullopt;
    if (!a || !b)
        return std::nullopt;
    // Events at 12.5 s and 2 s give 10.5, to be added to the second trace's times.
    return *a - *b;
}

} // namespace tvr
