// BLF inner objects to and from the frame model: one function per direction (layouts in blf_layout.h).
#pragma once

#include "core/formats/error_frame.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tvr {

struct Frame;

// Group and marker names of the marks this program writes ("Mark 1" .. "Mark 3").
inline constexpr std::string_view blf_marker_group = "Nelvar Tracelet";

// Appends the object of a frame (validated first; tvr::validate's message propagates), with its
// padding. `ns` is the time from the file's start.
void append_blf_frame(std::string& out, const Frame& frame, std::uint64_t ns);
// Bytes append_blf_frame appends for the frame, padding included (the frame is not validated).
std::size_t blf_frame_object_size(const Frame& frame);
// A global marker for mark `number` (1..3; "Invalid marker event" otherwise).
void append_blf_marker(std::string& out, std::uint32_t number, std::uint64_t ns);
// A CAN error frame (CAN_ERROR_EXT, type 73) on channel bus + 1, nothing else set (what BLF keeps of an
// error frame: blf_error_kept). Throws as tvr::validate does for an invalid event.
void append_blf_error(std::string& out, const ErrorFrameEvent& event, std::uint64_t ns);
inline constexpr std::size_t blf_error_object_size = 64;
// An application text (a measurement comment).
void append_blf_text(std::string& out, std::string_view text, std::uint64_t ns);

// What one inner object is to the frame model.
enum class BlfObjectKind {
    frame,       // `frame` holds it, its time in ns from the file's start
    error_frame, // a CAN error frame on bus `channel` - 1
    marker,      // one of this program's marks: `number`
    text,        // a comment: `text`
    skipped,     // valid, but nothing the frame model holds: counted under `skipped`
    damaged,     // too short for its type, or a frame the frame model rejects
};

struct BlfObject {
    BlfObjectKind kind = BlfObjectKind::damaged;
    std::uint64_t ns = 0;
    std::uint32_t number = 0;
    std::string_view text;     // points into the object's bytes
    const char* skipped = "";  // the kind's plural name, e.g. "error frames"
    std::uint32_t channel = 0; // for "frames on channel N": the object's channel
};

// Decodes the whole object (header and body, `size` = its object size, header already checked with
// parse_blf_object_header). `frame` is overwritten only for kind frame.
BlfObjectKind decode_blf_object(const std::uint8_t* data, std::size_t size, Frame& frame, BlfObject& out);

// Payload bytes of an FD length code, and back (the smallest code that holds `length`).
std::uint8_t blf_fd_length(std::uint8_t dlc);
std::uint8_t blf_fd_dlc(std::uint8_t length);

} // namespace tvr
