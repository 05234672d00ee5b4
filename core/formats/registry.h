// The trace formats this program reads and writes, chosen by file extension or by name.
#pragma once

#include "core/formats/trace_output.h"
#include "core/formats/trace_reader.h"
#include "core/formats/trace_writer.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tvr {

// What a format can carry (bits of TraceFormat::carries).
enum TraceCarries : std::uint32_t {
    CarriesCan = 0x01,         // classic CAN frames
    CarriesCanFd = 0x02,       // CAN FD frames
    CarriesLin = 0x04,         // LIN frames
    CarriesMarkers = 0x08,     // the user's marks 1..3 as records of their own
    CarriesCapture = 0x10,     // capture facts (integrity, dropped) and the stop reason
    CarriesNotes = 0x20,       // free comment lines
    CarriesErrorFrames = 0x40, // CAN error frames (what of them: TraceFormat::error_frame_kept)
};

using ReaderFactory = std::unique_ptr<TraceReader> (*)(TraceSink& sink);
// Throws std::runtime_error for settings the format cannot write (tick rate 0).
using WriterFactory = std::unique_ptr<TraceWriter> (*)(TraceOutput& output, const WriterSettings& settings);

// One format module's entry. A plain record; each module defines one (core/formats/<name>_format.cpp).
struct TraceFormat {
    std::string_view name;                        // "ASC": what --from/--to and messages call it
    std::span<const std::string_view> extensions; // lower case with the dot; the first is written
    std::string_view filter;                      // file-dialog filter: "ASC trace (*.asc)"
    std::uint32_t carries = 0;                    // TraceCarries bits
    bool binary = false;                          // false: text that can go through a pipe
    bool records = false;                         // can hold a continuous recording in numbered parts
    ReaderFactory make_reader = nullptr;          // null when the format is write-only
    WriterFactory make_writer = nullptr;          // null when the format is read-only
    // Whether a file starting with `head` (its first bytes, at most recording_head_bytes) was written
    // as a recording part, so that an export named like a part stands alone. Null: the name decides.
    bool (*recording_part)(std::string_view head) = nullptr;
    // Reduces an error frame to what the format keeps of it (core/formats/error_frame.h); null when it
    // keeps all of it or carries no error frames.
    void (*error_frame_kept)(ErrorFrameEvent& event) = nullptr;
    // Where the index may cut the format's files to read them side by side and from the middle: the
    // length of `bytes` up to and including their first record end, wherever `bytes` start; 0 when
    // they hold none. A reader at a cut can be copied (TraceReader::resume). Null: files are read
    // whole, from the start.
    std::size_t (*record_end)(std::string_view bytes) = nullptr;

    bool can_carry(std::uint32_t what) const { return (carries & what) == what; }
};

// record_end of the line formats: just past the first "\n".
std::size_t line_record_end(std::string_view bytes);

// Bytes of a file's start given to TraceFormat::recording_part.
inline constexpr std::size_t recording_head_bytes = 4096;

// Every format, in the order the file dialogs list them; ASC first.
std::span<const TraceFormat* const> trace_formats();

// The format ASC recordings and exports default to.
const TraceFormat& default_format();

// The format whose extensions hold the path's extension (compared without regard to ASCII case);
// null when none does.
const TraceFormat* format_for_path(const std::filesystem::path& path);

// The format called `name` ("asc", "BLF"), or holding `name` as an extension with or without its dot,
// without regard to ASCII case; null when none.
const TraceFormat* format_named(std::string_view name);

// The lower-cased extension of the file name with its dot (".asc"); empty without one. Characters
// outside ASCII become '?', so that no such extension matches a format.
std::string extension_of(const std::filesystem::path& path);

// The format a recording to `chosen` is written in: the chosen extension's format when that format
// can record, else the default format (ASC).
const TraceFormat& recording_format(const std::filesystem::path& chosen);

// File name of part `number` of a recording to `chosen`: its directory and stem, "_NNNN" (at least four
// digits) and the recording format's first extension ("run.blf" -> "run_0001.blf",
// "trace" -> "trace_0001.asc").
std::filesystem::path part_path(const std::filesystem::path& chosen, std::uint32_t number);

// Reads a part's name as part_path writes it: "run_0007.asc" gives stem "run" and 7, for any format's
// extension. False for other names.
bool parse_part_name(const std::filesystem::path& name, std::string& stem, std::uint32_t& number);

// What to say of a file whose extension names no format that can be read (or written): "Unknown trace
// format: b.txt; reads ASC (.asc), BLF (.blf), candump (.log), TRC (.trc)".
std::string unknown_format_text(std::string_view name, bool writing);

// File-dialog filters. Open: "All traces (*.asc *.blf ...)" first, then one per readable format.
// Export: every writable format that carries all of `needs` (TraceCarries bits), in list order.
std::vector<std::string> open_filters();
std::vector<std::string> export_filters(std::uint32_t needs);

// The format a filter text of the lists above stands for; null for "All traces" and unknown text.
const TraceFormat* format_for_filter(std::string_view filter);

} // namespace tvr
