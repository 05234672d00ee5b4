// Scanning stretches of a trace file for the index, and reading one block back.
#include "core/formats/index/chunk_scan.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace tvr::index {

namespace {

// Bytes read from the file at once: within a core's own cache while the reader goes over them, and
// little memory for each of the many scans that run side by side.
constexpr std::size_t read_bytes = 1 << 20;
// A record longer than this is handed to the reader in pieces (no cut falls inside it).
constexpr std::size_t longest_record = 16 << 20;

class NullSink final : public TraceSink {
public:
    bool frame(const Frame&) override { return true; }
    void marker(const MarkerEvent&) override {}
    void capture(bool, std::uint32_t) override {}
    void stop(std::string_view) override {}
};

std::string name_of(const std::filesystem::path& path)
{
    const std::u8string text = path.filename().u8string();
    return std::string(text.begin(), text.end());
}

std::ifstream open_at(const std::filesystem::path& path, std::uint64_t offset)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("Cannot open trace " + name_of(path));
    in.seekg(static_cast<std::streamoff>(offset));
    if (!in)
        throw std::runtime_error("Cannot read trace " + name_of(path));
    return in;
}

// Reads up to `size` bytes; fewer only at the end of the file.
std::size_t read_some(std::ifstream& in, char* out, std::size_t size, const std::filesystem::path& path)
{
    in.read(out, static_cast<std::streamsize>(size));
    const std::size_t n = static_cast<std::size_t>(in.gcount());
    if (in.bad())
        throw std::runtime_error("Cannot read trace " + name_of(path));
    return n;
}

// Numbers of the message keys a stretch met, looked up once a frame: open addressing over a table
// kept at most half full, which beats a node-based map on a lookup that is nearly always a hit.
class KeyNumbers {
public:
    KeyNumbers() : slots_(64) {}

    // The key's number, or `fresh` (taken as its number) when it is new; `added` says which.
    std::uint32_t find_or_add(std::uint64_t packed, std::uint32_t fresh, bool& added)
    {
        for (std::size_t i = hash(packed) & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
            Slot& slot = slots_[i];
            if (slot.packed == packed) {
                added = false;
                return slot.number;
            }
            if (slot.packed == empty) {
                slot = {packed, fresh};
                added = true;
                if (++used_ * 2 > slots_.size())
                    grow();
                return fresh;
            }
        }
    }

private:
    // No key has it: a frame's bus is below 256.
    static constexpr std::uint64_t empty = ~std::uint64_t{0};
    struct Slot {
        std::uint64_t packed = empty;
        std::uint32_t number = 0;
    };

    static std::size_t hash(std::uint64_t packed)
    {
        return static_cast<std::size_t>((packed * 0x9E3779B97F4A7C15ull) >> 32);
    }

    void grow()
    {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        for (const Slot& slot : old) {
            if (slot.packed == empty)
                continue;
            std::size_t i = hash(slot.packed) & (slots_.size() - 1);
            while (slots_[i].packed != empty)
                i = (i + 1) & (slots_.size() - 1);
            slots_[i] = slot;
        }
    }

    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

// What the scan's reader finds: the frames of the open block and the stretch's marks and facts.
class ScanSink final : public TraceSink {
public:
    explicit ScanSink(Scanned& out) : out_(out) {}

    bool frame(const Frame& frame) override
    {
        const MessageKey key = message_key(frame);
        const std::uint64_t packed = (std::uint64_t{key.first} << 32) | key.second;
        std::uint32_t k = last_index_;
        if (packed != last_key_ || out_.keys.empty()) {
            bool added = false;
            k = index_.find_or_add(packed, static_cast<std::uint32_t>(out_.keys.size()), added);
            if (added) {
                out_.keys.push_back(key);
                out_.messages.emplace_back();
            }
            last_key_ = packed;
            last_index_ = k;
        }
        if (k / 64 >= bits.size())
            bits.resize(k / 64 + 1, 0);
        bits[k / 64] |= std::uint64_t{1} << (k % 64);
        MessageSummary& m = out_.messages[k];
        if (m.count++ == 0)
            m.first_time = frame.time;
        m.last_time = frame.time;
        if (block_count == 0)
            block_first_ns = frame.time;
        else if (frame.time < block_last_ns)
            out_.in_order = false;
        if (out_.frames > 0 && block_count == 0 && frame.time < last_ns_)
            out_.in_order = false;
        block_last_ns = frame.time;
        last_ns_ = frame.time;
        ++block_count;
        ++out_.frames;
        return true;
    }
    void marker(const MarkerEvent& event) override
    {
        out_.marks.push_back({out_.frames, event.time, event.number});
    }
    void capture(bool integrity, std::uint32_t dropped) override { out_.capture.emplace(integrity, dropped); }
    void stop(std::string_view reason) override { out_.stop = std::string(reason); }

    std::vector<std::uint64_t> bits; // the open block's messages
    std::uint32_t block_count = 0;
    std::uint64_t block_first_ns = 0;
    std::uint64_t block_last_ns = 0;

private:
    Scanned& out_;
    KeyNumbers index_;
    std::uint64_t last_key_ = 0;
    std::uint32_t last_index_ = 0;
    std::uint64_t last_ns_ = 0;
};

class CollectSink final : public TraceSink {
public:
    explicit CollectSink(std::vector<Frame>& out) : out_(out) {}
    bool frame(const Frame& frame) override
    {
        out_.push_back(frame);
        return true;
    }
    void marker(const MarkerEvent&) override {}
    void capture(bool, std::uint32_t) override {}
    void stop(std::string_view) override {}

private:
    std::vector<Frame>& out_;
};

} // namespace

TraceSink& null_sink()
{
    static NullSink sink;
    return sink;
}

Seed fresh_seed(const TraceFormat& format)
{
    return Seed(format.make_reader(null_sink()));
}

Scanned scan_stretch(const TraceFormat& format, const Stretch& stretch, std::uint32_t block_frames)
{
    Scanned out;
    out.stretch = stretch;
    ScanSink sink(out);
    std::shared_ptr<TraceReader> reader(stretch.seed->resume(sink, stretch.begin));
    if (!reader)
        throw std::runtime_error("The " + std::string(format.name) + " reader cannot read from an index");
    out.seeds.push_back(stretch.seed);
    std::string seed_state = stretch.seed->resume_state();
    if (stretch.begins_file)
        reader->begin_file();

    Block open;
    open.offset = stretch.begin;
    open.file = stretch.file;
    open.begins_file = stretch.begins_file;
    // Ends the open block at `at` and starts the next there; false (the block goes on) where the
    // reader cannot be copied (inside a BLF container that continues past the cut).
    auto close = [&](std::uint64_t at, bool ends_file) {
        std::string state;
        Seed next;
        if (!ends_file) {
            // The next block starts from the reader as it is now: a copy only when that differs.
            state = reader->resume_state();
            if (state != seed_state) {
                next = Seed(reader->resume(null_sink(), at));
                if (!next)
                    return false;
            }
        }
        if (sink.block_count > 0) {
            open.first = out.frames - sink.block_count;
            open.end = at;
            open.count = sink.block_count;
            open.first_ns = sink.block_first_ns;
            open.last_ns = sink.block_last_ns;
            open.ends_file = ends_file;
            open.keys = static_cast<std::uint32_t>(out.key_bits.size());
            open.key_words = static_cast<std::uint32_t>(sink.bits.size());
            out.key_bits.insert(out.key_bits.end(), sink.bits.begin(), sink.bits.end());
            out.blocks.push_back(open);
        }
        sink.bits.assign(sink.bits.size(), 0);
        sink.block_count = 0;
        open.offset = at;
        open.begins_file = false;
        if (next) {
            out.seeds.push_back(std::move(next));
            seed_state = std::move(state);
        }
        open.seed = static_cast<std::uint32_t>(out.seeds.size() - 1);
        return true;
    };

    std::ifstream in = open_at(stretch.path, stretch.begin);
    // One buffer for every stretch a thread scans, so that the thread's heap does not grow in holes
    // between what the stretches leave behind.
    thread_local std::string buffer;
    buffer.reserve(read_bytes);
    std::size_t held = 0; // bytes of `buffer` not fed yet, from its start
    std::uint64_t pos = stretch.begin;
    bool at_end = false;
    bool stopped = false;
    while (!stopped && !at_end) {
        const std::uint64_t left = stretch.end - (pos + held);
        // The buffer stays at read_bytes unless a record longer than most is held.
        const std::size_t room = std::max(read_bytes - std::min(held, read_bytes), read_bytes / 4);
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(room, left));
        buffer.resize(held + want);
        const std::size_t got = want == 0 ? 0 : read_some(in, buffer.data() + held, want, stretch.path);
        buffer.resize(held + got);
        at_end = got < want || pos + held + got >= stretch.end;
        std::string_view view(buffer);
        while (!view.empty()) {
            const std::size_t n = format.record_end(view);
            if (n == 0)
                break;
            reader->feed(view.substr(0, n));
            view.remove_prefix(n);
            pos += n;
            if (sink.block_count >= block_frames)
                close(pos, false);
            if (stretch.head && out.frames > 0 && pos - stretch.begin >= stretch.head_bytes &&
                reader->resume(null_sink(), pos)) {
                stopped = true;
                break;
            }
        }
        if (!stopped && !view.empty() && ((at_end && !stretch.open_tail) || view.size() > longest_record)) {
            // The file's last record without its end, or a record too long to hold: no cut inside.
            reader->feed(view);
            pos += view.size();
            view = {};
        }
        held = view.size();
        if (held > 0 && view.data() != buffer.data())
            std::memmove(buffer.data(), view.data(), held);
    }
    const bool ends_file = stretch.ends_file && !stopped && !stretch.open_tail;
    if (ends_file)
        reader->end_file();
    out.stretch.ends_file = ends_file;
    close(pos, ends_file);
    out.end = pos;
    out.summary = reader->summary();
    // The reader as it ended, without its working buffers where it can be copied.
    std::shared_ptr<TraceReader> compact(reader->resume(null_sink(), pos));
    out.final = compact ? std::move(compact) : std::move(reader);
    return out;
}

void read_block(const TraceFormat& format, const std::filesystem::path& path, const Block& block,
                const TraceReader& seed, std::vector<Frame>& out)
{
    out.clear();
    out.reserve(block.count);
    CollectSink sink(out);
    const std::unique_ptr<TraceReader> reader = seed.resume(sink, block.offset);
    if (!reader)
        throw std::runtime_error("The " + std::string(format.name) + " reader cannot read from an index");
    if (block.begins_file)
        reader->begin_file();
    std::ifstream in = open_at(path, block.offset);
    std::string bytes(static_cast<std::size_t>(block.end - block.offset), '\0');
    const std::size_t got = read_some(in, bytes.data(), bytes.size(), path);
    reader->feed(std::string_view(bytes.data(), got));
    if (block.ends_file)
        reader->end_file();
    if (got != bytes.size() || out.size() != block.count)
        throw std::runtime_error("The trace " + name_of(path) + " changed on disk since it was opened");
}

} // namespace tvr::index
