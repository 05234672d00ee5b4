// What a recording is asked to do beyond writing parts: its start and stop conditions with the
// seconds around them, where events go, and the splits and limits by time and size. Apart from
// recording.h so that whoever only holds a plan (the capture engine) does not include the recorder.
#pragma once

#include "core/recording/file_ring.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tvr {

class TriggerCondition;

// Where a triggered event's frames go.
enum class EventFiles : std::uint8_t {
    Parts, // a new part of the one numbered recording (run_0004.asc)
    Files, // a recording of its own, named with its number and trigger time
           // (run_event0003_20270103-221400_0001.asc)
};

struct TriggerPlan {
    std::shared_ptr<const TriggerCondition> start; // null: the first event starts with the recording
    std::shared_ptr<const TriggerCondition> stop;  // null: an event runs until the recording ends
    std::string start_text;                        // the conditions as the user wrote them, for the summaries
    std::string stop_text;
    double pre_seconds = 0;
    double post_seconds = 0;
    EventFiles files = EventFiles::Parts;
    std::size_t ring_frames = 2'000'000;
    std::size_t ring_bytes = std::size_t{256} << 20;

    bool triggered() const { return start || stop; }
};

struct RecordingPlan {
    TriggerPlan trigger;
    double split_seconds = 0; // a new part after this much capture time; 0: by size only
    KeepLimits keep;
};

} // namespace tvr
