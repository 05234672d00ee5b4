// The metadata at the start of an MF4 file this program writes: ID, HD, the first history entry, one
// data group with a channel group per kind of record, and the list head its data blocks hang from.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tvr::mf4 {

// The channel groups written, in record id order (record id = index + 1).
enum WrittenGroup : std::uint8_t {
    group_can,          // CAN_DataFrame with 8 data bytes
    group_can_fd,       // CAN_DataFrame with 64 data bytes
    group_can_remote,   // CAN_RemoteFrame
    group_can_error,    // CAN_ErrorFrame
    group_lin,          // LIN_Frame
    group_lin_checksum, // LIN_ChecksumError
    written_groups,
};

// Bytes of each group's record after the record id.
inline constexpr std::array<std::uint32_t, written_groups> record_sizes = {23, 79, 15, 23, 21, 21};

// Record offsets (after the record id) of the fields written.
namespace at {
inline constexpr std::size_t time = 0;       // u64 nanoseconds since the start time
inline constexpr std::size_t channel = 8;    // u8 bus channel, bus + 1
inline constexpr std::size_t id = 9;         // CAN: u32 with the 29-bit id, IDE in bit 29; LIN: u8
inline constexpr std::size_t can_flags = 13; // DLC bits 0-3, Dir 4, EDL 5, BRS 6, ESI 7
inline constexpr std::size_t can_length = 14;
inline constexpr std::size_t can_data = 15;
inline constexpr std::size_t error_type = 9;   // u8 bus-logging ErrorType
inline constexpr std::size_t error_dir = 10;   // bit 0
inline constexpr std::size_t error_class = 11; // u32 SocketCAN error class
inline constexpr std::size_t error_data = 15;  // 8 bytes SocketCAN details
inline constexpr std::size_t lin_length = 10;  // bits 0-3, Dir bit 4
inline constexpr std::size_t lin_model = 11;   // i8 checksum model: 0 classic, 1 enhanced, -1 unknown
inline constexpr std::size_t lin_checksum = 12;
inline constexpr std::size_t lin_data = 13;
} // namespace at

struct HeaderSettings {
    std::int64_t start_unix_ns = 0;
    std::int16_t zone_minutes = 0; // the local zone's offset at the start, daylight saving included
    std::string_view first_entry;  // the text of the first history entry
};

struct Header {
    std::string bytes;
    std::uint64_t hd = 0;
    std::uint64_t ev_link = 0;                      // file offset of the HD's first-event link
    std::uint64_t fh_link = 0;                      // of the first history entry's next link
    std::uint64_t dl_link = 0;                      // of the HL block's first-list link
    std::array<std::uint64_t, written_groups> cg{}; // CG block addresses
};

Header build_header(const HeaderSettings& settings);

// The MD comment of a history entry with `text` and this program as its tool.
std::string history_xml(std::string_view text);

// Offsets within a CG block of its cycle count, and within the ID block of the identification and
// the unfinalized flags.
inline constexpr std::size_t cg_cycle_count_at = 24 + 6 * 8 + 8;
inline constexpr std::size_t id_unfinalized_at = 60;
inline constexpr std::uint16_t unfinalized_cycle_counts = 0x01;

} // namespace tvr::mf4
