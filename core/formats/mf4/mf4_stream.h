// Reading an MF4 file front to back in blocks of any size, with memory bounded by its largest data
// block when its metadata comes before its data (as loggers and this program write it). Blocks are
// met in file order; data blocks go to the data group whose list names them, in list order. Data
// that comes before what describes it, or out of list order, is held until it can be read.
#pragma once

#include "core/formats/error_frame.h"
#include "core/formats/mf4/mf4_groups.h"
#include "core/formats/mf4/mf4_pool.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tvr {
struct Frame;
} // namespace tvr

namespace tvr::mf4 {

// What the stream finds. Times are nanoseconds since the file's start time, in record order per
// stream (one stream per channel group); streams are not merged here.
class StreamEvents {
public:
    virtual ~StreamEvents() = default;
    virtual void start(std::int64_t unix_ns) = 0; // the HD block's start time, UTC; 0 when unknown
    // A stream that may bring frames or error frames: those of a data group, once its layout is read.
    virtual void stream(std::size_t stream) = 0;
    virtual void frame(std::size_t stream, std::int64_t ns, const Frame& frame) = 0;
    virtual void error_frame(std::size_t stream, std::int64_t ns, const ErrorFrameEvent& event) = 0;
    virtual void mark(std::int64_t ns, std::uint32_t number) = 0;
    virtual void text(std::string_view line) = 0; // one line of a comment or file history entry
    virtual void skipped(std::string_view kind) = 0;
    virtual void unreadable() = 0;
    virtual void attachment(std::string_view name, std::string_view bytes) = 0;
};

class Stream {
public:
    explicit Stream(StreamEvents& events) : events_(events) {}

    // Throws std::runtime_error for MDF 3, which is not read. Other bytes that do not start as MDF
    // does are passed over (refused()).
    void feed(std::string_view bytes);
    // The end of the file: reads what was held.
    void finish();

    bool end_cut() const { return end_cut_; }
    bool recognised() const { return recognised_; } // the ID block is MDF 4's
    bool refused() const { return refused_; }       // bytes that are not MDF (after finish())

private:
    enum class State : std::uint8_t { id, refused, header, peek, block, data, skip };

    struct Signal { // a channel's signal data (SD blocks), kept whole
        std::vector<std::uint64_t> order;
        std::size_t next = 0;
        std::string data;
        bool complete() const { return next >= order.size(); }
    };
    struct VlsdBuffer { // entries of a VLSD channel group: stream offset `base` is bytes[0]
        std::uint64_t base = 0;
        std::string bytes;
    };
    struct Waiting { // a record whose payload is yet to come
        std::size_t group = 0;
        std::uint64_t index = 0;
        std::string record;
    };
    struct DataGroup {
        std::uint64_t cg_first = 0;
        std::uint8_t id_size = 0;
        std::vector<std::uint64_t> order; // its data blocks and lists, lists expanded when read
        std::size_t next = 0;
        bool ready = false;
        bool lost = false; // a record of unknown id: the rest cannot be framed
        std::vector<GroupLayout> groups;
        std::vector<std::size_t> streams;
        std::vector<std::uint64_t> counts;                // records read per group
        std::vector<std::size_t> payload_group;           // VLSD group of each group's payload, or npos
        std::vector<std::size_t> payload_signal;          // or index in signals_, or npos
        std::vector<std::uint16_t> by_small_id;           // group index + 1 of record ids below 256, 0: none
        std::unordered_map<std::size_t, VlsdBuffer> vlsd; // by group index
        std::deque<Waiting> waiting;
        std::string carry; // a record split across data blocks
    };
    struct Held {
        char type[2] = {};
        std::string data;
    };
    struct Claim {
        bool signal = false;
        std::size_t index = 0;
    };

    void take(std::string_view& in, std::size_t want);
    void next_block(std::uint64_t end);
    void header();
    void block_done();
    void metadata(const Block& block, std::uint64_t address);
    void data_begin();
    void data_bytes(std::string_view bytes);
    void data_end();
    void deliver(std::uint64_t address, const char type[2], std::string&& bytes);
    void collect(bool wait);
    void claim(std::uint64_t address, bool signal, std::size_t index);
    void pump();
    bool pump_group(DataGroup& dg);
    void pump_signal(Signal& s);
    bool waiting_for(std::uint64_t address) const;
    bool make_ready(DataGroup& dg);
    void records(DataGroup& dg, std::string_view bytes);
    std::size_t record_length(const DataGroup& dg, const std::uint8_t* p, std::size_t avail,
                              std::size_t& group);
    void record(DataGroup& dg, std::size_t group, const std::uint8_t* p, std::size_t length);
    void emit(DataGroup& dg, std::size_t group, const std::uint8_t* p, std::uint64_t index,
              std::string_view payload);
    void settle_waiting(DataGroup& dg);
    void comments();
    void event(const Block& ev);
    void attachment(const Block& at);
    void hold(std::uint64_t address, const char type[2], std::string&& bytes);

    StreamEvents& events_;
    State state_ = State::id;
    std::string buf_;
    std::uint64_t pos_ = 0;      // file offset of the next byte fed
    std::uint64_t block_at_ = 0; // address of the block being read
    BlockHeader header_;
    std::uint64_t remaining_ = 0; // data bytes of the block still to come
    bool to_end_ = false;         // the data block runs to the end of the file
    bool junk_ = false;
    bool end_cut_ = false;
    bool recognised_ = false;
    bool refused_ = false;
    std::uint16_t unfinalized_ = 0;
    // The data block being streamed: straight into a group or a signal, or held.
    enum class Target : std::uint8_t { group, signal, held, none } target_ = Target::none;
    std::size_t target_index_ = 0;
    std::string held_data_;

    Metadata meta_;
    std::vector<DataGroup> groups_;
    std::vector<Signal> signals_;
    std::unordered_map<std::uint64_t, Claim> claims_;
    std::unordered_map<std::uint64_t, Held> held_;
    std::uint64_t held_bytes_ = 0;
    std::size_t streams_ = 0;
    std::vector<std::uint64_t> later_; // FH, EV and AT blocks read at the end (links may point ahead)
    std::uint64_t hd_comment_ = 0;
    std::unordered_set<std::uint64_t> inflating_; // DZ blocks in the pool
    ZipPool pool_;                                // last: its workers are joined before the rest goes
};

} // namespace tvr::mf4
