// Closing the disk recording of a capture.
#include "core/recording/recording.h"
#include "core/formats/registry.h"
#include "engine/capture.h"

#include <stdexcept>
#include <string_view>
#include <vector>

namespace tvr {

void Capture::check_recording_format() const
{
    if (!choices_.record_to_disk() || recording_path_.empty() || choices_.lin_baud() == 0)
        return;
    const TraceFormat& format = recording_format(recording_path_);
    if (format.can_carry(CarriesLin))
        return;
    // ".asc, .blf or .mf4"
    std::vector<std::string_view> fitting;
    for (const TraceFormat* f : trace_formats())
        if (f->records && f->can_carry(CarriesLin))
            fitting.push_back(f->extensions.front());
    std::string choices;
    for (std::size_t i = 0; i < fitting.size(); ++i)
        choices += (i == 0 ? "" : i + 1 == fitting.size() ? " or " : ", ") + std::string(fitting[i]);
    const std::u8string name = recording_path_.filename().u8string();
    throw std::runtime_error(std::string(format.name) + " cannot carry LIN frames (" +
                             std::string(name.begin(), name.end()) + "): choose a recording file ending in " +
                             choices + " for LIN");
}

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
    dirty_ = !recorder->records_everything(); // events only: the frames between them are in memory alone
}

} // namespace tvr
