// The block walk: the ID block, then block after block by their lengths; metadata kept by address,
// data blocks streamed to their data group or held.
#include "core/formats/mf4/mf4_stream.h"

#include "core/formats/local_zone.h"
#include "core/formats/mf4/mf4_zip.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <stdexcept>
#include <zlib.h>

namespace tvr::mf4 {

namespace {

constexpr std::uint64_t max_metadata = 16u << 20;   // a larger TX/MD/CN... block is damaged
constexpr std::uint64_t max_attachment = 64u << 20; // an AT block with its embedded file
constexpr std::uint64_t max_dz_block = 256u << 20;
constexpr std::uint64_t max_held = 1ull << 30; // data held for later, over all blocks
constexpr std::size_t max_blocks = 1u << 20;   // metadata blocks kept
// Also the value finish() gives meta_.pos when nothing more can come.
constexpr std::uint64_t to_end = std::numeric_limits<std::uint64_t>::max();

// Bit 2 of the unfinalized flags: the last DT block's length is not written yet.
constexpr std::uint16_t unfin_dt_length = 0x04;

// Blocks of these kinds are passed on as they arrive, without being gathered first. DZ is not
// among them, as it has to be whole before it can be inflated.
bool is_data(const char id[2])
{
    static constexpr const char* kinds[] = {"DT", "SD", "RD", "DV", "DI", "RV", "RI"};
    for (const char* k : kinds)
        if (id[0] == k[0] && id[1] == k[1])
            return true;
    return false;
}

} // namespace

void Stream::take(std::string_view& in, std::size_t want)
{
    const std::size_t n = std::min(in.size(), want > buf_.size() ? want - buf_.size() : 0);
    buf_.append(in.substr(0, n));
    in.remove_prefix(n);
    pos_ += n;
}

// Takes the file in pieces cut anywhere: a state whose bytes run out keeps what it has and goes on
// with the next call. The usual round is header, then block or data, then skip up to the next
// 8-byte boundary. pos_ counts the bytes consumed; block_at_ is the address of the current block
// or, while skipping, of the next.
void Stream::feed(std::string_view in)
{
    while (!in.empty()) {
        switch (state_) {
        case State::refused:
            return;
        case State::id: {
            take(in, id_block_size);
            if (buf_.size() < id_block_size)
                return;
            const std::string_view id(buf_);
            if (id.substr(0, 8) != "MDF     " && id.substr(0, 8) != "UnFinMF ") {
                // Not MDF: an encrypted or compressed logger file, or another format. Nothing of it
                // is read, which the caller reports.
                state_ = State::refused;
                return;
            }
            if (id[8] != '4')
                throw std::runtime_error("Not an MF4 file: it is MDF version " +
                                         std::string(id.substr(8, 4)) + "; only MDF 4 is read");
            recognised_ = true;
            const auto* p = reinterpret_cast<const std::uint8_t*>(buf_.data());
            // Bit 15 is set so that an unfinalized file gives a nonzero value even when its flags
            // are 0.
            unfinalized_ =
                id.substr(0, 8) == "UnFinMF " ? static_cast<std::uint16_t>(get16(p + 60) | 0x8000) : 0;
            buf_.clear();
            block_at_ = pos_;
            state_ = State::header;
            break;
        }
        case State::header:
            take(in, header_size);
            if (buf_.size() == header_size)
                header();
            break;
        case State::peek:
            // An empty DT block of an unfinalized file: a block follows, or its data runs to the end.
            take(in, 2 * header_size);
            if (buf_.size() == 2 * header_size) {
                BlockHeader next;
                // A valid header here means the DT block is really empty. It is begun and ended
                // while block_at_ still holds its address, so that its group steps past it; the
                // bytes then left are the next block's header.
                if (parse_header(reinterpret_cast<const std::uint8_t*>(buf_.data()) + header_size, next)) {
                    data_begin();
                    data_end();
                    buf_.erase(0, header_size);
                    block_at_ += header_size;
                    state_ = State::header;
                    header();
                } else {
                    std::string first = buf_.substr(header_size);
                    buf_.clear();
                    to_end_ = true;
                    // The length is not known, so remaining_ is not counted down and the state
                    // lasts until finish().
                    remaining_ = to_end;
                    state_ = State::data;
                    data_begin();
                    data_bytes(first);
                }
            }
            break;
        case State::block:
            take(in, static_cast<std::size_t>(header_.length));
            if (buf_.size() == header_.length)
                block_done();
            break;
        case State::data: {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, in.size()));
            data_bytes(in.substr(0, n));
            in.remove_prefix(n);
            pos_ += n;
            if (remaining_ != to_end)
                remaining_ -= n;
            if (remaining_ == 0) {
                // data_end() files held data under block_at_, so it has to run before next_block()
                // moves it.
                data_end();
                next_block(block_at_ + header_.length);
            }
            break;
        }
        case State::skip: {
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(block_at_ - pos_, in.size()));
            in.remove_prefix(n);
            pos_ += n;
            if (pos_ == block_at_)
                state_ = State::header;
            break;
        }
        }
    }
}

void Stream::next_block(std::uint64_t end)
{
    // Blocks start at multiples of 8: an end at 1001 gives 1008, one at 1000 stays.
    block_at_ = (end + 7) / 8 * 8;
    buf_.clear();
    state_ = block_at_ > pos_ ? State::skip : State::header;
}

void Stream::header()
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(buf_.data());
    if (!parse_header(p, header_)) {
        // Not a block: free space or damage. Look at the next 8-byte boundary.
        const std::uint64_t next = (block_at_ + 8) / 8 * 8;
        // From 128 the search goes on at 136: 8 bytes are dropped, and feed() tops buf_ up to a
        // full header again.
        const std::size_t drop = static_cast<std::size_t>(next - block_at_);
        // Only bytes other than zero count as damage, and junk_ gathers a whole stretch, so that
        // it is reported once, at the next good block or in finish().
        for (std::size_t i = 0; i < drop; ++i)
            junk_ = junk_ || buf_[i] != '\0';
        buf_.erase(0, drop);
        block_at_ = next;
        return;
    }
    if (junk_) {
        events_.unreadable();
        junk_ = false;
    }
    // From here on, a lower address can no longer lie ahead in the file; waiting_for() relies on
    // it.
    meta_.pos = block_at_;
    const bool dt = header_.id[0] == 'D' && header_.id[1] == 'T';
    if (is_data(header_.id)) {
        if (dt && header_.length == header_size && (unfinalized_ & unfin_dt_length)) {
            state_ = State::peek;
            return;
        }
        remaining_ = header_.length - header_size;
        buf_.clear();
        state_ = State::data;
        data_begin();
        // Ended here because feed() may have no more input; left in State::data, an empty last
        // block would look cut short to finish().
        if (remaining_ == 0) {
            data_end();
            next_block(block_at_ + header_.length);
        }
        return;
    }
    const bool dz = header_.id[0] == 'D' && header_.id[1] == 'Z';
    const bool at = header_.id[0] == 'A' && header_.id[1] == 'T';
    const std::uint64_t limit = dz ? max_dz_block : at ? max_attachment : max_metadata;
    if (header_.length > limit || (!dz && meta_.blocks.size() >= max_blocks)) {
        events_.unreadable();
        next_block(block_at_ + header_.length);
        return;
    }
    state_ = State::block;
}

void Stream::block_done()
{
    const std::uint64_t address = block_at_;
    Block block = parse_block(header_, buf_);
    next_block(block_at_ + header_.length);
    meta_.pos = block_at_;
    if (block.is("DZ")) {
        if (block.data.size() < dz_fields_size) {
            events_.unreadable();
            return;
        }
        ZipJob job;
        job.address = address;
        job.fields = parse_dz(block.bytes());
        job.in = block.data.substr(dz_fields_size, static_cast<std::size_t>(std::min<std::uint64_t>(
                                                       job.fields.data_length, block.data.size())));
        block = Block{};
        // meta_.pos has passed this block, so only this entry makes waiting_for() wait for it;
        // without it a pump would take the block for missing and step over it.
        inflating_.insert(address);
        pool_.submit(std::move(job));
        collect(false);
        return;
    }
    metadata(block, address);
}

void Stream::collect(bool wait)
{
    ZipJob job;
    while (pool_.next(job, wait)) {
        // Removed also when inflating failed, so that the next pump steps over the block instead
        // of waiting for it.
        inflating_.erase(job.address);
        if (job.ok)
            deliver(job.address, job.fields.original, std::move(job.out));
        else
            events_.unreadable();
    }
}

void Stream::metadata(const Block& block, std::uint64_t address)
{
    // Marks and comments after the data blocks before them.
    if (block.is("EV") || block.is("FH"))
        collect(true);
    if (block.is("HD")) {
        std::int64_t start = static_cast<std::int64_t>(block.u(0, 8));
        // A writer that knew only its local time says so; this machine's zone is the best guess.
        if (block.u(12, 1) & 1)
            start = unix_from_local_ns(start);
        events_.start(start);
        hd_comment_ = block.link(5);
    } else if (block.is("DG")) {
        DataGroup dg;
        dg.cg_first = block.link(1);
        dg.id_size = static_cast<std::uint8_t>(block.u(0, 1));
        if (dg.id_size != 0 && dg.id_size != 1 && dg.id_size != 2 && dg.id_size != 4 && dg.id_size != 8) {
            events_.unreadable();
            return;
        }
        groups_.push_back(std::move(dg));
        if (block.link(2)) {
            // The order starts with one address, of a data block or of a list; expand() later
            // replaces a list by what it names.
            groups_.back().order.push_back(block.link(2));
            claim(block.link(2), false, groups_.size() - 1);
        }
    } else if (block.is("EV") && block.link(3) && block.link(3) < address &&
               meta_.blocks.count(block.link(3))) {
        // A mark whose name was read already goes with the records around it.
        event(block);
    } else if (block.is("FH") || block.is("EV") || block.is("AT")) {
        // Events whose name has not been read yet, file histories and attachments wait for
        // comments(), since the texts they link to may still follow.
        later_.push_back(address);
    }
    meta_.blocks.emplace(address, block);
    // The new block may complete a layout or a list that something waits for, hence the pump.
    pump();
}

void Stream::claim(std::uint64_t address, bool signal, std::size_t index)
{
    // emplace() keeps an earlier claim: an address named twice stays with its first owner.
    claims_.emplace(address, Claim{signal, index});
}

void Stream::hold(std::uint64_t address, const char type[2], std::string&& bytes)
{
    // A block dropped here is in neither held_ nor inflating_, so an owner steps over it once pos
    // has passed it.
    if (held_bytes_ + bytes.size() > max_held) {
        events_.unreadable();
        return;
    }
    Held& h = held_[address];
    h.type[0] = type[0];
    h.type[1] = type[1];
    held_bytes_ += bytes.size();
    h.data = std::move(bytes);
}

// Chooses where the bytes of the block at block_at_ go: straight to the group or signal whose next
// block it is, else into held_data_ until pump() can use them in order, for instance when the DG
// block comes later in the file.
void Stream::data_begin()
{
    held_data_.clear();
    const bool dt = header_.id[0] == 'D' && header_.id[1] == 'T';
    const bool sd = header_.id[0] == 'S' && header_.id[1] == 'D';
    // Only record and signal data can be read; reduction and column data are passed over.
    target_ = dt || sd ? Target::held : Target::none;
    auto it = claims_.find(block_at_);
    if (it == claims_.end() || target_ == Target::none)
        return;
    if (it->second.signal) {
        Signal& s = signals_[it->second.index];
        // Signal data must be joined in list order, as the records' offsets count across its
        // blocks. A block ahead of its turn is held.
        if (sd && s.next < s.order.size() && s.order[s.next] == block_at_) {
            target_ = Target::signal;
            target_index_ = it->second.index;
        }
        return;
    }
    DataGroup& dg = groups_[it->second.index];
    if (dt && make_ready(dg) && dg.next < dg.order.size() && dg.order[dg.next] == block_at_) {
        target_ = Target::group;
        target_index_ = it->second.index;
    }
}

void Stream::data_bytes(std::string_view bytes)
{
    switch (target_) {
    case Target::group:
        records(groups_[target_index_], bytes);
        break;
    case Target::signal:
        signals_[target_index_].data.append(bytes);
        break;
    case Target::held:
        if (held_bytes_ + held_data_.size() + bytes.size() <= max_held)
            held_data_.append(bytes);
        break;
    case Target::none:
        break;
    }
}

void Stream::data_end()
{
    switch (target_) {
    case Target::group:
        ++groups_[target_index_].next;
        break;
    case Target::signal:
        ++signals_[target_index_].next;
        break;
    case Target::held:
        hold(block_at_, header_.id, std::move(held_data_));
        held_data_ = std::string();
        break;
    case Target::none:
        break;
    }
    target_ = Target::held;
    pump();
}

// A whole data block (inflated from a DZ block) at `address`: read at once when it is its group's
// next, else held.
void Stream::deliver(std::uint64_t address, const char type[2], std::string&& bytes)
{
    auto it = claims_.find(address);
    if (it != claims_.end() && !it->second.signal && type[0] == 'D' && type[1] == 'T') {
        DataGroup& dg = groups_[it->second.index];
        if (make_ready(dg) && dg.next < dg.order.size() && dg.order[dg.next] == address) {
            records(dg, bytes);
            ++dg.next;
            // The blocks held behind this one may now have their turn.
            pump();
            return;
        }
    }
    hold(address, type, std::move(bytes));
    pump();
}

void Stream::pump()
{
    if (held_.empty() && claims_.empty())
        return;
    // One step can free another: a signal made complete lets a group become ready, and a list that
    // is expanded names further blocks. So rounds repeat until one moves nothing.
    bool moved = true;
    while (moved) {
        moved = false;
        // Signals and groups have separate loops because pump_group() can add to signals_ through
        // make_ready(), which must not happen during a loop over it.
        for (Signal& s : signals_) {
            // The sum changes when a block is read (next grows) or a list is replaced: a DL naming
            // 3 blocks and no further list takes it from 1 to 3.
            const std::size_t before = s.next + s.order.size();
            pump_signal(s);
            moved = moved || before != s.next + s.order.size();
        }
        // The call comes before `|| moved`, so that a group is pumped even after another has
        // moved.
        for (DataGroup& dg : groups_)
            moved = pump_group(dg) || moved;
    }
}

// Expands the list at the front of `order` (DL: its data blocks and the next list; HL: its first
// list). False when the front is not a list that has been read.
template <class Owner>
bool expand(Metadata& meta, Owner& owner, std::size_t at, const std::function<void(std::uint64_t)>& claim)
{
    const std::uint64_t address = owner.order[at];
    auto it = meta.blocks.find(address);
    // Not read yet, or a data block, as those are not kept in meta.blocks.
    if (it == meta.blocks.end())
        return false;
    const Block& b = it->second;
    std::vector<std::uint64_t> entries;
    if (b.is("DL")) {
        const std::size_t count =
            std::min<std::size_t>(static_cast<std::size_t>(b.u(4, 4)), b.links.size() - 1);
        for (std::size_t i = 0; i < count; ++i)
            if (b.links[1 + i] && b.links[1 + i] != address)
                entries.push_back(b.links[1 + i]);
        if (b.link(0) && b.link(0) != address)
            entries.push_back(b.link(0));
    } else if (b.is("HL")) {
        if (b.link(0) && b.link(0) != address)
            entries.push_back(b.link(0));
    } else {
        return false;
    }
    // A list naming a block already listed would loop.
    if (owner.order.size() + entries.size() > (1u << 24))
        entries.clear();
    // The entries take the list's place and the next list comes last, so lists unroll in turn:
    // {100} becomes {200, 300, 400} when the DL at 100 names the blocks 200 and 300 and the list
    // 400. The owner's `next` need not change.
    owner.order.erase(owner.order.begin() + static_cast<std::ptrdiff_t>(at));
    owner.order.insert(owner.order.begin() + static_cast<std::ptrdiff_t>(at), entries.begin(), entries.end());
    // Claimed now, so that data_begin() and deliver() know the owner when the block arrives.
    for (std::uint64_t e : entries)
        claim(e);
    return true;
}

// Whether the block at `address` may still come: ahead in the file, being read, or being inflated.
bool Stream::waiting_for(std::uint64_t address) const
{
    return address >= meta_.pos || (state_ == State::data && address == block_at_) ||
           inflating_.count(address);
}

void Stream::pump_signal(Signal& s)
{
    // s has to be an element of signals_, as its index is found from its address.
    const std::size_t index = static_cast<std::size_t>(&s - signals_.data());
    while (s.next < s.order.size()) {
        const std::uint64_t a = s.order[s.next];
        if (expand(meta_, s, s.next, [&](std::uint64_t e) { claim(e, true, index); }))
            continue;
        auto h = held_.find(a);
        if (h != held_.end()) {
            if (h->second.type[0] == 'S' && h->second.type[1] == 'D')
                s.data.append(h->second.data);
            held_bytes_ -= h->second.data.size();
            held_.erase(h);
            ++s.next;
            continue;
        }
        // Only a block that cannot come any more is passed over; for one that can, the signal
        // stops here to keep its data in order.
        if (!waiting_for(a)) {
            ++s.next; // named but not there
            continue;
        }
        return;
    }
}

bool Stream::pump_group(DataGroup& dg)
{
    // Records cannot be cut without the layouts; until they are known the blocks stay in held_.
    if (!make_ready(dg))
        return false;
    const std::size_t index = static_cast<std::size_t>(&dg - groups_.data());
    bool moved = false;
    while (dg.next < dg.order.size()) {
        const std::uint64_t a = dg.order[dg.next];
        if (expand(meta_, dg, dg.next, [&](std::uint64_t e) { claim(e, false, index); })) {
            moved = true;
            continue;
        }
        auto h = held_.find(a);
        if (h != held_.end()) {
            Held held = std::move(h->second);
            held_bytes_ -= held.data.size();
            held_.erase(h);
            ++dg.next;
            if (held.type[0] == 'D' && held.type[1] == 'T')
                records(dg, held.data);
            moved = true;
            continue;
        }
        if (!waiting_for(a)) {
            ++dg.next; // named but not there
            continue;
        }
        break;
    }
    return moved;
}

void Stream::finish()
{
    if (state_ == State::id || state_ == State::refused) {
        // Too short for an ID block, or not MDF: nothing read.
        refused_ = !buf_.empty() || state_ == State::refused;
        return;
    }
    if (state_ == State::peek) {
        // An empty last block followed by fewer bytes than a header: those are its data.
        std::string first = buf_.substr(header_size);
        buf_.clear();
        data_begin();
        data_bytes(first);
        data_end();
    } else if (state_ == State::data) {
        if (!to_end_)
            end_cut_ = true;
        data_end();
    } else if (state_ == State::block) {
        end_cut_ = true;
    } else if (state_ == State::header && !buf_.empty()) {
        for (char c : buf_)
            end_cut_ = end_cut_ || c != '\0'; // a block header cut short
    }
    if (junk_)
        events_.unreadable();
    buf_.clear();
    // waiting_for() takes State::data for a block still being read, so that state has to be left
    // before the last pump.
    state_ = State::header;
    // Workers are waited for before pos is set: with pos at its maximum make_ready() accepts
    // incomplete signal data, and records would be read while their payloads are still being
    // inflated.
    collect(true);
    // Nothing more comes: links not read are missing.
    meta_.pos = to_end;
    pump();
    for (DataGroup& dg : groups_) {
        if (!dg.carry.empty()) {
            end_cut_ = true;
            dg.carry.clear();
        }
        for (std::size_t i = 0; i < dg.waiting.size(); ++i)
            events_.unreadable();
        dg.waiting.clear();
    }
    // Runs last, as its events and texts may link to blocks found anywhere in the file.
    comments();
}

} // namespace tvr::mf4
