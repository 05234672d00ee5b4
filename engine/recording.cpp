// Closing the disk recording of a capture.
#include "engine/capture.h"

namespace tvr {

void Capture::finish_recording()
{
    Recording* recorder = hand_over_.recorder();
    if (!recorder || recording_finished_)
        return;
    recording_finished_ = true;
    const std::string reason = hand_over_.capture_error();
    try {
        recorder->integrity(integrity_, dropped_);
        recorder->stop(reason);
        recorder->close();
    } catch (...) {
        // The data is not safe on disk. A capture that already ended with a failure keeps that
        // message; the recorder's follow-up refusal would only hide it.
        recording_failed_ = true;
        if (reason.empty())
            throw;
        return;
    }
    dirty_ = false;
}

} // namespace tvr
