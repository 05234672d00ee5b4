// The MF4 reader: each channel group is a stream of records in its own time order; streams are merged
// by time within a window of records, so that groups written in turns (a logger's buffers) read in
// time order. Streams farther apart than the window hand frames on out of order, which the summary says.
#include "core/formats/mf4/mf4_reader.h"

#include "core/formats/mf4/mf4_merge.h"
#include "core/formats/mf4/mf4_stream.h"
#include "core/formats/mf4/mf4_texts.h"

#include <limits>

namespace tvr {

namespace {

// Records held back for the merge; beyond it the earliest goes on even if a stream is empty.
constexpr std::size_t merge_window = 1u << 15;

class Mf4Reader final : public TraceReader, private mf4::StreamEvents {
public:
    explicit Mf4Reader(TraceSink& sink) : sink_(sink), merge_(merge_window) {}

    void begin_file() override
    {
        end_file();
        stream_ = std::make_unique<mf4::Stream>(static_cast<mf4::StreamEvents&>(*this));
        offset_ns_ = 0;
    }

    bool feed(std::string_view bytes) override
    {
        if (!stream_)
            begin_file();
        if (summary_.limit_reached)
            return false;
        stream_->feed(bytes);
        return !summary_.limit_reached;
    }

    void end_file() override
    {
        if (!stream_)
            return;
        std::unique_ptr<mf4::Stream> stream = std::move(stream_);
        if (!summary_.limit_reached)
            stream->finish();
        merge_.drain([this](mf4::Timed& t) { hand(t); });
        merge_.clear();
        if (stream->end_cut())
            summary_.end_cut = true;
        if (stream->recognised())
            ++summary_.recognised;
        if (stream->refused())
            ++summary_.unreadable; // the whole file: it does not start as MDF does
    }

    const ReadSummary& summary() const override { return summary_; }

private:
    // Times of a later file count from the first file's start, so that joined parts keep their order.
    void start(std::int64_t unix_ns) override
    {
        if (unix_ns <= 0)
            return;
        if (!summary_.start_unix_ns)
            summary_.start_unix_ns = unix_ns;
        else if (unix_ns > summary_.start_unix_ns)
            offset_ns_ = static_cast<std::uint64_t>(unix_ns - summary_.start_unix_ns);
    }

    void stream(std::size_t stream) override { merge_.expect(stream + 1); }

    std::uint64_t at(std::int64_t ns) const
    {
        // Records before the start time are put at it.
        const std::uint64_t t = ns < 0 ? 0 : static_cast<std::uint64_t>(ns);
        return t > std::numeric_limits<std::uint64_t>::max() - offset_ns_ ? t : t + offset_ns_;
    }

    void frame(std::size_t stream, std::int64_t ns, const Frame& f) override
    {
        timed_.kind = mf4::Timed::frame;
        timed_.ns = at(ns);
        timed_.f = f;
        add(stream + 1);
    }

    void error_frame(std::size_t stream, std::int64_t ns, const ErrorFrameEvent& e) override
    {
        timed_.kind = mf4::Timed::error;
        timed_.ns = at(ns);
        timed_.e = e;
        add(stream + 1);
    }

    void mark(std::int64_t ns, std::uint32_t number) override
    {
        timed_.kind = mf4::Timed::mark;
        timed_.ns = at(ns);
        timed_.number = number;
        add(0);
    }

    void add(std::size_t stream)
    {
        if (!summary_.limit_reached)
            merge_.add(stream, timed_, [this](mf4::Timed& t) { hand(t); });
    }

    void text(std::string_view line) override
    {
        if (line == mf4::recording_text || line == mf4::export_text)
            return;
        if (!mf4::read_fact_text(line, sink_) &&
            line.substr(0, mf4::capture_prefix.size()) == mf4::capture_prefix)
            ++summary_.unreadable;
    }

    void skipped(std::string_view kind) override { summary_.skip(kind); }
    void unreadable() override { ++summary_.unreadable; }
    void attachment(std::string_view name, std::string_view bytes) override { sink_.attachment(name, bytes); }

    void note_time(std::uint64_t ns)
    {
        whole_4000_ = whole_4000_ && ns % 250'000 == 0;
        whole_us_ = whole_us_ && ns % 1000 == 0;
        summary_.tick_hz = whole_4000_ ? 4000 : whole_us_ ? 1'000'000 : 1'000'000'000;
    }

    void hand(mf4::Timed& item)
    {
        switch (item.kind) {
        case mf4::Timed::frame:
            item.f.time = item.ns;
            item.f.raw_tick = 0;
            if (!sink_.frame(item.f)) {
                summary_.limit_reached = true;
                merge_.stop();
                return;
            }
            if (item.ns < last_frame_ns_)
                summary_.in_time_order = false;
            last_frame_ns_ = item.ns;
            note_time(item.ns);
            ++summary_.frames;
            return;
        case mf4::Timed::error:
            item.e.time = item.ns;
            if (!sink_.error_frame(item.e)) {
                summary_.skip("error frames");
                return;
            }
            note_time(item.ns);
            ++summary_.error_frames;
            return;
        case mf4::Timed::mark:
            note_time(item.ns);
            sink_.marker({static_cast<std::uint32_t>(summary_.frames), item.ns, item.number});
            ++summary_.markers;
            return;
        }
    }

    TraceSink& sink_;
    std::unique_ptr<mf4::Stream> stream_;
    ReadSummary summary_;
    std::uint64_t offset_ns_ = 0;
    std::uint64_t last_frame_ns_ = 0;
    bool whole_4000_ = true;
    bool whole_us_ = true;
    mf4::Merge merge_; // stream 0: marks, then one per channel group
    mf4::Timed timed_;
};

} // namespace

std::unique_ptr<TraceReader> make_mf4_reader(TraceSink& sink)
{
    return std::make_unique<Mf4Reader>(sink);
}

} // namespace tvr
