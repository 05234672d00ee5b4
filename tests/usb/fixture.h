// Shared helpers of the USB session tests: a simulated bus and the text of a failure.
#pragma once

#include "sim/bus/sim_bus.h"
#include "tests/support/failure_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tvr {

using testing::error_text;

inline Frame can_frame(std::uint32_t id, std::uint8_t first_byte = 0)
{
    Frame f;
    f.id = id;
    f.length = 8;
    f.data[0] = first_byte;
    return f;
}

} // namespace tvr
