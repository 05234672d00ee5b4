// One-click markers on the newest retained frame.
#include "engine/engine.h"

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

void Engine::add_marker(unsigned number)
{
    if (number < 1 || number > 3)
        throw std::runtime_error("Invalid marker event");
    collect();
    if (records.empty())
        return;
    Frame& newest = records.back();
    const MarkerEvent event{static_cast<std::uint32_t>(records.size() - 1), newest.time, number};
    marker_events.push_back(event);
    if (active && recorder)
        recorder->marker(event);
    dirty = true;
    newest.marker_bits |= static_cast<std::uint8_t>(1u << (number - 1));
    set_status("Mark " + std::to_string(number) + " added at " + seconds_text(event.time, tick_hz) + " s.  " +
               std::to_string(marker_events.size()) + " marker events.");
    refresh(false);
}

} // namespace tvr
