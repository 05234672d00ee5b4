// A small signal database and frame makers shared by the condition and event tests.
#pragma once

#include "core/text.h"
#include "decode/dbc_reader.h"
#include "decode/decoder.h"

#include <memory>

namespace tvr::trigger_test {

// EngineData 0x100: EngineSpeed (bytes 0..1, little endian, 0.25 rpm), GearPosition (byte 2, with
// value texts). Other 0x200 holds a second EngineSpeed, so that the bare name is ambiguous there.
inline constexpr const char* dbc_text =
    "VERSION \"\"\n"
    "BU_: ECU\n"
    "BO_ 256 EngineData: 8 ECU\n"
    " SG_ EngineSpeed : 0|16@1+ (0.25,0) [0|16000] \"rpm\" ECU\n"
    " SG_ GearPosition : 16|8@1+ (1,0) [0|7] \"\" ECU\n"
    "BO_ 512 Other: 8 ECU\n"
    " SG_ EngineSpeed : 0|16@1+ (1,0) [0|65535] \"rpm\" ECU\n"
    " SG_ Coolant : 16|8@1- (1,-40) [-40|215] \"degC\" ECU\n"
    "VAL_ 256 GearPosition 0 \"Park\" 1 \"Reverse\" 2 \"Neutral\" 3 \"Drive\" ;\n";

inline std::shared_ptr<const Decoder> decoder()
{
    auto d = std::make_shared<Decoder>();
    d->add(std::make_shared<const Database>(read_dbc(dbc_text, "test.dbc")));
    return d;
}

inline Frame can(std::uint32_t id, std::uint64_t time, std::initializer_list<std::uint8_t> bytes,
                 std::uint8_t bus = 0)
{
    Frame f{};
    f.id = id;
    f.bus = bus;
    f.time = time;
    for (std::uint8_t b : bytes)
        f.data[f.length++] = b;
    return f;
}

// EngineData with a speed in rpm (whole quarters) and a gear.
inline Frame engine(std::uint64_t time, double rpm, std::uint8_t gear = 3)
{
    const auto raw = static_cast<std::uint16_t>(rpm * 4);
    return can(0x100, time,
               {static_cast<std::uint8_t>(raw), static_cast<std::uint8_t>(raw >> 8), gear, 0, 0, 0, 0, 0});
}

inline Frame lin(std::uint32_t id, std::uint64_t time, std::uint8_t errors, std::uint8_t bus = 0)
{
    Frame f{};
    f.id = id;
    f.bus = bus;
    f.time = time;
    f.flags = LIN;
    f.length = 2;
    f.pid = lin_pid(id);
    f.checksum_type = 2;
    f.errors = errors;
    return f;
}

} // namespace tvr::trigger_test
