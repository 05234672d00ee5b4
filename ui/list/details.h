// The text of the "Frame details" box: one frame in full, payload always in hexadecimal.
#pragma once

#include <cstdint>
#include <string>

namespace tvr {

struct Frame;

// Lines end with "\r\n", as the box shows them; every line of payload bytes ends with a space.
std::string frame_details_text(const Frame& frame, std::uint32_t tick_hz);

} // namespace tvr
