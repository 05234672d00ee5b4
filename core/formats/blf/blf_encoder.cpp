#include "core/formats/blf/blf_encoder.h"

#include "core/cpu_cores.h"
#include "core/formats/blf/blf_objects.h"

#include <algorithm>
#include <thread>

namespace tvr {

namespace {

// Room kept for the largest frame object this program writes.
constexpr std::size_t largest_frame_object = 184;

} // namespace

unsigned blf_default_threads()
{
    const unsigned cores = usable_cores(); // the CPU affinity's, not the machine's
    return cores <= 2 ? 1 : std::min(8u, cores - 1);
}

BlfEncoder::BlfEncoder(std::int64_t start_unix_ns, int level, unsigned threads)
    : packer_(level, threads), start_unix_ns_(start_unix_ns)
{
    open_.reserve(blf_container_bytes);
}

void BlfEncoder::room(std::size_t bytes)
{
    if (open_.size() + bytes > blf_container_bytes) {
        pack();
        collect(false);
    }
}

void BlfEncoder::added(std::uint64_t ns, bool frame)
{
    ++open_objects_;
    if (frame) {
        ++open_frames_;
        ++frames_;
    }
    open_last_ns_ = std::max(open_last_ns_, ns);
}

void BlfEncoder::frame(const Frame& frame, std::uint64_t ns)
{
    room(largest_frame_object);
    append_blf_frame(open_, frame, ns);
    added(ns, true);
}

void BlfEncoder::marker(std::uint32_t number, std::uint64_t ns)
{
    std::string object;
    append_blf_marker(object, number, ns);
    room(object.size());
    open_.append(object);
    added(ns, false);
}

void BlfEncoder::error_frame(const ErrorFrameEvent& event, std::uint64_t ns)
{
    room(blf_error_object_size);
    append_blf_error(open_, event, ns);
    added(ns, false);
}

void BlfEncoder::text(std::string_view text, std::uint64_t ns)
{
    std::string object;
    append_blf_text(object, text, ns);
    room(object.size());
    open_.append(object);
    added(ns, false);
}

void BlfEncoder::stored_text(std::string_view text, std::uint64_t ns)
{
    pack();
    collect(true);
    std::string object;
    append_blf_text(object, text, ns);
    BlfDeflater store(0);
    store.append_container(packed_, object);
    uncompressed_ += blf_container_header_size + object.size();
    ++packed_objects_;
    packed_last_ns_ = std::max(packed_last_ns_, ns);
}

void BlfEncoder::pack()
{
    if (open_.empty())
        return;
    std::string payload;
    payload.reserve(blf_container_bytes);
    payload.swap(open_);
    packer_.submit(std::move(payload), open_objects_, open_frames_, open_last_ns_);
    open_objects_ = 0;
    open_frames_ = 0;
}

void BlfEncoder::collect(bool all)
{
    BlfPacked done = packer_.collect(packed_, all);
    if (!done.any)
        return;
    packed_objects_ += done.objects;
    packed_frames_ += done.frames;
    uncompressed_ += done.uncompressed;
    packed_last_ns_ = std::max(packed_last_ns_, done.last_ns);
}

std::string BlfEncoder::header(std::uint64_t file_size) const
{
    BlfFileHeader h;
    h.application_version[0] = 2;
    h.format_version[0] = 4; // the format version common writers give
    h.format_version[1] = 1;
    h.file_size = file_size;
    h.uncompressed_size = uncompressed_;
    h.object_count = packed_objects_;
    if (start_unix_ns_ > 0) {
        const std::int64_t start_ms = start_unix_ns_ / 1'000'000 * 1'000'000;
        h.start = blf_local_time(start_ms);
        h.end = blf_local_time(start_ms + static_cast<std::int64_t>(packed_last_ns_ / 1'000'000 * 1'000'000));
    }
    std::string out;
    append_blf_file_header(out, h);
    return out;
}

} // namespace tvr
