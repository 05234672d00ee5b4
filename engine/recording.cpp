// Closing the disk recording of a capture.
#include "engine/engine.h"

namespace tvr {

void Engine::finish_recording()
{
    if (!recorder || recording_finished)
        return;
    recording_finished = true;
    std::string reason;
    {
        std::lock_guard lock(guard);
        reason = capture_error;
    }
    try {
        recorder->integrity(capture_integrity, capture_dropped);
        if (!reason.empty())
            recorder->note("NELVAR_STOP " + reason);
        recorder->close();
    } catch (...) {
        // The data is not safe on disk. A capture that already ended with a failure keeps that
        // message; the recorder's follow-up refusal would only hide it.
        recording_failed = true;
        if (reason.empty())
            throw;
        return;
    }
    dirty = false;
}

} // namespace tvr
