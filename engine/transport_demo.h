// The transport demo: deterministic traffic for the transport view. On CAN0 a J1939 engine
// controller (address 0x00) broadcasts EEC1 and CCVS1, its trouble codes in a DM1 broadcast (BAM),
// claims its address and sends its software identification in connection mode to a service tool
// (0xF9) that asks for it. On CAN1 a diagnostic tester talks UDS and OBD-II to an ECU over ISO-TP
// (0x7E0 / 0x7E8, 0x7DF for OBD requests to all): session, security access, identifiers read in
// several frames, a pending answer, a refused routine, tester present. Now and then a packet goes
// missing or a sequence number is wrong, so that the faults show as well.
#pragma once

#include "core/frame.h"

#include <cstdint>
#include <vector>

namespace tvr {

// The traffic repeats its pattern every cycle; values (speeds, seeds, counts) change from cycle to
// cycle.
inline constexpr std::uint32_t transport_demo_cycle_ms = 2000;

// The frames of cycle `k` in time order, with Frame::time in milliseconds since the demo started.
std::vector<Frame> transport_demo_cycle(std::uint64_t k);

// Hands out the demo's frames in order as its clock advances.
class TransportDemo {
public:
    // Appends the frames due before `ms` milliseconds, with raw ticks at `hz` per second.
    void frames_until(std::uint64_t ms, unsigned hz, std::vector<Frame>& out);
    void restart();

private:
    std::uint64_t cycle_ = 0;
    std::size_t next_ = 0;
    std::vector<Frame> frames_ = transport_demo_cycle(0);
};

} // namespace tvr
