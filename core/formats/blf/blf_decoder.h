// Incremental reading of one BLF file's bytes into its inner objects, with bounded memory: the file
// header, top-level objects (log containers, inflated one at a time), and the object stream inside
// them, whose objects may continue from one container into the next.
#pragma once

#include "core/formats/blf/blf_container.h"
#include "core/formats/blf/blf_layout.h"
#include "core/formats/blf/blf_objects.h"
#include "core/formats/blf/blf_unpacker.h"
#include "core/frame.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tvr {

// Largest top-level object (a compressed container) and largest container contents read; bigger ones
// are skipped by their size. Writers use 128 KiB.
inline constexpr std::size_t blf_max_container = 16u << 20;
// Largest inner object carried from one container into the next; bigger ones are skipped by size.
inline constexpr std::size_t blf_max_object = 1u << 20;

class BlfObjectSink {
public:
    virtual ~BlfObjectSink() = default;
    // One inner object that is not damaged (kind frame, marker, text or skipped). `frame` is the
    // decoded frame for kind frame, its time in ns from the file's start. False stops the reading.
    virtual bool object(const BlfObject& object, Frame& frame) = 0;
};

class BlfDecoder {
public:
    // `threads`: workers that inflate containers (0: on the caller's thread).
    explicit BlfDecoder(BlfObjectSink& sink, unsigned threads = blf_unpack_threads());

    // Reads the next bytes of the file. False once the sink stopped the reading or the file is no BLF.
    bool feed(const std::uint8_t* data, std::size_t size);
    // The file ends. An unfinished last object makes end_cut(); of an unfinished container, the whole
    // objects its data holds are read first.
    void finish();

    // A decoder in this one's state that reads on into `sink` from byte `at` of the file, inflating on
    // the caller's thread: the
    // index reads a file from a container's start with one. Null unless this decoder inflates on the
    // caller's thread and stands between two top-level objects.
    std::unique_ptr<BlfDecoder> copy(BlfObjectSink& sink, std::uint64_t at) const;
    // What of its state decides how the next bytes read: an object carried into the next container,
    // bytes still to skip, a run of bytes that is no object (TraceReader::resume_state).
    std::string state() const;

    bool not_blf() const { return not_blf_; }
    bool header_read() const { return state_ == State::objects; }
    const BlfFileHeader& header() const { return header_; }
    // Objects and containers that could not be read, and runs of bytes that were no object.
    std::uint64_t unreadable() const { return unreadable_; }
    // Bytes passed over because an object's size field claimed them (a damaged size swallows the
    // rest of the file).
    std::uint64_t unread_bytes() const { return unread_; }
    // The file ended inside an object, or before the size its header gives.
    bool end_cut() const { return end_cut_; }

private:
    enum class State { header, objects, done };

    std::size_t consume(const std::uint8_t* data, std::size_t size);
    // True when an object header starts at `pos` (n - pos >= the base header). Otherwise moves `pos`
    // to the next signature, counting the damaged stretch once (`in_damage` says one is open).
    // At the top level (`top`) the containers before are read first, so that what is counted and
    // where a frame limit stops do not depend on how far the workers are.
    bool object_starts(const std::uint8_t* p, std::size_t& pos, std::size_t n, bool& in_damage, bool top);
    // Reads every queued container, then ends an object they left open: what comes next does not
    // continue them.
    void settle();
    void top_object(const std::uint8_t* data, std::size_t size);
    void container(const std::uint8_t* data, std::size_t size, bool cut);
    // Reads the objects of unpacked containers in file order; with `all`, waits for every queued one.
    void unpacked(bool all);
    void parse_inner(std::size_t size);
    void deliver(const std::uint8_t* data, std::size_t size);
    void drop_carry();

    BlfObjectSink& sink_;
    bool inline_; // containers are inflated on the caller's thread
    unsigned threads_;
    // Made on the first container: the index keeps a copy of the decoder for every block of a trace,
    // and a copy that is never read from needs none.
    std::unique_ptr<BlfUnpacker> unpacker_;
    BlfUnpacked result_;
    BlfFileHeader header_;
    State state_ = State::header;
    std::vector<std::uint8_t> pending_; // top-level bytes not yet consumed
    std::size_t pending_at_ = 0;
    std::uint64_t skip_ = 0;          // bytes of an oversized top-level object still to drop
    std::vector<std::uint8_t> inner_; // carried partial object, then the inflated container
    std::size_t carry_ = 0;
    std::uint64_t inner_skip_ = 0;
    bool top_garbage_ = false; // inside a run of bytes that is no object (counted once)
    bool inner_garbage_ = false;
    bool not_blf_ = false;
    bool stopped_ = false;
    bool end_cut_ = false;
    std::uint64_t unreadable_ = 0;
    std::uint64_t unread_ = 0;
    std::uint64_t fed_ = 0; // bytes of the file so far
    Frame frame_{};
    BlfObject object_{};
};

} // namespace tvr
