// The disk recording as the window's trigger feature sets it up and follows it: the plan of the next
// recordings (splits, the file ring, start and stop conditions) and the recorder of the running one.
#pragma once

namespace tvr {

class Recording;
struct RecordingPlan;

class RecordingControl {
public:
    virtual void set_recording_plan(RecordingPlan plan) = 0;
    // The running recording, or nullptr.
    virtual const Recording* recorder() const = 0;

protected:
    ~RecordingControl() = default;
};

} // namespace tvr
