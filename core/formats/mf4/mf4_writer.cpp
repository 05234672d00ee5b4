// The MF4 writer. Records are buffered and go out as one DL block naming one DZ block, at flush()
// and whenever the buffer reaches the block size; each new list, mark (EV) and history entry (FH) is
// linked from the one before by rewriting that link, so the file on disk is whole after every write.
#include "core/formats/mf4/mf4_writer.h"

#include "core/formats/local_zone.h"
#include "core/formats/mf4/mf4_blocks.h"
#include "core/formats/mf4/mf4_groups.h"
#include "core/formats/mf4/mf4_header.h"
#include "core/formats/mf4/mf4_pool.h"
#include "core/formats/mf4/mf4_texts.h"
#include "core/formats/mf4/mf4_zip.h"

#include <stdexcept>

namespace tvr {

namespace {

using namespace mf4;

// Uncompressed record bytes per DZ block: what a reader holds at a time.
constexpr std::size_t block_size = 256u << 10;
constexpr std::uint64_t ns_per_s = 1'000'000'000;

// Whole seconds and the remainder are scaled apart, so that the product stays within 64 bits: the
// remainder is below the 32-bit rate, and that times 1e9 still fits. At a rate of 1,000,000,
// 2,500,000 ticks give 2,000,000,000 + 500,000,000 ns. Fractions of a nanosecond are cut off. The
// rate must not be 0, which the constructor ensures.
std::uint64_t to_ns(std::uint64_t ticks, std::uint32_t rate)
{
    return ticks / rate * ns_per_s + ticks % rate * ns_per_s / rate;
}

// The order of the tests decides: LIN comes before the CAN flags, and RTR before FD, so a remote
// frame is filed as remote whatever its FD flag says.
WrittenGroup group_of(const Frame& f)
{
    if (f.flags & LIN)
        return (f.errors & LinChecksum) ? group_lin_checksum : group_lin;
    if (f.flags & RTR)
        return group_can_remote;
    return (f.flags & FD) ? group_can_fd : group_can;
}

// begin() must come first, since it sets the link positions that later blocks are chained from,
// and finish() last. Events fill records_, which write_block() hands to the pool and collect()
// turns into blocks in the file.
class Mf4Writer final : public TraceWriter {
public:
    Mf4Writer(TraceOutput& output, const WriterSettings& settings) : output_(output), settings_(settings)
    {
        if (settings.tick_hz == 0)
            throw std::runtime_error("Timestamp rate must be positive");
        // Links, cycle counts and the ID block are rewritten in place after later bytes have gone
        // out.
        if (!output.positioned())
            throw std::runtime_error("MF4 can only be written to a file");
    }

    void begin() override
    {
        HeaderSettings hs;
        hs.start_unix_ns = settings_.start_unix_ns;
        if (settings_.start_unix_ns > 0)
            hs.zone_minutes =
                static_cast<std::int16_t>(local_zone_offset_s(settings_.start_unix_ns / 1'000'000'000) / 60);
        hs.first_entry = settings_.role == TraceRole::Recording ? recording_text : export_text;
        header_ = build_header(hs);
        // The header starts at file offset 0, so its link positions serve as file offsets as they
        // are.
        buffer_ = header_.bytes;
        dl_link_ = header_.dl_link;
        ev_link_ = header_.ev_link;
        fh_link_ = header_.fh_link;
        hand_out(); // the header on disk at once: every later block links back into it
    }

    void frame(const Frame& f) override
    {
        validate(f);
        const WrittenGroup g = group_of(f);
        // r points past the record id at the 8 time bytes, which record() has filled, and the
        // offsets in at:: count from there. It is valid only until records_ changes, so added()
        // comes last.
        std::uint8_t* r = record(g, to_ns(f.time, settings_.tick_hz));
        r[at::channel] = static_cast<std::uint8_t>(f.bus + 1);
        if (f.flags & LIN) {
            r[at::id] = static_cast<std::uint8_t>(f.id);
            // The length shares its byte with the direction in bit 4: 8 bytes sent are stored as
            // 0x18.
            r[at::lin_length] = static_cast<std::uint8_t>(f.length | (f.is_tx() ? 0x10 : 0));
            r[at::lin_model] = f.checksum_type == 1 ? 0 : f.checksum_type == 2 ? 1 : 0xFF;
            r[at::lin_checksum] = f.checksum;
            std::memcpy(r + at::lin_data, f.data, f.length);
        } else {
            // Bit 29, just above the 29-bit identifier, marks an extended one: extended 0x123 is
            // stored as 0x20000123.
            put_u(r + at::id, f.id | ((f.flags & Extended) ? 1u << 29 : 0u), 4);
            const bool fd = (f.flags & FD) != 0;
            // The low four bits hold the DLC, the upper four Tx, FD, BRS and ESI. A sent FD frame
            // of 64 bytes with BRS has DLC 15 and gives 0x7F.
            r[at::can_flags] = static_cast<std::uint8_t>(
                (fd ? length_to_dlc(f.length) : f.length) | (f.is_tx() ? 0x10 : 0) | (fd ? 0x20 : 0) |
                ((f.flags & BRS) ? 0x40 : 0) | ((f.flags & ESI) ? 0x80 : 0));
            r[at::can_length] = f.length;
            if (g != group_can_remote)
                std::memcpy(r + at::can_data, f.data, f.length);
        }
        ++buffered_frames_;
        added();
    }

    std::uint64_t frame_size(const Frame& f) override
    {
        validate(f);
        // One byte for the record id, then the fixed record of the group, before compression.
        return 1 + record_sizes[group_of(f)];
    }

    void error_frame(const ErrorFrameEvent& e) override
    {
        validate(e);
        std::uint8_t* r = record(group_can_error, to_ns(e.time, settings_.tick_hz));
        r[at::channel] = static_cast<std::uint8_t>(e.bus + 1);
        r[at::error_type] = mdf_error_type(e);
        r[at::error_dir] = e.tx ? 1 : 0;
        put_u(r + at::error_class, e.error_class, 4);
        std::memcpy(r + at::error_data, e.data, 8);
        added();
    }

    void marker(const MarkerEvent& event) override
    {
        if (event.number < 1 || event.number > 3)
            throw std::runtime_error("Invalid marker event");
        // After the block that holds its frame, so that a reader meets it there.
        flush();
        BlockBuilder b(end());
        const std::uint64_t name = b.add_text("Mark " + std::to_string(event.number));
        const std::uint64_t ev = b.add("EV", 5, 32);
        b.set_link(ev, 3, name);
        std::uint8_t* d = b.data(ev);
        d[0] = ev_type_marker;
        d[1] = sync_time;
        d[3] = ev_cause_user;
        // The time is stored as whole nanoseconds with a factor of 1e-9 to seconds, so 1.5 s is
        // 1,500,000,000.
        put_u(d + 16, to_ns(event.time, settings_.tick_hz), 8);
        put_double(d + 24, 1e-9);
        append(b);
        // Linked only once the block is written, so that the chain never leads to bytes that are
        // not there. The next mark's link is the first field after this block's header.
        link(ev_link_, ev);
        ev_link_ = ev + header_size;
    }

    void capture(bool integrity, std::uint32_t dropped) override
    {
        history(capture_text(integrity, dropped));
    }

    void stop(std::string_view reason) override
    {
        if (!reason.empty())
            history(stop_text(reason));
    }

    void note(std::string_view text) override { history(text); }

    // Waits for the pool as well, so that blocks appended afterwards lie behind all records taken
    // so far.
    void flush() override
    {
        write_block();
        collect(true);
    }

    void finish() override
    {
        flush();
        for (std::size_t g = 0; g < written_groups; ++g) {
            std::string count(8, '\0');
            put_u(reinterpret_cast<std::uint8_t*>(count.data()), counts_[g], 8);
            output_.rewrite(header_.cg[g] + cg_cycle_count_at, count);
        }
        // The file is marked as finalized only after the counts are in place; a file cut short
        // before this keeps its unfinalized mark.
        output_.rewrite(0, "MDF     ");
        output_.rewrite(id_unfinalized_at, std::string(2, '\0'));
    }

    std::uint64_t size() const override
    {
        // Records in the pool count at their uncompressed length, so the size can shrink once they
        // are written.
        return written_bytes_ + buffer_.size() + records_.size() + compressing_;
    }
    std::uint64_t written_bytes() const override { return written_bytes_; }
    std::uint64_t written_frames() const override { return written_frames_; }

private:
    std::uint64_t end() const { return written_bytes_ + buffer_.size(); }

    std::uint8_t* record(WrittenGroup g, std::uint64_t ns)
    {
        const std::size_t at = records_.size();
        // The new bytes are zero, so data bytes past a frame's length and fields left unset read
        // as 0.
        records_.resize(at + 1 + record_sizes[g], '\0');
        auto* r = reinterpret_cast<std::uint8_t*>(records_.data() + at);
        // Record ids are the group number plus 1, so they start at 1.
        r[0] = static_cast<std::uint8_t>(g + 1);
        put_u(r + 1, ns, 8);
        ++counts_[g];
        last_ns_ = std::max(last_ns_, ns);
        return r + 1;
    }

    void added()
    {
        // Tested after the record is added, so a block can run past block_size by part of its last
        // record, and no record is split between blocks.
        if (records_.size() >= block_size)
            write_block();
    }

    // The buffered records go to be compressed.
    void write_block()
    {
        if (records_.empty())
            return;
        ZipJob job;
        job.compress = true;
        // The block's place in the uncompressed record stream, not in the file: after a first
        // block of 262,150 bytes the second has 262,150.
        job.address = data_offset_;
        job.frames = buffered_frames_;
        job.fields.original_length = records_.size();
        data_offset_ += records_.size();
        compressing_ += records_.size();
        buffered_frames_ = 0;
        job.in = std::move(records_);
        records_ = std::string();
        records_.reserve(block_size + 128);
        pool_.submit(std::move(job));
        // Takes up what is already compressed without waiting for the rest.
        collect(false);
    }

    // Compressed blocks in order, each as a DL naming its DZ, linked from the list before.
    void collect(bool wait)
    {
        ZipJob job;
        while (pool_.next(job, wait)) {
            BlockBuilder b(end());
            const std::uint64_t dl = b.add("DL", 2, 16);
            // The link names the place right behind the DL, so the DZ bytes must be the next thing
            // added to the builder.
            b.set_link(dl, 1, b.end());
            put_u(b.data(dl) + 4, 1, 4);
            put_u(b.data(dl) + 8, job.address, 8);
            b.bytes() += job.out;
            // Taken off before append() counts the compressed bytes, so that size() does not hold
            // the block twice.
            compressing_ -= job.fields.original_length;
            append(b);
            written_frames_ += job.frames;
            link(dl_link_, dl);
            dl_link_ = dl + header_size;
        }
    }

    void history(std::string_view text)
    {
        flush();
        BlockBuilder b(end());
        const std::uint64_t md = b.add_md(history_xml(text));
        const std::uint64_t fh = b.add("FH", 2, 16);
        b.set_link(fh, 1, md);
        // History entries carry no time of their own: they get the start time plus the latest
        // record time so far, or that record time alone when the start is unknown.
        const std::uint64_t when =
            static_cast<std::uint64_t>(settings_.start_unix_ns > 0 ? settings_.start_unix_ns : 0) + last_ns_;
        put_u(b.data(fh), when, 8);
        append(b);
        link(fh_link_, fh);
        fh_link_ = fh + header_size;
    }

    void append(BlockBuilder& b)
    {
        buffer_.append(b.bytes());
        hand_out();
    }

    // Points the link at file offset `at` to `target`; the block it is in is on disk already.
    void link(std::uint64_t at, std::uint64_t target)
    {
        std::string bytes(8, '\0');
        put_u(reinterpret_cast<std::uint8_t*>(bytes.data()), target, 8);
        output_.rewrite(at, bytes);
    }

    void hand_out()
    {
        if (buffer_.empty())
            return;
        output_.write(buffer_);
        // Doubles as the file offset of the next block, which holds because rewrites replace bytes
        // without adding any.
        written_bytes_ += buffer_.size();
        buffer_.clear();
    }

    TraceOutput& output_;
    WriterSettings settings_;
    Header header_;
    std::string buffer_;  // whole blocks not yet handed to the output
    std::string records_; // records of the next data block
    std::uint64_t data_offset_ = 0;
    std::uint64_t dl_link_ = 0, ev_link_ = 0, fh_link_ = 0;
    std::uint64_t counts_[written_groups] = {};
    std::uint64_t last_ns_ = 0;
    std::uint64_t buffered_frames_ = 0;
    std::uint64_t written_bytes_ = 0;
    std::uint64_t written_frames_ = 0;
    std::uint64_t compressing_ = 0; // record bytes in the pool
    ZipPool pool_;                  // last: its workers are joined before the rest goes
};

} // namespace

// The writer keeps a reference to the output, which must outlive it. Throws std::runtime_error for
// a zero tick rate or an output that cannot be rewritten in place.
std::unique_ptr<TraceWriter> make_mf4_writer(TraceOutput& output, const WriterSettings& settings)
{
    return std::make_unique<Mf4Writer>(output, settings);
}

} // namespace tvr
