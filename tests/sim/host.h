// The host side of a few requests, as the tests of the simulated logger need them.
#pragma once

#include "core/protocol.h"
#include "sim/logger.h"

#include <gtest/gtest.h>

#include <vector>

namespace tvr::sim::test {

struct Reply {
    int result = 0;
    std::vector<std::uint8_t> bytes; // the bytes moved, empty for a negative result
};

inline Reply call(ControlEndpoint& device, const ControlSetup& setup, unsigned timeout_ms = 500)
{
    std::vector<std::uint8_t> buffer(setup.length, 0xCD);
    const int result = device.transfer(setup, buffer, timeout_ms);
    buffer.resize(result > 0 ? static_cast<std::size_t>(result) : 0);
    return {result, buffer};
}

inline bool accepted(const Reply& r)
{
    return control_accepted(r.result, r.bytes.data());
}

inline bool start(Logger& device, std::uint16_t baud = 0)
{
    return accepted(call(device, capture_control_setup(CaptureCommand::start, baud)));
}

inline bool ack(Logger& device, std::uint32_t sequence)
{
    return accepted(call(device, acknowledge_setup(sequence)));
}

inline CaptureBatch read_batch(Logger& device)
{
    const Reply r = call(device, read_batch_setup());
    EXPECT_GE(r.result, 32);
    return capture_batch(r.bytes.data(), r.bytes.size());
}

inline Frame can_frame(std::uint32_t id, std::uint8_t length = 8, std::uint16_t flags = 0,
                       std::uint32_t tick = 0)
{
    Frame f{};
    f.id = id;
    f.length = length;
    f.flags = flags;
    f.raw_tick = tick;
    for (unsigned i = 0; i < length; ++i)
        f.data[i] = static_cast<std::uint8_t>(id + i);
    return f;
}

} // namespace tvr::sim::test
