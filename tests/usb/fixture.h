// Shared helpers of the USB session tests: a simulated bus and the text of a failure.
#pragma once

#include "sim/bus/sim_bus.h"

#include <gtest/gtest.h>

#include <exception>
#include <string>

namespace tvr {

// The message of what `f` throws, or "no error".
template <class F> std::string error_text(F&& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

inline Frame can_frame(std::uint32_t id, std::uint8_t first_byte = 0)
{
    Frame f;
    f.id = id;
    f.length = 8;
    f.data[0] = first_byte;
    return f;
}

} // namespace tvr
