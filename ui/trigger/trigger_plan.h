// The recording plan of the window's Trigger dialog, from the texts of its fields: the conditions
// compiled with the loaded databases, the times, splits and the file ring. No widgets, so that it is
// tested without a screen.
#pragma once

#include "core/recording/recording.h"
#include "decode/decoder.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace tvr {

struct TriggerTexts {
    std::string start; // a condition; empty: the recording starts at once
    std::string stop;  // a condition; empty: it runs until Stop
    std::string pre;   // a duration; empty: 0
    std::string post;
    bool own_files = false;
    std::string split_every; // a duration; empty: by size only
    std::string keep;        // a size or an age; empty: keep everything

    bool conditions() const { return !start.empty() || !stop.empty(); }
    friend bool operator==(const TriggerTexts&, const TriggerTexts&) = default;
};

// A field that cannot be read: which one, and where in its text (for a condition, the token).
class TriggerFieldError : public std::runtime_error {
public:
    enum Field { Start, Stop, Pre, Post, SplitEvery, Keep };
    TriggerFieldError(Field field, const std::string& what, std::size_t begin = 0, std::size_t length = 0)
        : std::runtime_error(what), field(field), begin(begin), length(length)
    {
    }
    Field field;
    std::size_t begin;
    std::size_t length;
};

// Throws TriggerFieldError.
RecordingPlan trigger_plan(const TriggerTexts& texts, std::shared_ptr<const Decoder> decoder);

// "waiting for event 2" and the like, or empty when the recording has no conditions.
std::string trigger_state_text(const Recording* recording, const TriggerTexts& texts);

} // namespace tvr
