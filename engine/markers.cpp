// One-click markers on the newest retained frame.
#include "core/recording/recording.h"
#include "core/text.h"
#include "engine/capture.h"

#include <charconv>
#include <stdexcept>

namespace tvr {

namespace {

// Seconds with three decimals, as the frame list shows times.
std::string seconds_text(std::uint64_t time, unsigned hz)
{
    char text[64];
    const double seconds = hz == 0 ? 0.0 : static_cast<double>(time) / hz;
    const auto end = std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed, 3).ptr;
    return std::string(text, end);
}

} // namespace

void Capture::add_marker(unsigned number)
{
    if (number < 1 || number > 3)
        throw std::runtime_error("Invalid marker event");
    collect();
    if (store_.empty())
        return;
    const MarkerEvent event = store_.add_marker(number);
    // A marker line the recording refuses keeps the event; the rest of the marking is not done.
    if (Recording* recorder = hand_over_.recorder(); active_ && recorder)
        recorder->marker(event);
    dirty_ = true;
    store_.mark_frame(event);
    status_.show("Mark " + std::to_string(number) + " added at " + seconds_text(event.time, tick_hz_) +
                 " s.  " + counted(store_.markers().size(), "marker event", "marker events") + ".");
    list_.refresh(false);
}

} // namespace tvr
