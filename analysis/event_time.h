// Lining two traces up in time: the first frame of a chosen event in each gives the offset that puts
// the second trace's event on the first's.
#pragma once

#include "analysis/frame_stream.h"

#include <functional>
#include <optional>

namespace tvr {

// Seconds of the first frame `match` accepts; nothing when none does.
std::optional<double> first_event(FrameStream& source, const std::function<bool(const Frame&)>& match);

// Seconds to add to the second trace's times so that its event falls on the first's.
std::optional<double> event_offset(FrameStream& first, FrameStream& second,
                                   const std::function<bool(const Frame&)>& match);

} // namespace tvr
