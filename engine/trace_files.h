// The retained capture and files: export of the frames that pass the filter, with the markers, and
// opening a recorded or exported trace as a finished capture (open_trace.cpp). Reading the files
// themselves is the formats layer's (core/formats/trace.h); the window's menu entry is in ui/files/.
#pragma once

#include "core/formats/registry.h"
#include "engine/capture.h"
#include "engine/choices.h"
#include "engine/frame_list.h"
#include "engine/seams.h"
#include "engine/status_line.h"
#include "engine/trace_opening.h"
#include "engine/views.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tvr {

class FrameStore;

// What an export to a file of no fitting format says: the extensions of the formats that carry the
// protocol in use, in the order the dialog lists them.
std::string export_extension_text(bool lin);

class TraceFiles {
public:
    TraceFiles(FrameStore& store, FrameList& list, Capture& capture, const Choices& choices,
               StatusView& status_view, StatusLine& status, const Seams& seams);

    // Writes the retained frames that pass the filter, with the markers, to ASC or LIN CSV.
    void export_to(const std::filesystem::path& path);
    // Writes every retained frame, whatever the filter, with the markers and capture facts as ASC;
    // the capture is saved then.
    void save_whole(const std::filesystem::path& path);
    // Loads a trace (all parts of a recording when one part is chosen) as a finished capture in place
    // of the retained one. The file is read whole first: one that cannot be read, or holds nothing of
    // a trace ("NAME is not a trace this program reads"), throws and leaves the retained capture as it
    // was. Then `replace` (the discard question) is asked; false keeps the retained capture and returns
    // false.
    bool open_trace(const std::filesystem::path& path, const std::function<bool()>& replace = {});
    // The database the trace last opened carries; none when it carries none.
    const std::optional<AttachedDatabase>& attached_database() const { return attached_; }
    // Most frames Open trace loads (tests make it small).
    void set_frame_limit(std::size_t frames) { frame_limit_ = frames; }

private:
    void write(const std::filesystem::path& path, const TraceFormat& format,
               const std::vector<std::uint32_t>& chosen);

    FrameStore& store_;
    FrameList& list_;
    Capture& capture_;
    const Choices& choices_;
    StatusView& status_view_;
    StatusLine& status_;
    const Seams& seams_;
    std::size_t frame_limit_ = memory_frame_limit;
    std::optional<AttachedDatabase> attached_;
};

} // namespace tvr
