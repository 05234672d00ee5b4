#include "trigger/condition.h"

#include "trigger/signal_terms.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tvr {

namespace {

bool bus_matches(const BusChoice& on, const Frame& frame)
{
    return on.bus < 0 || (frame.bus == on.bus && frame.is_lin() == on.lin);
}

struct FrameAtom {
    std::vector<Pattern> ids;
    BusChoice on;
    std::uint8_t length = 0; // data bytes compared
    std::uint8_t data[64] = {};
    std::uint8_t mask[64] = {};
    std::uint64_t bit = 0;

    bool matches(const Frame& frame) const
    {
        if (!bus_matches(on, frame))
            return false;
        bool any = false;
        for (const Pattern& p : ids)
            if (p.matches(frame.id)) {
                any = true;
                break;
            }
        if (!any || frame.length < length)
            return false;
        for (std::uint8_t i = 0; i < length; ++i)
            if ((frame.data[i] & mask[i]) != data[i])
                return false;
        return true;
    }
};

struct MarkAtom {
    unsigned number = 0;
    std::uint64_t bit = 0;
};

struct ClockAtom {
    bool time_of_day = false; // else: a duration since the condition was armed
    Compare op = Compare::GreaterEqual;
    std::uint32_t seconds_of_day = 0;
    double after_seconds = 0;
    std::uint64_t after_ticks = 0;
    std::uint64_t bit = 0;
};

struct ErrorAtom {
    BusChoice on;
    std::uint64_t bit = 0;
};

// The expression in postfix: a term's bit, or an operator on the stack of values.
struct Step {
    enum Kind : std::uint8_t { Value, And, Or, Not } kind = Value;
    std::uint64_t bit = 0;
};

class Compiled final : public TriggerCondition {
public:
    std::unique_ptr<TriggerCondition> clone() const override
    {
        auto copy = std::make_unique<Compiled>(*this);
        copy->reset();
        return copy;
    }

    void set_clock(std::uint32_t tick_hz, std::int64_t start_unix_ns, std::int32_t utc_offset_s) override
    {
        hz = tick_hz == 0 ? 1 : tick_hz;
        // Seconds of the local day at tick 0, so that a frame's time of day is one addition away.
        const double start_s = static_cast<double>(start_unix_ns) / 1e9 + utc_offset_s;
        day_at_zero = std::fmod(start_s, 86400.0);
        if (day_at_zero < 0)
            day_at_zero += 86400.0;
        for (ClockAtom& a : clocks)
            a.after_ticks = static_cast<std::uint64_t>(std::llround(a.after_seconds * hz));
        forget_clocks();
    }

    // Marks in `interesting` the low 11 bits of every identifier a term may concern, in `signal_ids`
    // those of the signals' messages.
    void index_identifiers()
    {
        interesting.fill(0);
        signal_ids.fill(0);
        auto set = [](auto& table, std::uint32_t low) { table[low / 64] |= std::uint64_t{1} << (low % 64); };
        for (const std::uint32_t definition : signals.definitions()) {
            set(signal_ids, definition & 0x7FF);
            set(interesting, definition & 0x7FF);
        }
        // An error term looks at every LIN frame: their identifiers are 0..63.
        if (!errors.empty())
            interesting[0] = ~std::uint64_t{0};
        for (const FrameAtom& a : frames)
            for (const Pattern& p : a.ids) {
                if (p.range && p.high - p.value >= 0x7FF) {
                    interesting.fill(~std::uint64_t{0});
                    return;
                }
                if (p.range) {
                    for (std::uint32_t id = p.value; id <= p.high; ++id)
                        set(interesting, id & 0x7FF);
                    continue;
                }
                for (std::uint32_t low = 0; low < 0x800; ++low)
                    if ((low & p.mask & 0x7FF) == (p.value & 0x7FF))
                        set(interesting, low);
            }
    }

    void arm(std::uint64_t time) override
    {
        armed = time;
        evaluated = false;
        forget_clocks();
    }

    bool frame(const Frame& frame) override { return one(frame); }

    std::size_t until(std::span<const Frame> frames, bool answer) override
    {
        const std::size_t n = frames.size();
        for (std::size_t i = 0; i < n; ++i) {
            if (quiet(frames[i]) && evaluated && last_bits == state) {
                // A frame that concerns no term, while no momentary term holds and the clock terms
                // stay as they are, leaves the answer as it is: so do the quiet frames after it.
                if (last_result == answer)
                    return i;
                while (i + 1 < n && quiet(frames[i + 1]))
                    ++i;
                continue;
            }
            if (one(frames[i]) == answer)
                return i;
        }
        return n;
    }

    bool take(std::span<const Frame> frames) override
    {
        if (frames.empty())
            return last_result;
        // Only the answer after the last frame is asked for: before it, what lasts is all that
        // matters, and of the terms only signals keep values from one frame to the next (the clock
        // terms follow from the last frame's time alone).
        if (!signals.empty())
            for (std::size_t i = 0; i + 1 < frames.size(); ++i)
                if (listed(signal_ids, frames[i]))
                    signals.take(frames[i], state);
        return one(frames.back());
    }

    bool mark(unsigned number, std::uint64_t time) override
    {
        std::uint64_t momentary = 0;
        for (const MarkAtom& a : marks)
            if (a.number == 0 || a.number == number)
                momentary |= a.bit;
        return result(momentary, time);
    }

    bool loss(std::uint64_t time) override { return result(loss_bits, time); }
    bool at(std::uint64_t time) override { return result(0, time); }

    // The clock terms are worked out again at the next input (never, when there are none).
    void forget_clocks()
    {
        clock_from = 0;
        clock_until = clocks.empty() ? ~std::uint64_t{0} : 0;
    }

    std::vector<FrameAtom> frames;
    SignalTerms signals;
    std::vector<ErrorAtom> errors;
    std::vector<MarkAtom> marks;
    std::vector<ClockAtom> clocks;
    std::uint64_t loss_bits = 0;
    std::vector<Step> program;
    std::shared_ptr<const Decoder> decoder;

private:
    using IdTable = std::array<std::uint64_t, 32>;

    // Most of a bus's identifiers concern no term: one bit of a table by the low 11 bits says so.
    static bool listed(const IdTable& table, const Frame& frame)
    {
        const std::uint32_t low = frame.id & 0x7FF;
        return ((table[low / 64] >> (low % 64)) & 1u) != 0;
    }

    // The frame concerns no term and comes while the clock terms are as they were.
    bool quiet(const Frame& frame) const
    {
        return !listed(interesting, frame) && frame.time >= clock_from && frame.time < clock_until;
    }

    bool one(const Frame& frame)
    {
        if (!listed(interesting, frame))
            return result(0, frame.time);
        std::uint64_t momentary = 0;
        for (const FrameAtom& a : frames)
            if (a.matches(frame))
                momentary |= a.bit;
        if (!signals.empty() && listed(signal_ids, frame))
            momentary |= signals.take(frame, state);
        for (const ErrorAtom& a : errors)
            if (frame.is_lin() && (frame.errors & 0x3F) != 0 && bus_matches(a.on, frame))
                momentary |= a.bit;
        return result(momentary, frame.time);
    }

    void reset()
    {
        state = 0;
        evaluated = false;
        forget_clocks();
        armed = 0;
        signals.reset();
    }

    bool result(std::uint64_t momentary, std::uint64_t time)
    {
        // Clock terms change at whole seconds of the day or at their duration: until the next such
        // tick they are as they were.
        if (time < clock_from || time >= clock_until)
            take_clocks(time);
        const std::uint64_t bits = state | momentary;
        if (!evaluated || bits != last_bits) {
            last_bits = bits;
            last_result = run(bits);
            evaluated = true;
        }
        return last_result;
    }

    void take_clocks(std::uint64_t time)
    {
        clock_from = time;
        clock_until = ~std::uint64_t{0};
        for (const ClockAtom& a : clocks) {
            bool holds = false;
            if (a.time_of_day) {
                const double of_day = std::fmod(day_at_zero + static_cast<double>(time) / hz, 86400.0);
                holds = compare(std::floor(of_day), a.op, a.seconds_of_day);
                const double to_next = (std::floor(of_day) + 1 - of_day) * hz;
                clock_until = std::min(
                    clock_until, time + std::max<std::uint64_t>(1, static_cast<std::uint64_t>(to_next)));
            } else {
                holds = time >= armed && time - armed >= a.after_ticks;
                if (!holds && time >= armed)
                    clock_until = std::min(clock_until, armed + a.after_ticks);
                if (time < armed)
                    clock_until = std::min(clock_until, armed);
            }
            state = holds ? state | a.bit : state & ~a.bit;
        }
    }

    bool run(std::uint64_t bits) const
    {
        bool stack[expression_term_limit + 1];
        std::size_t depth = 0;
        for (const Step& s : program) {
            switch (s.kind) {
            case Step::Value:
                stack[depth++] = (bits & s.bit) != 0;
                break;
            case Step::And:
                --depth;
                stack[depth - 1] = stack[depth - 1] && stack[depth];
                break;
            case Step::Or:
                --depth;
                stack[depth - 1] = stack[depth - 1] || stack[depth];
                break;
            case Step::Not:
                stack[depth - 1] = !stack[depth - 1];
                break;
            }
        }
        return depth == 1 && stack[0];
    }

    std::uint64_t state = 0; // terms that hold until changed: signal compares, clocks
    std::uint64_t last_bits = 0;
    bool last_result = false;
    bool evaluated = false;
    std::uint64_t armed = 0;
    std::uint32_t hz = 1;
    double day_at_zero = 0;
    std::uint64_t clock_from = 0;  // the clock terms are known from this tick ...
    std::uint64_t clock_until = 0; // ... up to before this one
    IdTable interesting{};
    IdTable signal_ids{};
};

std::string signal_name(const SignalTerm& term)
{
    return term.message.empty() ? term.signal : term.message + "." + term.signal;
}

// The messages (with the signal's index) that hold the named signal.
std::vector<std::pair<const DecodedMessage*, std::size_t>> find_signal(const Decoder& decoder,
                                                                       const SignalTerm& term)
{
    std::vector<std::pair<const DecodedMessage*, std::size_t>> found;
    for (const DecodedMessage& m : decoder.messages()) {
        if (!term.message.empty() && m.message->name != term.message)
            continue;
        for (std::size_t i = 0; i < m.message->signal_list.size(); ++i)
            if (m.message->signal_list[i].name == term.signal)
                found.emplace_back(&m, i);
    }
    return found;
}

SignalAtom resolve(const Decoder& decoder, const SignalTerm& term)
{
    if (decoder.empty())
        throw ExpressionError("no signal database is loaded for " + signal_name(term) +
                                  "; load one (tracelet-record --dbc FILE)",
                              term.name_at);
    const auto found = find_signal(decoder, term);
    if (found.empty())
        throw ExpressionError(signal_name(term) + " is not a signal of the loaded databases", term.name_at);
    // The same message in two databases (one per bus) is one message; two messages are not.
    for (const auto& f : found)
        if (f.first->message->name != found.front().first->message->name ||
            f.first->message->id != found.front().first->message->id)
            throw ExpressionError(term.signal + " is in messages " + found.front().first->message->name +
                                      " and " + f.first->message->name + "; write " +
                                      found.front().first->message->name + "." + term.signal + " or " +
                                      f.first->message->name + "." + term.signal,
                                  term.name_at);
    SignalAtom a;
    a.message = found.front().first;
    a.signal = found.front().second;
    a.definition = a.message->message->id;
    // Which CAN buses carry this very message: the decoder may give a bus a database of its own.
    for (std::uint8_t bus = 0; bus < 8; ++bus)
        if (decoder.find(bus, a.definition) == a.message)
            a.buses = static_cast<std::uint8_t>(a.buses | (1u << bus));
    a.changed = term.changed;
    a.op = term.op;
    a.value = term.number;
    if (term.by_label) {
        const DbcSignal& s = a.message->message->signal_list[a.signal];
        bool known = false;
        for (const auto& [raw, text] : s.values.entries)
            if (text == term.label) {
                a.value = static_cast<double>(raw);
                known = true;
                break;
            }
        if (!known) {
            std::string texts;
            for (std::size_t i = 0; i < s.values.entries.size() && i < 6; ++i)
                texts += (i ? ", " : "") + s.values.entries[i].second;
            throw ExpressionError("\"" + term.label + "\" is not a value text of " + signal_name(term) +
                                      (texts.empty() ? std::string(", which has none") : " (" + texts + ")"),
                                  term.value_at);
        }
        a.by_raw = true;
    }
    return a;
}

} // namespace

std::unique_ptr<TriggerCondition> compile_condition(const Expression& expression,
                                                    std::shared_ptr<const Decoder> decoder)
{
    if (!decoder)
        decoder = std::make_shared<const Decoder>();
    auto out = std::make_unique<Compiled>();
    out->decoder = decoder;
    std::uint64_t next_bit = 1;
    // Postfix by walking the tree; the parser built it bottom up, so a child's index is below its parent's.
    std::vector<std::pair<std::uint32_t, bool>> todo{{expression.root, false}};
    while (!todo.empty()) {
        const auto [index, children_done] = todo.back();
        todo.pop_back();
        const ExpressionNode& node = expression.nodes.at(index);
        if (node.kind != ExpressionNode::Leaf && !children_done) {
            todo.push_back({index, true});
            if (node.kind != ExpressionNode::Not)
                todo.push_back({node.right, false});
            todo.push_back({node.left, false});
            continue;
        }
        if (node.kind == ExpressionNode::And) {
            out->program.push_back({Step::And, 0});
            continue;
        }
        if (node.kind == ExpressionNode::Or) {
            out->program.push_back({Step::Or, 0});
            continue;
        }
        if (node.kind == ExpressionNode::Not) {
            out->program.push_back({Step::Not, 0});
            continue;
        }
        const std::uint64_t bit = next_bit;
        next_bit <<= 1;
        out->program.push_back({Step::Value, bit});
        std::visit(
            [&](const auto& term) {
                using T = std::decay_t<decltype(term)>;
                if constexpr (std::is_same_v<T, FrameTerm>) {
                    FrameAtom a;
                    a.ids = term.ids;
                    a.on = term.on;
                    a.length = static_cast<std::uint8_t>(term.data.size());
                    for (std::size_t i = 0; i < term.data.size(); ++i) {
                        a.data[i] = term.data[i];
                        a.mask[i] = term.data_mask[i];
                    }
                    a.bit = bit;
                    out->frames.push_back(std::move(a));
                } else if constexpr (std::is_same_v<T, SignalTerm>) {
                    SignalAtom a = resolve(*decoder, term);
                    a.bit = bit;
                    out->signals.add(a);
                } else if constexpr (std::is_same_v<T, ErrorTerm>) {
                    out->errors.push_back({term.on, bit});
                } else if constexpr (std::is_same_v<T, LossTerm>) {
                    out->loss_bits |= bit;
                } else if constexpr (std::is_same_v<T, MarkTerm>) {
                    out->marks.push_back({term.number, bit});
                } else if constexpr (std::is_same_v<T, TimeOfDayTerm>) {
                    ClockAtom a;
                    a.time_of_day = true;
                    a.op = term.op;
                    a.seconds_of_day = term.seconds;
                    a.bit = bit;
                    out->clocks.push_back(a);
                } else {
                    ClockAtom a;
                    a.after_seconds = term.seconds;
                    a.bit = bit;
                    out->clocks.push_back(a);
                }
            },
            node.term);
    }
    out->index_identifiers();
    out->set_clock(1, 0, 0);
    return out;
}

std::unique_ptr<TriggerCondition> condition_from_text(std::string_view text,
                                                      std::shared_ptr<const Decoder> decoder)
{
    return compile_condition(parse_expression(text), std::move(decoder));
}

} // namespace tvr
