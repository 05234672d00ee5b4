#include "cli/convert/convert_sink.h"

namespace tvr::convert_cli {

ConvertSink::ConvertSink(const TraceFormat& to, MakeWriter make_writer)
    : to_(to), make_writer_(std::move(make_writer))
{
}

void ConvertSink::reading(const TraceReader& reader)
{
    if (&reader != reader_) {
        reader_ = &reader;
        reader_placed_ = false;
    }
}

TraceWriter& ConvertSink::writer()
{
    if (!writer_) {
        start_unix_ns_ = reader_ ? reader_->summary().start_unix_ns : 0;
        writer_ = make_writer_(start_unix_ns_, !reader_ || !reader_->summary().directions_unknown);
        writer_->begin();
    }
    if (reader_ && !reader_placed_) {
        // A later input of another format has its own time zero; wall-clock starts line them up.
        const std::int64_t start = reader_->summary().start_unix_ns;
        shift_ns_ = (start != 0 && start_unix_ns_ != 0) ? start - start_unix_ns_ : 0;
        reader_placed_ = true;
    }
    return *writer_;
}

bool ConvertSink::shifted(std::uint64_t ns, std::uint64_t& out)
{
    if (shift_ns_ < 0 && ns < static_cast<std::uint64_t>(-shift_ns_)) {
        leave_out("frames timed before the output's start");
        return false;
    }
    out = static_cast<std::uint64_t>(static_cast<std::int64_t>(ns) + shift_ns_);
    return true;
}

void ConvertSink::leave_out(std::string_view what)
{
    for (SkippedKind& kind : left_out_) {
        if (kind.reason == what) {
            ++kind.count;
            return;
        }
    }
    left_out_.push_back({std::string(what), 1});
}

bool ConvertSink::frame(const Frame& frame)
{
    const bool lin = (frame.flags & LIN) != 0, fd = (frame.flags & FD) != 0;
    if (lin ? !to_.can_carry(CarriesLin) : !to_.can_carry(fd ? CarriesCanFd : CarriesCan)) {
        leave_out(lin ? "LIN frames" : fd ? "CAN FD frames" : "CAN frames");
        return true;
    }
    if (!valid(frame)) {
        leave_out("inconsistent frames");
        return true;
    }
    TraceWriter& w = writer();
    Frame out = frame;
    if (!shifted(frame.time, out.time))
        return true;
    out.raw_tick = 0;
    w.frame(out); // a failure of the output throws and ends the conversion
    ++frames_;
    return true;
}

void ConvertSink::marker(const MarkerEvent& event)
{
    if (!to_.can_carry(CarriesMarkers)) {
        leave_out("markers");
        return;
    }
    TraceWriter& w = writer();
    MarkerEvent out = event;
    if (!shifted(event.time, out.time))
        return;
    w.marker(out);
    ++markers_;
}

bool ConvertSink::error_frame(const ErrorFrameEvent& event)
{
    if (!to_.can_carry(CarriesErrorFrames)) {
        leave_out("error frames");
        return true;
    }
    TraceWriter& w = writer();
    ErrorFrameEvent out = event;
    if (!shifted(event.time, out.time))
        return true;
    if (to_.error_frame_kept) {
        ErrorFrameEvent kept = out;
        to_.error_frame_kept(kept);
        if (!(kept == out))
            leave_out("error frame details");
    }
    w.error_frame(out);
    ++error_frames_;
    return true;
}

void ConvertSink::capture(bool integrity, std::uint32_t dropped)
{
    if (!to_.can_carry(CarriesCapture)) {
        leave_out("capture facts");
        return;
    }
    writer().capture(integrity, dropped);
}

void ConvertSink::stop(std::string_view reason)
{
    if (!to_.can_carry(CarriesCapture)) {
        leave_out("stop reasons");
        return;
    }
    writer().stop(reason);
}

void ConvertSink::note(std::string_view text)
{
    if (!to_.can_carry(CarriesNotes)) {
        leave_out("notes");
        return;
    }
    writer().note(text);
}

void ConvertSink::finish()
{
    writer().finish();
}

} // namespace tvr::convert_cli
