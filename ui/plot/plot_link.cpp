#include "ui/plot/plot_link.h"

#include "engine/capture_state.h"
#include "engine/frame_view.h"

#include <algorithm>
#include <cmath>

namespace tvr {

PlotLink::PlotLink(FrameView& engine, const CaptureState& capture, PlotPanel& panel)
    : engine_(engine), capture_(capture), panel_(panel)
{
    engine_.store().subscribe(*this);
    unread_ = engine_.store().size();
    read_marks();
}

void PlotLink::read_marks()
{
    marks_.clear();
    for (const MarkerEvent& event : engine_.store().markers())
        marks_.push_back({plot_seconds(event.time, engine_.tick_hz()), event.number});
    panel_.view().set_marks(marks_);
}

PlotLink::~PlotLink()
{
    engine_.store().unsubscribe(*this);
}

void PlotLink::rebuild(PlotFeed& feed) const
{
    const FrameStore& store = engine_.store();
    feed.clear_points();
    feed.append(store.begin(), store.end(), engine_.tick_hz());
}

double PlotLink::newest_seconds() const
{
    const FrameStore& store = engine_.store();
    return store.empty() ? 0.0 : plot_seconds(store.back().time, engine_.tick_hz());
}

void PlotLink::reset_events()
{
    events_.clear();
    dropped_ = 0;
}

void PlotLink::tick()
{
    const FrameStore& store = engine_.store();
    bool opened = false;
    if (replaced_) {
        replaced_ = false;
        rebuild(panel_.feed());
        reset_events();
        dirty_ = true;
        // Frames that came whole (an opened trace), not from a capture: shown whole, not followed.
        opened = !capture_.active() && !store.empty();
    } else if (unread_ < store.size()) {
        panel_.feed().append(store.begin() + static_cast<std::ptrdiff_t>(unread_), store.end(),
                             engine_.tick_hz());
        dirty_ = true;
    }
    unread_ = store.size();
    if (store.markers().size() != marks_.size())
        read_marks();

    const bool active = capture_.active();
    bool events_changed = false;
    if (active && !was_active_) {
        // A new capture: its first frame is time zero, and the plot follows its newest time.
        reset_events();
        panel_.view().set_following(true);
        events_.push_back({0.0, PlotEventKind::start});
        events_changed = true;
    } else if (!active && was_active_) {
        events_.push_back({newest_seconds(), PlotEventKind::stop});
        events_changed = true;
    }
    was_active_ = active;
    const std::uint32_t dropped = capture_.dropped();
    if (dropped > dropped_) {
        events_.push_back({newest_seconds(), PlotEventKind::loss});
        events_changed = true;
    }
    dropped_ = dropped;
    if (events_changed)
        panel_.view().set_events(events_);
    if (opened) {
        panel_.view().set_following(false);
        panel_.view().fit_all();
    } else if (dirty_ && panel_.isVisible()) {
        panel_.view().points_changed();
    }
    dirty_ = dirty_ && !panel_.isVisible();
}

std::optional<std::size_t> PlotLink::frame_of(std::size_t signal, double time) const
{
    const FrameStore& store = engine_.store();
    if (signal >= panel_.feed().size() || store.empty())
        return std::nullopt;
    const PlotSignal& s = panel_.feed().signal(signal);
    const unsigned hz = engine_.tick_hz();
    // Frames are in time order: the first at or after the point's time, then the message's frame
    // whose time maps to the point's (a plotted time is the frame's time in seconds).
    const auto ticks = static_cast<std::uint64_t>(std::max(0.0, std::floor(time * hz)));
    auto it = std::lower_bound(store.begin(), store.end(), ticks,
                               [](const Frame& f, std::uint64_t t) { return f.time < t; });
    if (it != store.begin())
        --it;
    for (; it != store.end(); ++it) {
        const Frame& f = *it;
        if (plot_seconds(f.time, hz) > time)
            break;
        if (definition_id(f) == s.definition && (!s.bus || f.bus == *s.bus) &&
            plot_seconds(f.time, hz) == time)
            return static_cast<std::size_t>(it - store.begin());
    }
    return std::nullopt;
}

void PlotLink::frames_appended(const FrameStore&, std::size_t first, std::size_t)
{
    unread_ = std::min(unread_, first);
}

void PlotLink::frames_trimmed(const FrameStore&, std::size_t count)
{
    // The plotted points are the plot's own and outlive the retained frames (bounded per signal).
    unread_ -= std::min(unread_, count);
}

void PlotLink::frames_cleared(const FrameStore&)
{
    replaced_ = true;
    unread_ = 0;
}

void PlotLink::marker_added(const FrameStore&, const MarkerEvent& event)
{
    marks_.push_back({plot_seconds(event.time, engine_.tick_hz()), event.number});
    panel_.view().set_marks(marks_);
}

} // namespace tvr
