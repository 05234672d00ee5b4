// The retained capture and files: export of the frames that pass the filter, with the markers, and
// opening a recorded or exported trace as a finished capture.
#pragma once

#include "engine/capture.h"
#include "engine/choices.h"
#include "engine/frame_list.h"
#include "engine/frame_store.h"
#include "engine/seams.h"
#include "engine/status_line.h"
#include "engine/views.h"

#include <filesystem>

namespace tvr {

class TraceFiles {
public:
    TraceFiles(FrameStore& store, FrameList& list, Capture& capture, const Choices& choices,
               StatusView& status_view, StatusLine& status, const Seams& seams);

    // Writes the retained frames that pass the filter, with the markers, to ASC or LIN CSV.
    void export_to(const std::filesystem::path& path);
    // Loads an ASC trace (all parts of a recording when one part is chosen) as a finished capture in
    // place of the retained one; a file that cannot be read leaves the retained capture as it was.
    void open_trace(const std::filesystem::path& path);
    // Most frames Open trace loads (tests make it small).
    void set_frame_limit(std::size_t frames) { frame_limit_ = frames; }

private:
    FrameStore& store_;
    FrameList& list_;
    Capture& capture_;
    const Choices& choices_;
    StatusView& status_view_;
    StatusLine& status_;
    const Seams& seams_;
    std::size_t frame_limit_ = memory_frame_limit;
};

} // namespace tvr
