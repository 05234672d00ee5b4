// The generated traces the big-trace benchmarks read: 10 M and 100 M frames of mixed classic and
// CAN FD traffic in each text format, written by the formats' own writers to a folder outside the
// source tree (TVR_BIGDATA, else /work/bigdata) by big_trace_files, and read by big_trace_bench.
#pragma once

#include "core/formats/file_output.h"
#include "core/formats/registry.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace tvr::bench {

// The one frame of identifier 0x7EE, 90 % of the way in: what Find looks for.
inline constexpr std::uint32_t lone_id = 0x7EE;

inline std::filesystem::path big_data_dir()
{
    const char* dir = std::getenv("TVR_BIGDATA");
    return dir && *dir ? std::filesystem::path(dir) : std::filesystem::path("/work/bigdata");
}

inline std::filesystem::path big_trace_path(const TraceFormat& format, std::uint64_t frames)
{
    return big_data_dir() /
           ("big_" + std::to_string(frames / 1'000'000) + "M" + std::string(format.extensions[0]));
}

// Frame n of the traffic: 300 messages on three buses, one in four CAN FD with 16 to 64 bytes, the rest
// classic with 8; 10 us apart; the lone frame at 90 %.
inline Frame big_frame(std::uint64_t n, std::uint64_t frames)
{
    Frame f{};
    const std::uint32_t message = static_cast<std::uint32_t>((n * 7919) % 300);
    f.bus = static_cast<std::uint8_t>(message % 3);
    f.id = n == frames / 10 * 9 ? lone_id : 0x100 + message;
    if (message % 4 == 0) {
        constexpr std::uint8_t lengths[] = {16, 32, 64};
        f.flags = FD | BRS;
        f.length = lengths[message % 3];
    } else {
        f.length = 8;
    }
    for (unsigned b = 0; b < f.length; ++b)
        f.data[b] = static_cast<std::uint8_t>(n >> (b % 4 * 8)) ^ static_cast<std::uint8_t>(b);
    f.time = n * 10; // microseconds
    f.raw_tick = static_cast<std::uint32_t>(f.time);
    return f;
}

} // namespace tvr::bench
