// The MF4 module: its registry entry (layout and what MF4 carries here in mf4_layout.md).
#include "core/formats/mf4/mf4_reader.h"
#include "core/formats/mf4/mf4_texts.h"
#include "core/formats/mf4/mf4_writer.h"
#include "core/formats/modules.h"

#include <array>

namespace tvr {

namespace {

// A recording part names itself in its first history entry, which the writer puts in the first
// kilobytes.
bool recording_part(std::string_view head)
{
    return (head.substr(0, 8) == "MDF     " || head.substr(0, 8) == "UnFinMF ") &&
           head.find(mf4::recording_text) != std::string_view::npos;
}

constexpr std::array<std::string_view, 2> extensions = {".mf4", ".mdf"};

} // namespace

const TraceFormat& mf4_format()
{
    static const TraceFormat format{
        .name = "MF4",
        .extensions = extensions,
        .filter = "MF4 measurement data (*.mf4 *.mdf)",
        .carries = CarriesCan | CarriesCanFd | CarriesLin | CarriesMarkers | CarriesCapture | CarriesNotes |
                   CarriesErrorFrames,
        .binary = true,
        .records = true,
        .make_reader = make_mf4_reader,
        .make_writer = make_mf4_writer,
        .recording_part = recording_part,
        .error_frame_kept = nullptr,
    };
    return format;
}

} // namespace tvr
