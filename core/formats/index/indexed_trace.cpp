// Building the index in the background and reading frames through it.
#include "core/formats/index/indexed_trace.h"

#include "core/formats/trace.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <fstream>
#include <stdexcept>

namespace tvr {

namespace {

// Bytes looked at from a planned cut for the record end after it: a line ends within the first few,
// a BLF container within the wider window.
constexpr std::size_t near_cut_window = 64 << 10;
constexpr std::size_t cut_window = 2 << 20;

std::uint64_t file_size_of(const std::filesystem::path& path)
{
    // The error_code overload keeps the library's own exception out, so a missing or unreadable
    // file is reported with the name and system message built below.
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) {
        // The name is copied byte by byte out of the char8_t string, so the message holds UTF-8
        // whatever the platform's own path encoding. Only the file name is shown, not its folder.
        const std::u8string name = path.filename().u8string();
        throw std::runtime_error("Cannot open trace " + std::string(name.begin(), name.end()) + " (" +
                                 ec.message() + ")");
    }
    return size;
}

// The first cut at or after `at`: just past a record end; `end` when none comes before it.
std::uint64_t cut_after(const TraceFormat& format, const std::filesystem::path& path, std::uint64_t at,
                        std::uint64_t end)
{
    std::ifstream in(path, std::ios::binary);
    // The small window is tried first, so a format with short records costs one 64 KiB read per
    // cut. Only when that holds no record end are 2 MiB read, again from `at`.
    for (const std::size_t size : {near_cut_window, cut_window}) {
        in.clear();
        in.seekg(static_cast<std::streamoff>(at));
        std::string window(size, '\0');
        in.read(window.data(), static_cast<std::streamsize>(window.size()));
        window.resize(static_cast<std::size_t>(in.gcount()));
        // record_end gives an offset within the window, with 0 for none found. With `at` 8388608
        // and an offset of 120, the cut falls at 8388728.
        const std::size_t n = format.record_end(window);
        if (n != 0)
            return std::min(end, at + n);
        if (window.size() < size)
            break; // the file ends within the window
    }
    // Without a cut in reach the stretch simply runs to `end`: it gets longer, but no record is
    // split.
    return end;
}

// The first `size` bytes of a file (fewer when it is shorter; none when it cannot be read).
std::string head_of(const std::filesystem::path& path, std::size_t size)
{
    std::ifstream in(path, std::ios::binary);
    std::string head(size, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    // A file that did not open gives a count of 0 here, so the result is an empty string and not
    // `size` zero bytes.
    head.resize(static_cast<std::size_t>(in.gcount()));
    return head;
}

// The start time a reading of a file's first megabyte finds; 0 when it finds none.
std::int64_t start_in_head(const TraceFormat& format, const std::filesystem::path& path)
{
    // The frames go to a null sink, since only the reader's summary is wanted here.
    std::unique_ptr<TraceReader> reader(index::fresh_seed(format)->resume(index::null_sink(), 0));
    if (!reader)
        return 0;
    reader->begin_file();
    std::ifstream in(path, std::ios::binary);
    std::string buffer(64 << 10, '\0');
    // Stops as soon as a start time is known, or after at most 16 full buffers of 64 KiB, which
    // make up the 1 MiB limit.
    for (std::uint64_t fed = 0; fed < (1 << 20) && reader->summary().start_unix_ns == 0;) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto n = static_cast<std::size_t>(in.gcount());
        if (n == 0 || !reader->feed(std::string_view(buffer.data(), n)))
            break;
        fed += n;
    }
    return reader->summary().start_unix_ns;
}

// What `scanned` read beyond its seed's summary.
void add_summary(ReadSummary& total, const ReadSummary& seed, const ReadSummary& read)
{
    // A resumed reader goes on counting from its seed's totals, so only the difference belongs to
    // this stretch: a seed with 3 unreadable records and a reading with 5 add 2.
    total.unreadable += read.unreadable - seed.unreadable;
    total.recognised += read.recognised - seed.recognised;
    // Skipped kinds are matched by reason, not by place in the list. A reason the seed did not
    // have counts from 0, and one whose count did not grow adds nothing.
    for (const SkippedKind& kind : read.skipped) {
        std::uint64_t before = 0;
        for (const SkippedKind& old : seed.skipped)
            if (old.reason == kind.reason)
                before = old.count;
        if (kind.count > before)
            total.skip(kind.reason, kind.count - before);
    }
    // These flags stick: one cut end, one step back in time or one unknown direction in a stretch
    // marks the whole trace.
    total.end_cut = total.end_cut || read.end_cut;
    total.in_time_order = total.in_time_order && read.in_time_order;
    total.directions_unknown = total.directions_unknown || read.directions_unknown;
    total.tick_hz = std::max(total.tick_hz, read.tick_hz);
    // A zero means the start is unknown, so it must not wipe out a start time found by an earlier
    // stretch.
    if (read.start_unix_ns != 0)
        total.start_unix_ns = read.start_unix_ns;
}

} // namespace

bool IndexedTrace::can_index(const TraceFormat& format)
{
    // Both functions are optional in a format, so they are tested before the reader is made. Being
    // able to resume can only be learned by asking a fresh reader.
    if (!format.make_reader || !format.record_end)
        return false;
    return index::fresh_seed(format)->resume(index::null_sink(), 0) != nullptr;
}

IndexedTrace::IndexedTrace(const TraceFormat& format, std::vector<std::filesystem::path> files,
                           IndexOptions options)
    : format_(format), files_(files.begin(), files.end()), options_(options)
{
    // This check and the file sizes below can throw, so they come before any thread starts:
    // destroying a std::thread that is still joinable ends the program.
    if (!can_index(format))
        throw std::runtime_error("The " + std::string(format.name) +
                                 " format cannot be read through an index");
    // Lower bounds for the caller's options: a block holds at least one frame, a stretch is at
    // least 1024 bytes long and the cache has room for two blocks.
    options_.block_frames = std::max<std::uint32_t>(options_.block_frames, 1);
    options_.stretch_bytes = std::max<std::uint64_t>(options_.stretch_bytes, 1024);
    options_.cache_blocks = std::max<std::size_t>(options_.cache_blocks, 2);
    for (const auto& path : files_)
        progress_.total_bytes += file_size_of(path);
    // hardware_concurrency() may return 0 when the count is not known; the clamp below turns that
    // into one worker.
    unsigned threads = options_.threads != 0 ? options_.threads : std::thread::hardware_concurrency();
    threads = std::clamp(threads, 1u, 64u);
    // The workers may start before there is a slot to scan: they sleep on work_changed_ until the
    // builder has queued one.
    for (unsigned i = 0; i < threads; ++i)
        workers_.emplace_back([this] { work(); });
    builder_ = std::thread([this] { build(); });
}

IndexedTrace::~IndexedTrace()
{
    {
        // stop_ is atomic, yet it is set under the lock: otherwise a thread that has just tested
        // its wait condition, but does not sleep yet, could miss the notification and the join
        // would hang.
        std::lock_guard<std::mutex> hold(work_lock_);
        stop_ = true;
    }
    work_changed_.notify_all();
    builder_.join();
    for (std::thread& worker : workers_)
        worker.join();
}

// Each worker claims the next slot under work_lock_, scans a copy of its stretch without the lock,
// then takes the lock again to store the result. The builder merges results in slot order, so
// workers may finish in any order.
void IndexedTrace::work()
{
    std::unique_lock<std::mutex> hold(work_lock_);
    while (true) {
        // planned_ is part of the condition so that idle workers wake and leave once no more slots
        // will come.
        work_changed_.wait(hold, [this] { return stop_ || next_slot_ < slots_.size() || planned_; });
        if (stop_ || next_slot_ >= slots_.size()) {
            if (stop_ || planned_)
                return;
            continue;
        }
        // The index moves on under the lock, so no two workers get the same slot.
        Slot& slot = slots_[next_slot_++];
        if (slot.claimed)
            continue; // a head, read while planning
        // Set before the lock is released: from here on reseed() leaves this slot alone, and a
        // wrong seed is caught when the builder merges it.
        slot.claimed = true;
        index::Stretch stretch = slot.stretch;
        hold.unlock();
        std::unique_ptr<index::Scanned> scanned;
        std::string error;
        try {
            // An exception leaving a thread function would end the program, so its text is kept in
            // the slot and thrown again by the builder when it reaches this stretch.
            scanned = std::make_unique<index::Scanned>(
                index::scan_stretch(format_, stretch, options_.block_frames));
        } catch (const std::exception& e) {
            error = e.what();
        }
        hold.lock();
        Slot& done = slot; // a deque's elements stay put as it grows
        done.scanned = std::move(scanned);
        done.error = std::move(error);
        done.finished = true;
        // Workers and the builder wait on the same condition variable, so waking just one thread
        // could wake the wrong one.
        work_changed_.notify_all();
    }
}

// Scans the file's head on the calling thread, queues it as a finished slot, then cuts the rest
// into stretches for the workers. `seed` and `before` go in as the state and byte offset for this
// file and come out as those for the next.
void IndexedTrace::plan_file(std::uint32_t file, index::Seed& seed, std::uint64_t& before, bool last,
                             const std::function<void()>& merge_some)
{
    std::filesystem::path path;
    {
        std::shared_lock<std::shared_mutex> hold(lock_);
        path = files_[file];
    }
    // Measured once, so all cuts agree on where the file ends even while it is being written.
    // Later growth is picked up by follow().
    const std::uint64_t size = file_size_of(path);
    const bool open_tail = last && options_.follow;
    // The head (up to the first frame) is read here: the stretches after it start from its reader.
    index::Stretch head{file, path, 0, size, true, true, true, seed, options_.head_bytes, open_tail};
    auto scanned =
        std::make_unique<index::Scanned>(index::scan_stretch(format_, head, options_.block_frames));
    index::Seed body(scanned->final->resume(index::null_sink(), 0));
    if (!body)
        throw std::runtime_error("The trace cannot be read from where its index cut it");
    // Both values are taken now because `scanned` is moved into its slot below.
    const std::uint64_t body_begin = scanned->end;
    const bool head_ended = scanned->stretch.ends_file;
    {
        std::lock_guard<std::mutex> hold(work_lock_);
        Slot slot;
        slot.stretch = head;
        slot.scanned = std::move(scanned);
        // Marked claimed so that workers pass over it, and finished so that the builder can merge
        // it at once.
        slot.claimed = slot.finished = true;
        slots_.push_back(std::move(slot));
    }
    work_changed_.notify_all();
    {
        // Set before merge_some() runs, as a merge can correct this seed through reseed() and the
        // correction must not be overwritten.
        std::lock_guard<std::mutex> hold(work_lock_);
        planning_file_ = file;
        planning_seed_ = body;
    }
    merge_some(); // the head's frames are readable before the rest of the file is planned
    if (!head_ended) {
        for (std::uint64_t at = body_begin; !stop_;) {
            std::uint64_t end = size;
            // The last stretch may be up to half as long again, which avoids a tiny one at the
            // end. With 8 MiB stretches, 12 MiB left are taken whole, while 13 MiB are cut just
            // past 8, leaving a little under 5.
            if (size - at > options_.stretch_bytes + options_.stretch_bytes / 2)
                end = cut_after(format_, path, at + options_.stretch_bytes, size);
            {
                // The seed is read afresh for each stretch, since the merge after the previous one
                // may have replaced it.
                std::lock_guard<std::mutex> hold(work_lock_);
                Slot slot;
                slot.stretch = index::Stretch{file,  path,
                                              at,    end,
                                              false, end == size,
                                              false, planning_seed_,
                                              0,     end == size && open_tail};
                slots_.push_back(std::move(slot));
            }
            work_changed_.notify_all();
            merge_some();
            at = end;
            if (end == size)
                break;
        }
    }
    // The next file starts where this one ended, most likely in the state after its head.
    // Standing at the file's end, as the stretch that ends it will: its end is not taken for a cut.
    std::unique_ptr<TraceReader> next = body->resume(index::null_sink(), size);
    if (!head_ended)
        next->end_file();
    // This is only a guess: when the next file's head is merged, its state is compared with that
    // of the reader which really ended this file, and the head is scanned again if they differ.
    seed = index::Seed(std::move(next));
    before += size;
}

// Runs on the builder thread: plans the files one by one, merging whatever is ready in between,
// then waits for the rest, places the last marks and reports the end. Only after a complete build
// does it go on to follow the last file.
void IndexedTrace::build()
{
    std::uint64_t planned_bytes = 0;
    std::vector<std::uint64_t>& file_start = file_start_;
    std::uint64_t tail = 0; // where the last merged stretch stopped
    std::shared_ptr<TraceReader> last_reader;
    try {
        // Both the number of slots merged and the index of the next one. A slot that finishes
        // early waits its turn, because frame numbers depend on all frames before it.
        std::size_t merged = 0;
        std::shared_ptr<TraceReader> previous; // the reader where the last merged stretch ended
        index::Seed seed = index::fresh_seed(format_);
        // With `wait_all` false it stops at the first unfinished slot, so planning is not held up;
        // with true it waits for each queued slot in turn.
        auto merge_ready = [&](bool wait_all) {
            while (!stop_) {
                std::unique_ptr<index::Scanned> scanned;
                index::Stretch stretch;
                {
                    std::unique_lock<std::mutex> hold(work_lock_);
                    if (merged >= slots_.size())
                        return;
                    if (!slots_[merged].finished && !wait_all)
                        return;
                    work_changed_.wait(hold, [&] { return stop_ || slots_[merged].finished; });
                    if (stop_)
                        return;
                    // Thrown only when the failed stretch's turn comes, so everything before it is
                    // already merged and stays in the index.
                    if (!slots_[merged].error.empty())
                        throw std::runtime_error(slots_[merged].error);
                    // Moved out of the slot, so the scan's result is freed after its merge and
                    // does not pile up in slots_.
                    scanned = std::move(slots_[merged].scanned);
                    stretch = slots_[merged].stretch;
                }
                // A stretch read from the wrong state is read again from the right one.
                if (previous && previous->resume_state() != stretch.seed->resume_state()) {
                    stretch.seed = index::Seed(previous->resume(index::null_sink(), 0));
                    if (!stretch.seed)
                        throw std::runtime_error("The trace cannot be read from where its index cut it");
                    // Done before the rescan below, so that workers claiming slots of this file
                    // meanwhile already start from the right state.
                    reseed(merged + 1, stretch.file, stretch.seed);
                    scanned = std::make_unique<index::Scanned>(
                        index::scan_stretch(format_, stretch, options_.block_frames));
                }
                previous = scanned->final;
                tail = scanned->end;
                merge(*scanned, file_start[stretch.file]);
                ++merged;
            }
        };
        const std::size_t count = files_.size(); // only the builder adds files
        for (std::uint32_t f = 0; f < count && !stop_; ++f) {
            // The start must be stored before plan_file() runs, since the merges it triggers look
            // it up by file number.
            file_start.push_back(planned_bytes);
            plan_file(f, seed, planned_bytes, f + 1 == count, [&] { merge_ready(false); });
        }
        {
            std::lock_guard<std::mutex> hold(work_lock_);
            // Lets the workers exit once the queue is empty.
            planned_ = true;
        }
        work_changed_.notify_all();
        merge_ready(true);
        // Marks after the last frame never see a later one, so they are placed now with what there
        // is.
        place_marks(true);
        last_reader = previous;
        // Reported before following begins: `done` means the files as first found are indexed, not
        // that the trace has stopped growing.
        finish({});
    } catch (const std::exception& e) {
        {
            std::lock_guard<std::mutex> hold(work_lock_);
            planned_ = true;
        }
        finish(e.what());
        return;
    }
    if (options_.follow && last_reader) {
        try {
            follow(last_reader, tail);
        } catch (const std::exception& e) {
            // An error while following is added to an index that is already done; the frames read
            // so far are kept.
            std::unique_lock<std::shared_mutex> hold(lock_);
            progress_.error = e.what();
        }
    }
}

std::vector<std::filesystem::path> IndexedTrace::files() const
{
    std::shared_lock<std::shared_mutex> hold(lock_);
    return {files_.begin(), files_.end()};
}

// Polls every 250 ms on the builder thread, with the workers no longer needed. Each round reads
// what was added to the last file, looks for a late start time, then checks for new parts.
void IndexedTrace::follow(std::shared_ptr<TraceReader> previous, std::uint64_t tail)
{
    constexpr auto poll = std::chrono::milliseconds(250);
    const std::filesystem::path first = files().front();
    auto name = [](const std::filesystem::path& path) {
        const std::u8string text = path.filename().u8string();
        return std::string(text.begin(), text.end());
    };
    // Reads the last file from `tail` to `end` (ending it when `ends`) with the reader where the index
    // ends, and adds what it held.
    auto read_on = [&](std::uint64_t end, bool ends) {
        const std::uint32_t last = static_cast<std::uint32_t>(file_start_.size() - 1);
        index::Seed seed(previous->resume(index::null_sink(), tail));
        if (!seed)
            throw std::runtime_error("The trace cannot be followed from where its index ends");
        index::Stretch more{last, files().back(), tail, end, false, ends, false, seed, 0, !ends};
        auto scanned =
            std::make_unique<index::Scanned>(index::scan_stretch(format_, more, options_.block_frames));
        // The next round goes on from this reader and offset. `tail` is where the scan stopped,
        // which can be before `end` when the last record is not whole yet.
        previous = scanned->final;
        tail = scanned->end;
        {
            std::unique_lock<std::shared_mutex> hold(lock_);
            progress_.total_bytes = std::max(progress_.total_bytes, file_start_[last] + end);
        }
        merge(*scanned, file_start_[last]);
        place_marks(false);
    };
    // Some writers fill in their file header as they close the file (python-can's BLF writer writes
    // the start time last): while the trace's start is unknown, the head is read again once it changes.
    constexpr std::size_t head_size = 4096;
    std::string head = head_of(first, head_size);
    auto start_known = [this] {
        std::shared_lock<std::shared_mutex> hold(lock_);
        return summary_.start_unix_ns != 0;
    };
    while (true) {
        {
            std::unique_lock<std::mutex> hold(work_lock_);
            // Serves as both the pause between polls and the stop check: a stop ends the wait at
            // once.
            if (work_changed_.wait_for(hold, poll, [this] { return stop_.load(); }))
                return;
        }
        const std::filesystem::path path = files().back();
        std::error_code ec;
        const std::uint64_t size = std::filesystem::file_size(path, ec);
        if (ec || size < tail)
            throw std::runtime_error("The trace " + name(path) + (ec ? " was removed" : " became shorter") +
                                     " on disk; what was read stays");
        if (size > tail)
            read_on(size, false);
        if (!start_known()) {
            std::string now = head_of(first, head_size);
            // Comparing 4096 bytes is cheap, so up to 1 MiB is parsed again only when the head has
            // really changed.
            if (now != head) {
                head = std::move(now);
                if (const std::int64_t start = start_in_head(format_, first)) {
                    std::unique_lock<std::shared_mutex> hold(lock_);
                    summary_.start_unix_ns = start;
                }
            }
        }
        // A new part of the recording: the last one is complete, its torn end (if any) is read.
        const std::vector<std::filesystem::path> parts = trace_files(first);
        // New parts count only if the followed file still has its place in the list: with 2 files
        // known, there must be at least 3 parts and the second must be this file. files_ is read
        // without lock_ because only this thread appends to it.
        if (parts.size() <= files_.size() || !(parts[files_.size() - 1] == path))
            continue;
        read_on(std::filesystem::file_size(path), true);
        // Taken from the finished file's size on disk, as this is the byte offset where the next
        // part begins.
        std::uint64_t before = file_start_.back() + std::filesystem::file_size(path);
        for (std::size_t i = files_.size(); i < parts.size(); ++i) {
            const std::uint64_t size_now = file_size_of(parts[i]);
            {
                std::unique_lock<std::shared_mutex> hold(lock_);
                files_.push_back(parts[i]);
                progress_.total_bytes += size_now;
            }
            file_start_.push_back(before);
            const bool last = i + 1 == parts.size();
            // The reader's state carries over from one part to the next, so the parts are scanned
            // one after another here and not side by side.
            std::unique_ptr<TraceReader> next = previous->resume(index::null_sink(), 0);
            // A part with another one after it is complete and is read to its end; the newest is
            // left open because it may still grow.
            index::Stretch whole{static_cast<std::uint32_t>(i), parts[i], 0,   size_now, true, !last, false,
                                 index::Seed(std::move(next)),  0,        last};
            auto scanned =
                std::make_unique<index::Scanned>(index::scan_stretch(format_, whole, options_.block_frames));
            previous = scanned->final;
            tail = scanned->end;
            merge(*scanned, before);
            place_marks(false);
            before += size_now;
        }
    }
}

void IndexedTrace::finish(std::string error)
{
    {
        // The two locks are taken one after the other, never nested, so no lock order can be
        // violated here.
        std::unique_lock<std::shared_mutex> hold(lock_);
        progress_.error = std::move(error);
        progress_.done = true;
    }
    {
        std::lock_guard<std::mutex> hold(work_lock_);
        planned_ = true;
        built_ = true;
    }
    work_changed_.notify_all();
}

// The stretches of `file` from slot `from` on that no thread has taken yet start from `seed` instead:
// the state a wrong guess was put right with most likely holds for the rest of the file.
void IndexedTrace::reseed(std::size_t from, std::uint32_t file, const index::Seed& seed)
{
    std::lock_guard<std::mutex> hold(work_lock_);
    if (file == planning_file_)
        planning_seed_ = seed; // and the stretches still to be planned
    // Claimed slots are left out because a worker may be scanning them; the builder's state check
    // deals with those. A slot that begins a file keeps its own seed.
    for (std::size_t i = from; i < slots_.size(); ++i)
        if (!slots_[i].claimed && slots_[i].stretch.file == file && !slots_[i].stretch.begins_file)
            slots_[i].stretch.seed = seed;
}

// Turns a stretch's own numbering of keys, seeds, frames and marks into that of the whole index.
// It must be called in file order, since each base is the total of what came before.
void IndexedTrace::merge(index::Scanned& scanned, std::uint64_t bytes_before)
{
    // Maps the stretch's key numbers to those of the whole index.
    std::vector<std::uint32_t> global(scanned.keys.size());
    {
        std::unique_lock<std::shared_mutex> hold(lock_);
        for (std::size_t k = 0; k < scanned.keys.size(); ++k) {
            const MessageKey key = scanned.keys[k];
            const std::uint64_t packed = (std::uint64_t{key.first} << 32) | key.second;
            // The next free number is offered, but a key already known keeps its old one. A key's
            // number is also its position in keys_.
            auto [it, added] = key_numbers_.try_emplace(packed, static_cast<std::uint32_t>(keys_.size()));
            if (added)
                keys_.push_back(key);
            global[k] = it->second;
            MessageSummary& m = messages_[key];
            const MessageSummary& read = scanned.messages[k];
            if (m.count == 0)
                m.first_time = read.first_time;
            m.count += read.count;
            // Stretches arrive in file order, so the latest one holds the last time.
            m.last_time = read.last_time;
        }
        const std::uint32_t seed_base = static_cast<std::uint32_t>(seeds_.size());
        const std::uint64_t frame_base = frames_;
        seeds_.insert(seeds_.end(), scanned.seeds.begin(), scanned.seeds.end());
        for (index::Block block : scanned.blocks) {
            std::vector<std::uint64_t> bits;
            // Rewrites the block's key set bit by bit. If the stretch's key 3 is key 70 in the
            // index, bit 3 of word 0 becomes bit 6 of word 1, and `bits` grows to two words.
            for (std::uint32_t w = 0; w < block.key_words; ++w) {
                std::uint64_t word = scanned.key_bits[block.keys + w];
                while (word != 0) {
                    const unsigned bit = static_cast<unsigned>(std::countr_zero(word));
                    // Clears the lowest set bit, so the loop runs once per key present and not 64
                    // times per word.
                    word &= word - 1;
                    const std::uint32_t k = global[w * 64 + bit];
                    if (k / 64 >= bits.size())
                        bits.resize(k / 64 + 1, 0);
                    bits[k / 64] |= std::uint64_t{1} << (k % 64);
                }
            }
            // Block key sets lie one after another in key_bits_ and differ in length, so each
            // block stores its offset and word count.
            block.keys = static_cast<std::uint32_t>(key_bits_.size());
            block.key_words = static_cast<std::uint32_t>(bits.size());
            key_bits_.insert(key_bits_.end(), bits.begin(), bits.end());
            // Frame numbers start at 0 in each stretch: with 10000 frames indexed before, a block
            // that starts at 4096 now starts at 14096.
            block.first += frame_base;
            block.seed += seed_base;
            // Compares a block's first time with the last time of the block before it, which also
            // covers the seam between two stretches. Order inside a stretch comes from `in_order`
            // below.
            if (frames_ > 0 && block.first == frames_ && block.first_ns < last_ns_)
                summary_.in_time_order = false;
            last_ns_ = block.last_ns;
            blocks_.push_back(block);
            frames_ = block.first + block.count;
        }
        frames_ = frame_base + scanned.frames;
        const std::uint64_t first = frame_base;
        for (const index::PendingMark& mark : scanned.marks)
            marks_.push_back({{first + mark.follows, mark.ns, mark.number}});
        if (!scanned.in_order)
            summary_.in_time_order = false;
        add_summary(summary_, scanned.stretch.seed->summary(), scanned.summary);
        summary_.frames = frames_;
        summary_.markers = marks_.size();
        // A stretch without such a record leaves the facts from earlier ones as they are.
        if (scanned.capture) {
            facts_.capture_line = true;
            facts_.integrity = scanned.capture->first;
            facts_.dropped = scanned.capture->second;
        }
        if (scanned.stop)
            facts_.stop_reason = *scanned.stop;
        progress_.bytes = bytes_before + scanned.end;
        progress_.frames = frames_;
        tick_hz_.store(summary_.tick_hz);
    }
    // Called after the block above has released lock_: place_marks() takes it itself, and a
    // std::shared_mutex must not be locked twice by one thread.
    place_marks(false);
}

// Puts each mark on its frame as a whole reading does: the frame with the mark's exact time before
// the record, else the one after it, else the nearest before or after.
void IndexedTrace::place_marks(bool all)
{
    // Works in three steps: collects the open marks under the shared lock, looks up frame times
    // with no lock held, then takes the exclusive lock briefly to store each result.
    std::vector<std::size_t> open;
    std::uint64_t frames = 0;
    {
        std::shared_lock<std::shared_mutex> hold(lock_);
        frames = frames_;
        // A mark is ready once a frame after it is indexed, as that frame may be the one it
        // belongs to. With `all` set it no longer waits.
        for (std::size_t i = 0; i < marks_.size(); ++i)
            if (!marks_[i].placed && (all || marks_[i].read.follows < frames))
                open.push_back(i);
    }
    for (std::size_t i : open) {
        Mark mark;
        {
            std::shared_lock<std::shared_mutex> hold(lock_);
            mark = marks_[i];
        }
        const std::uint64_t follows = std::min(mark.read.follows, frames);
        const std::uint64_t ub = upper_bound_ns(follows, mark.read.ns);
        const bool has_before = ub > 0;
        const bool has_after = follows < frames;
        const bool valid = frames > 0 && mark.read.number >= 1 && mark.read.number <= 3;
        std::uint64_t position = 0;
        if (valid) {
            // Say `follows` is 100 and `ub` is 98: frame 97 is taken if its time equals the
            // mark's, else frame 100 if its time does, else 97 again as the nearest before.
            const std::uint64_t before = has_before ? ub - 1 : 0;
            if (has_before && ns_at(before) == mark.read.ns)
                position = before;
            else if (has_after && ns_at(follows) == mark.read.ns)
                position = follows;
            else if (has_before)
                position = before;
            else if (has_after)
                position = follows;
        }
        std::unique_lock<std::shared_mutex> hold(lock_);
        marks_[i].placed = true;
        // A mark that cannot be placed gets the highest 64-bit value in place of a frame position.
        marks_[i].position = valid ? position : ~std::uint64_t{0};
        marks_[i].ns = mark.read.ns;
        // Counted once per mark, because `placed` is set above and later calls pass over it.
        if (!valid)
            ++summary_.unreadable;
    }
}

} // namespace tvr
