// The channel groups of an MF4 file as this program reads them: a bus-event group's record layout
// (which bits hold the identifier, the length, the payload...) built from its CG, CN and CC blocks,
// and the reading of one record into a frame or an error frame.
#pragma once

#include "core/formats/error_frame.h"
#include "core/formats/mf4/mf4_blocks.h"
#include "core/frame.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tvr::mf4 {

// The metadata blocks read so far, by address. `pos` is how far the file has been read: a link at
// or past it may still come, one below it that is not here is missing for good.
struct Metadata {
    std::unordered_map<std::uint64_t, Block> blocks;
    std::uint64_t pos = 0;
    bool waiting = false; // set by get() for a link not read yet

    const Block* get(std::uint64_t address, const char* two)
    {
        if (address == 0)
            return nullptr;
        auto it = blocks.find(address);
        if (it == blocks.end()) {
            waiting = waiting || address >= pos;
            return nullptr;
        }
        return it->second.is(two) ? &it->second : nullptr;
    }
    std::string text(std::uint64_t address);
};

// A value conversion (CC block) of the kinds bus logging uses: identity, linear, rational, value
// tables with and without interpolation and value ranges. Others give the raw value.
struct Conversion {
    std::uint8_t type = 0;
    std::vector<double> values;
    bool identity() const { return type == 0; }
    double apply(double raw) const;
};

struct Field {
    bool present = false;
    std::uint8_t type = cn_fixed; // CnType
    std::uint8_t data_type = dt_uint_le;
    std::uint32_t byte_offset = 0;
    std::uint8_t bit_offset = 0;
    std::uint32_t bit_count = 0;
    Conversion conversion;
    std::uint64_t data_link = 0; // a VLSD channel's signal data: an SD list or a VLSD channel group
    std::uint8_t bytes = 0;      // bytes the bits span (0: virtual or zero width)
    bool big_endian = false;
    bool plain = false; // unsigned little-endian through no conversion: the value is the raw integer

    // Fills bytes, big_endian and plain from the fields above.
    void prepare();

    // The raw bits as an integer (record index for virtual channels), and the converted value.
    std::uint64_t raw(const std::uint8_t* record, std::uint64_t index) const;
    double value(const std::uint8_t* record, std::uint64_t index) const;
    double number(const std::uint8_t* record, std::uint64_t index) const; // before the conversion
    std::int64_t integer(const std::uint8_t* record, std::uint64_t index) const;
};

enum class GroupKind : std::uint8_t {
    can_data,
    can_remote,
    can_error,
    lin_frame,
    lin_checksum_error,
    vlsd,  // signal data of another group's channel, stored as records of their own
    other, // a bus event this program has no frame for, or a group of ordinary signals
};

struct GroupLayout {
    GroupKind kind = GroupKind::other;
    std::string name;    // "CAN_DataFrame"
    std::string skipped; // what records of a group of kind `other` are counted as
    std::uint64_t record_id = 0;
    std::uint64_t record_size = 0; // data and invalidation bytes, without the record id
    std::uint8_t bus_type = 0;     // of the acquisition source: si_bus_can, si_bus_lin or 0
    Field time;
    double time_factor_ns = 0; // ns per raw time unit when the conversion is a whole factor, else 0
    Field bus_channel, id, ide, dlc, data_length, data_bytes, dir, edl, brs, esi;
    Field error_type, error_class, error_data, checksum, checksum_model;

    bool payload_elsewhere() const { return data_bytes.present && data_bytes.type == cn_vlsd; }
};

// Builds the layout of the CG block at `cg`. False when a block it needs is not read yet
// (meta.waiting) or the group is unusable (a field outside the record: kind stays `other` with the
// reason in `name`).
bool build_group(Metadata& meta, std::uint64_t cg, GroupLayout& out);

// Nanoseconds of the record's time since the file's start (0 without a time channel).
std::int64_t record_time_ns(const GroupLayout& group, const std::uint8_t* record, std::uint64_t index);

// What one record reads as.
enum class RecordRead : std::uint8_t { frame, error_frame, skipped, bad };
struct RecordResult {
    RecordRead read = RecordRead::bad;
    std::uint32_t channel = 0; // the bus channel of a skipped frame (out of range), else 0
};

// Reads record number `index` of a frame group (payload: its data bytes when stored elsewhere).
RecordResult read_record(const GroupLayout& group, const std::uint8_t* record, std::uint64_t index,
                         std::string_view payload, Frame& frame, ErrorFrameEvent& error);

// The protected LIN identifier of `id` (parity bits 6 and 7).
std::uint8_t lin_protected_id(std::uint32_t id);

// CAN FD data length code of a payload length, and back.
std::uint8_t length_to_dlc(unsigned length);
unsigned dlc_to_length(unsigned dlc, bool fd);

// ErrorType of the bus-logging CAN_ErrorFrame (0 other, 1 bit, 2 form, 3 stuffing, 4 CRC, 5 ack) for
// a SocketCAN error, and the error a foreign file's ErrorType stands for.
std::uint8_t mdf_error_type(const ErrorFrameEvent& event);
void error_from_type(std::uint8_t type, ErrorFrameEvent& event);

} // namespace tvr::mf4
