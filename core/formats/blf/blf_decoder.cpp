#include "core/formats/blf/blf_decoder.h"

#include <algorithm>
#include <cstring>

namespace tvr {

namespace {

constexpr std::size_t max_file_header = 64 * 1024;

// Offset of the next "LOBJ" after `from`, or `size` when none starts before the end (the last three
// bytes are kept back by the caller, since a signature may begin there).
std::size_t find_signature(const std::uint8_t* p, std::size_t from, std::size_t size)
{
    for (std::size_t i = from; i + 4 <= size; ++i) {
        const void* hit = std::memchr(p + i, 'L', size - i);
        if (!hit)
            return size;
        i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - p);
        if (i + 4 <= size && std::memcmp(p + i, "LOBJ", 4) == 0)
            return i;
    }
    return size;
}

} // namespace

BlfDecoder::BlfDecoder(BlfObjectSink& sink, unsigned threads)
    : sink_(sink), inline_(threads == 0), threads_(threads)
{
}

std::unique_ptr<BlfDecoder> BlfDecoder::copy(BlfObjectSink& sink, std::uint64_t at) const
{
    if (!inline_ || pending_at_ != pending_.size() || skip_ != 0)
        return nullptr;
    auto out = std::make_unique<BlfDecoder>(sink, 0);
    out->header_ = header_;
    out->state_ = state_;
    out->inner_.assign(inner_.begin(), inner_.begin() + static_cast<std::ptrdiff_t>(carry_));
    out->carry_ = carry_;
    out->inner_skip_ = inner_skip_;
    out->top_garbage_ = top_garbage_;
    out->inner_garbage_ = inner_garbage_;
    out->not_blf_ = not_blf_;
    out->stopped_ = stopped_;
    out->end_cut_ = end_cut_;
    out->unreadable_ = unreadable_;
    out->fed_ = at;
    return out;
}

std::string BlfDecoder::state() const
{
    std::string out;
    out += static_cast<char>('0' + static_cast<int>(state_));
    out += top_garbage_ ? 'G' : '-';
    out += inner_garbage_ ? 'g' : '-';
    out += not_blf_ ? 'N' : '-';
    out += stopped_ ? 'S' : '-';
    out += inline_ ? 'I' : '-';
    out += std::to_string(pending_.size() - pending_at_) + ';' + std::to_string(skip_) + ';' +
           std::to_string(inner_skip_) + ';' + std::to_string(carry_) + ';';
    out.append(reinterpret_cast<const char*>(inner_.data()), carry_);
    return out;
}

bool BlfDecoder::feed(const std::uint8_t* data, std::size_t size)
{
    if (state_ == State::done || stopped_)
        return false;
    fed_ += size;
    if (skip_) {
        std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(skip_, size));
        skip_ -= take;
        unread_ += take;
        data += take;
        size -= take;
    }
    if (pending_at_ == pending_.size()) {
        pending_.clear();
        pending_at_ = 0;
        std::size_t used = consume(data, size);
        if (used < size && state_ != State::done && !stopped_)
            pending_.assign(data + used, data + size);
    } else {
        pending_.insert(pending_.end(), data, data + size);
        pending_at_ += consume(pending_.data() + pending_at_, pending_.size() - pending_at_);
        if (pending_at_ > pending_.size() / 2) {
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pending_at_));
            pending_at_ = 0;
        }
    }
    return state_ != State::done && !stopped_;
}

std::size_t BlfDecoder::consume(const std::uint8_t* p, std::size_t n)
{
    std::size_t pos = 0;
    while (pos < n && !stopped_ && state_ != State::done) {
        if (skip_)
            return n; // an oversized object swallows the rest of this block
        if (state_ == State::header) {
            if (n - pos < 8)
                return pos;
            std::uint32_t size = blf_get32(p + pos + 4);
            if (!blf_signature(p + pos, "LOGG") || size < blf_file_header_min || size > max_file_header) {
                not_blf_ = true;
                state_ = State::done;
                return n;
            }
            if (n - pos < size)
                return pos;
            parse_blf_file_header(p + pos, size, header_);
            pos += size;
            state_ = State::objects;
            continue;
        }
        if (p[pos] == 0) { // padding between objects
            ++pos;
            continue;
        }
        if (n - pos < blf_base_header_size)
            return pos;
        if (!object_starts(p, pos, n, top_garbage_, true))
            continue;
        std::uint32_t size = blf_get32(p + pos + 8);
        if (size > blf_max_container) {
            settle();
            if (stopped_)
                return n;
            ++unreadable_;
            std::size_t have = n - pos;
            skip_ = size - have;
            unread_ += have;
            return n;
        }
        if (n - pos < size)
            return pos;
        top_object(p + pos, size);
        pos += size;
    }
    return pos;
}

bool BlfDecoder::object_starts(const std::uint8_t* p, std::size_t& pos, std::size_t n, bool& in_damage,
                               bool top)
{
    const std::uint16_t header_size = blf_get16(p + pos + 4);
    const std::uint32_t size = blf_get32(p + pos + 8);
    if (blf_signature(p + pos, "LOBJ") && header_size >= blf_base_header_size && size >= header_size) {
        in_damage = false;
        return true;
    }
    if (top && !in_damage)
        settle();
    if (!in_damage && !stopped_)
        ++unreadable_; // one damaged stretch, however long, is one unreadable record
    in_damage = true;
    const std::size_t next = find_signature(p, pos + 1, n);
    pos = next < n ? next : std::max(pos + 1, n - 3);
    return false;
}

void BlfDecoder::top_object(const std::uint8_t* p, std::size_t size)
{
    if (blf_get32(p + 12) == blf_log_container) {
        container(p, size, false);
        return;
    }
    settle(); // an object outside any container comes after the containers before it
    if (!stopped_)
        deliver(p, size);
}

void BlfDecoder::settle()
{
    unpacked(true);
    drop_carry();
}

void BlfDecoder::drop_carry()
{
    if ((carry_ || inner_skip_) && !stopped_)
        ++unreadable_; // the object that continued into this container is lost
    carry_ = 0;
    inner_skip_ = 0;
}

void BlfDecoder::container(const std::uint8_t* p, std::size_t size, bool cut)
{
    if (size < blf_container_header_size) {
        settle();
        if (!cut && !stopped_)
            ++unreadable_;
        return;
    }
    std::uint16_t method = blf_get16(p + 16);
    std::size_t declared = blf_get32(p + 24);
    const std::uint8_t* data = p + blf_container_header_size;
    std::size_t data_size = size - blf_container_header_size;
    if (declared > blf_max_container || (method != blf_zlib && method != blf_uncompressed)) {
        settle();
        if (!stopped_)
            ++unreadable_;
        return;
    }
    // Room for what the data can give: deflate expands at most about 1032 times.
    std::size_t room = method == blf_zlib ? std::min<std::size_t>(declared, data_size * 1032 + 64)
                                          : std::min(declared, data_size);
    if (!unpacker_)
        unpacker_ = std::make_unique<BlfUnpacker>(threads_);
    unpacker_->submit(data, data_size, method == blf_zlib, room, cut);
    unpacked(false);
}

void BlfDecoder::unpacked(bool all)
{
    while (unpacker_ && unpacker_->next(result_, all)) {
        if (stopped_)
            continue; // the sink took what it wanted; the rest is not read
        if (!result_.whole && !result_.cut) {
            // Data that fails its check is left out whole: what it gives before the fault may be
            // garbage that looks like objects. An object it would have continued is lost with it.
            ++unreadable_;
            drop_carry();
            continue;
        }
        if (carry_ == 0) {
            inner_.swap(result_.bytes);
        } else if (!result_.bytes.empty()) {
            inner_.resize(carry_ + result_.bytes.size());
            std::memcpy(inner_.data() + carry_, result_.bytes.data(), result_.bytes.size());
        }
        parse_inner(inner_.size());
    }
}

void BlfDecoder::parse_inner(std::size_t n)
{
    const std::uint8_t* p = inner_.data();
    std::size_t pos = 0;
    if (inner_skip_) {
        std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(inner_skip_, n));
        inner_skip_ -= take;
        pos = take;
    }
    while (pos < n && !stopped_) {
        if (p[pos] == 0) {
            ++pos;
            continue;
        }
        if (n - pos < blf_base_header_size)
            break;
        if (!object_starts(p, pos, n, inner_garbage_, false))
            continue;
        std::uint32_t size = blf_get32(p + pos + 8);
        if (size > blf_max_object) {
            object_ = BlfObject{};
            object_.kind = BlfObjectKind::skipped;
            object_.skipped = "other objects";
            if (!sink_.object(object_, frame_))
                stopped_ = true;
            std::size_t have = std::min<std::size_t>(size, n - pos);
            inner_skip_ = size - have;
            pos += have;
            continue;
        }
        if (n - pos < size)
            break;
        deliver(p + pos, size);
        pos += size;
    }
    carry_ = pos < n ? n - pos : 0;
    if (carry_ && pos)
        std::memmove(inner_.data(), inner_.data() + pos, carry_);
}

void BlfDecoder::deliver(const std::uint8_t* p, std::size_t size)
{
    if (decode_blf_object(p, size, frame_, object_) == BlfObjectKind::damaged) {
        ++unreadable_;
        return;
    }
    if (!sink_.object(object_, frame_))
        stopped_ = true;
}

void BlfDecoder::finish()
{
    if (state_ == State::header) {
        not_blf_ = true;
        state_ = State::done;
        return;
    }
    if (state_ == State::done || stopped_)
        return;
    const std::uint8_t* p = pending_.data() + pending_at_;
    std::size_t n = pending_.size() - pending_at_;
    while (n && *p == 0) {
        ++p;
        --n;
    }
    if (n) {
        end_cut_ = true;
        if (n >= blf_base_header_size && blf_signature(p, "LOBJ") && blf_get32(p + 12) == blf_log_container)
            container(p, n, true);
    }
    unpacked(true);
    // Writers give the file size once the file is complete (and this program at every flush).
    if (skip_ || inner_skip_ || header_.file_size > fed_)
        end_cut_ = true;
    bool carried = false;
    for (std::size_t i = 0; i < carry_; ++i)
        carried = carried || inner_[i] != 0;
    if (carried)
        end_cut_ = true;
    pending_.clear();
    pending_at_ = 0;
    carry_ = 0;
    state_ = State::done;
}

} // namespace tvr
