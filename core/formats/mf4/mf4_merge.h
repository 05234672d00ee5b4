// Merging streams of timed records, each in its own time order, into one time order: a record goes on
// once every stream that may bring records has one held (none can bring an earlier one), or once more
// than the window is held. Equal times keep their arrival order.
#pragma once

#include "core/formats/error_frame.h"
#include "core/frame.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tvr::mf4 {

struct Timed {
    enum Kind : std::uint8_t { frame, error, mark } kind = frame;
    std::uint32_t number = 0; // a mark's number
    std::uint64_t ns = 0;
    std::uint64_t order = 0;
    Frame f;           // a frame
    ErrorFrameEvent e; // an error frame
};

class Merge {
public:
    explicit Merge(std::size_t window) : window_(window) {}

    // A stream that may bring records (before its first one).
    void expect(std::size_t stream);
    // Adds a record; `out(Timed&)` is called for each that goes on, in time order.
    template <class Out> void add(std::size_t stream, Timed& t, Out out)
    {
        expect(stream);
        if (expected_ == 1 && held_ == 0) {
            t.order = order_++;
            out(t); // one stream alone, nothing held: straight on
            return;
        }
        Ring& r = rings_[stream];
        if (r.count == 0) {
            ++nonempty_;
            single_ = nonempty_ == 1 ? stream : none;
        }
        t.order = order_++;
        r.push(t);
        ++held_;
        release(false, out);
    }
    // Hands on everything held (the end of a file).
    template <class Out> void drain(Out out) { release(true, out); }
    // Forgets every stream (a new file).
    void clear();
    // Stops handing on (the sink is full); what is held is dropped at the next clear().
    void stop() { stopped_ = true; }

private:
    static constexpr std::size_t none = static_cast<std::size_t>(-1);
    struct Ring {
        bool expected = false;
        std::vector<Timed> items; // capacity a power of two
        std::size_t head = 0, count = 0;
        void push(const Timed& t);
        Timed& front() { return items[head]; }
        void pop()
        {
            head = (head + 1) & (items.size() - 1);
            --count;
        }
    };

    std::size_t earliest();

    template <class Out> void release(bool all, Out out)
    {
        while (held_ > 0 && !stopped_) {
            if (!all && held_ <= window_ && nonempty_ < expected_)
                return;
            const std::size_t s = earliest();
            Ring& r = rings_[s];
            Timed& t = r.front();
            out(t);
            r.pop();
            --held_;
            if (r.count == 0) {
                --nonempty_;
                single_ = none;
            }
        }
    }

    std::size_t window_;
    std::vector<Ring> rings_;
    std::size_t expected_ = 0, nonempty_ = 0, held_ = 0;
    std::size_t single_ = none; // the one stream holding records, when it is one and known
    std::uint64_t order_ = 0;
    bool stopped_ = false;
};

} // namespace tvr::mf4
