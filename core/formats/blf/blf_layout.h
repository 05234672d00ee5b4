// BLF, the binary logging format of the common CAN analysers: byte layout shared by the reader and
// the writer. All fields are little-endian.
//
// File:      file header (144 bytes) | top-level objects, each followed by (object size % 4) zero bytes
// Header:    "LOGG", header size u32, application id/major/minor/build u8 x4, format version u8 x4,
//            file size u64, uncompressed size u64, object count u32, objects read u32,
//            start time and end time (each 8 x u16: year, month, weekday, day, hour, minute, second,
//            millisecond), zero padding to the header size.
// Object:    "LOBJ", header size u16, header version u16 (1 or 2), object size u32, object type u32,
//            then version 1: flags u32, client index u16, object version u16, timestamp u64 (32 bytes);
//            version 2: flags u32, timestamp status u8, reserved u8, object version u16,
//            timestamp u64, original timestamp u64 (40 bytes). Flags 1: timestamp in 10 us, 2: in ns.
// Container: top-level object type 10 with a 16-byte header (no timestamp), compression method
//            u16 (0 none, 2 zlib), 6 reserved bytes, uncompressed size u32, 4 reserved bytes, then the
//            data: a stream of inner objects, each padded like the top-level ones. An inner object may
//            continue in the next container.
//
// Inner objects this program reads (body = bytes after the object header):
//   1 CAN message, 86 CAN message 2: channel u16, flags u8 (dir in bits 0-3: 0 Rx, 1 Tx, 2 transmit
//            request; 0x80 remote), DLC u8, id u32 (bit 31 extended), data 8 bytes
//   100 CAN FD message: channel u16, flags u8, DLC u8, id u32, frame length u32, bit count u8,
//            FD flags u8 (1 EDL, 2 BRS, 4 ESI), valid data bytes u8, 5 reserved, data 64 bytes
//   101 CAN FD message 64: channel u8, DLC u8, valid data bytes u8, tx count u8, id u32, frame length
//            u32, flags u32 (0x10 remote, 0x1000 EDL, 0x2000 BRS, 0x4000 ESI), bit rates, time offsets
//            and bit count (4+4+4+4+2 bytes), dir u8, extension offset u8, CRC u32, data (valid bytes)
//   2 CAN error: channel u16, length u16; 73 CAN error ext: channel u16, length u16, flags u32, ECC
//            u8, position u8, DLC u8, reserved u8, frame length u32, id u32 (the frame the error hit),
//            extended flags u16, reserved u16, data 8 bytes; 104 CAN FD error 64: channel u8, ...
//            Read as error frames on their channel; the controller's error code, position and the
//            frame the error hit are not read (their meaning depends on the controller)
//   3 CAN overload frame: counted
//   11 LIN message: channel u16, id u8, DLC u8, data 8 bytes, 4 state/time bytes, CRC u16, dir u8
//   57 LIN message 2, 60 LIN checksum error 2: bus event (start of frame u64, baud rate u32,
//            channel u16, 2 reserved), sync break and delimiter lengths u64 x2, supplier id u16,
//            message id u16, NAD u8, id u8, DLC u8, checksum model u8 (0 classic, 1 enhanced),
//            9 byte timestamps u64, data 8 bytes, CRC u16, dir u8, ... (152-byte body as written here)
//   12 LIN checksum error: the LIN message layout
//   65 application text: source u32 (0 measurement comment), reserved u32, text length u32,
//            reserved u32, then the text; 92 event comment: event type u32, text length u32,
//            8 reserved bytes, then the text
//   96 global marker: event type u32, colours u32 x2, relocatable u8, 3 reserved, group, marker and
//            description lengths u32 x3, 12 reserved, then the three texts
// Every other object type is skipped by its size and counted by kind.
//
// What this program writes: CAN messages (type 1) for classic frames, CAN FD messages (type 100) for
// FD frames, LIN message 2 (57) for LIN frames, LIN checksum error 2 (60) for LIN frames with a
// checksum error; error frames as CAN error ext (73) with only the channel set, which python-can reads
// as error frames (the SocketCAN error class and details have no field here); each mark as a global marker
// (group "Nelvar Tracelet", marker "Mark N"); the capture facts and the stop reason as application texts
// holding the comment line the ASC files carry
// ("NELVAR_CAPTURE 1 0", "NELVAR_STOP <reason>"). Times are nanoseconds from the header's start time,
// which is local time of day in whole milliseconds: the writer adds the start's part below a
// millisecond to every object's time, so that absolute times stay exact. Channel = bus + 1. Containers hold
// at most 128 KiB, each a whole zlib stream of whole objects.
//
// What BLF written here cannot carry: an error frame's class, details and direction,
// LIN error bits other than the checksum error, the LIN protected
// identifier as received (it is derived from the id on reading), the ambiguous LIN checksum model,
// the device's raw timestamp counter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace tvr {

inline constexpr std::size_t blf_file_header_size = 144;
// The fields of the file header up to the end time; shorter headers are not BLF.
inline constexpr std::size_t blf_file_header_min = 72;
inline constexpr std::size_t blf_base_header_size = 16;
inline constexpr std::size_t blf_header_v1_size = 32;
inline constexpr std::size_t blf_header_v2_size = 40;
inline constexpr std::size_t blf_container_header_size = 32;
// Uncompressed bytes one written container holds.
inline constexpr std::size_t blf_container_bytes = 128 * 1024;

enum BlfObjectType : std::uint32_t {
    blf_can_message = 1,
    blf_can_error = 2,
    blf_can_overload = 3,
    blf_can_statistic = 4,
    blf_app_trigger = 5,
    blf_log_container = 10,
    blf_lin_message = 11,
    blf_lin_crc_error = 12,
    blf_lin_statistic = 54,
    blf_lin_message2 = 57,
    blf_lin_crc_error2 = 60,
    blf_app_text = 65,
    blf_can_error_ext = 73,
    blf_can_message2 = 86,
    blf_event_comment = 92,
    blf_global_marker = 96,
    blf_can_fd_message = 100,
    blf_can_fd_message64 = 101,
    blf_can_fd_error64 = 104,
};

enum BlfCompression : std::uint16_t {
    blf_uncompressed = 0,
    blf_zlib = 2,
};

// Windows SYSTEMTIME, as the header stores start and end.
struct BlfSystemTime {
    std::uint16_t year = 0, month = 0, day_of_week = 0, day = 0;
    std::uint16_t hour = 0, minute = 0, second = 0, millisecond = 0;
};

struct BlfFileHeader {
    std::uint32_t header_size = blf_file_header_size;
    std::uint8_t application_id = 0;
    std::uint8_t application_version[3] = {};
    std::uint8_t format_version[4] = {};
    std::uint64_t file_size = 0;
    std::uint64_t uncompressed_size = 0;
    std::uint32_t object_count = 0;
    std::uint32_t objects_read = 0;
    BlfSystemTime start;
    BlfSystemTime end;
};

struct BlfObjectHeader {
    std::uint16_t header_size = 0;
    std::uint16_t header_version = 0;
    std::uint32_t object_size = 0;
    std::uint32_t object_type = 0;
    std::uint32_t flags = 0;     // 0 for containers, which have no timestamp
    std::uint64_t timestamp = 0; // in the unit of `flags`
};

// Nanoseconds since 1970 (UTC) and back, as calendar arithmetic without a zone; times outside
// 1970..9999 give an all-zero record.
BlfSystemTime blf_system_time(std::int64_t unix_ns);
// 0 when the record is no valid date.
std::int64_t blf_unix_ns(const BlfSystemTime& time);

// The header's dates are the local time of day, as the established writers and readers of BLF take
// them: these convert with the local zone (daylight saving included; the hour that comes twice when
// clocks go back reads as its second coming). 0 and an all-zero record stand for "no date".
BlfSystemTime blf_local_time(std::int64_t unix_ns);
std::int64_t blf_local_unix_ns(const BlfSystemTime& time);

// The 144-byte header, appended to `out`.
void append_blf_file_header(std::string& out, const BlfFileHeader& header);
// Reads a header of `size` bytes (its own header_size); false when it is not one.
bool parse_blf_file_header(const std::uint8_t* data, std::size_t size, BlfFileHeader& header);

// Reads an object header of at least the base size. False when the signature, the header version or
// the sizes do not fit (header inside the object, object at least its header).
bool parse_blf_object_header(const std::uint8_t* data, std::size_t size, BlfObjectHeader& header);

// Object timestamp in nanoseconds: 10 us units when flag 1 is set, nanoseconds otherwise.
inline std::uint64_t blf_object_ns(const BlfObjectHeader& header)
{
    return header.flags == 1 ? header.timestamp * 10'000 : header.timestamp;
}

// Little-endian stores and loads on byte buffers.
inline void blf_put16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void blf_put32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void blf_put64(std::uint8_t* p, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline std::uint16_t blf_get16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
inline std::uint32_t blf_get32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline std::uint64_t blf_get64(const std::uint8_t* p)
{
    return static_cast<std::uint64_t>(blf_get32(p)) | static_cast<std::uint64_t>(blf_get32(p + 4)) << 32;
}
inline bool blf_signature(const std::uint8_t* p, const char (&sig)[5])
{
    return std::memcmp(p, sig, 4) == 0;
}

} // namespace tvr
