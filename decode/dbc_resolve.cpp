// The second half of reading a DBC file: references between sections are resolved, layouts and
// multiplexing are checked, and the attributes this program uses are read.
#include "decode/dbc_parse.h"

#include "decode/dbc_reader.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <stdexcept>
#include <unordered_map>

namespace tvr::dbc_detail {

namespace {

std::string hex_id(std::uint32_t id)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string s;
    std::uint32_t v = id & 0x1FFFFFFFu;
    do {
        s.insert(s.begin(), digits[v & 0xF]);
        v >>= 4;
    } while (v);
    return "0x" + s + ((id & dbc_extended_bit) ? " (extended)" : "");
}

class Resolver {
public:
    explicit Resolver(Parse& p) : p_(p), msgs_(p.db.messages) {}

    void run()
    {
        index_messages();
        for (const ValueTypeLine& v : p_.value_types)
            value_type(v);
        check_layouts();
        multiplexing();
        for (CommentLine& c : p_.comments)
            comment(c);
        for (ValueLine& v : p_.values)
            values(v);
        for (SendersLine& s : p_.senders)
            if (DbcMessage* m = message(s.message, s.place, "list of senders"))
                m->transmitters = std::move(s.nodes);
        attributes();
        long_standard_identifiers();
        sort_messages();
    }

private:
    void warn(Place at, std::string text) { p_.warn(at, std::move(text)); }

    // A message defined again is left out: the first definition is the one other tools use.
    void drop_redefinitions()
    {
        std::unordered_map<std::uint32_t, std::size_t> first;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < msgs_.size(); ++i) {
            auto [it, fresh] = first.emplace(msgs_[i].id, i);
            if (!fresh) {
                warn(p_.message_places[i], "message " + hex_id(msgs_[i].id) + " (" + msgs_[i].name +
                                               ") is defined again; the definition at line " +
                                               std::to_string(p_.message_places[it->second].line) +
                                               " is kept");
                continue;
            }
            if (kept != i) {
                msgs_[kept] = std::move(msgs_[i]);
                p_.message_places[kept] = p_.message_places[i];
                p_.sites[kept] = std::move(p_.sites[i]);
            }
            it->second = kept++;
        }
        msgs_.resize(kept);
        p_.message_places.resize(kept);
        p_.sites.resize(kept);
    }

    void index_messages()
    {
        drop_redefinitions();
        for (std::size_t i = 0; i < msgs_.size(); ++i) {
            by_id_.emplace(msgs_[i].id, i);
            std::vector<std::size_t> order(msgs_[i].signal_list.size());
            std::iota(order.begin(), order.end(), std::size_t{0});
            const auto& sigs = msgs_[i].signal_list;
            std::sort(order.begin(), order.end(),
                      [&](auto a, auto b) { return sigs[a].name < sigs[b].name; });
            for (std::size_t k = 1; k < order.size(); ++k)
                if (sigs[order[k]].name == sigs[order[k - 1]].name)
                    p_.fail(p_.sites[i][std::max(order[k], order[k - 1])].place,
                            "signal " + sigs[order[k]].name + " is defined twice in message " +
                                msgs_[i].name);
        }
    }

    DbcMessage* message(std::uint32_t id, Place at, const char* what)
    {
        auto it = by_id_.find(id);
        if (it == by_id_.end()) {
            warn(at, std::string(what) + " for message " + hex_id(id) + ", which the file does not define");
            return nullptr;
        }
        return &msgs_[it->second];
    }

    std::optional<std::size_t> signal_index(const DbcMessage& m, std::string_view name)
    {
        for (std::size_t i = 0; i < m.signal_list.size(); ++i)
            if (m.signal_list[i].name == name)
                return i;
        return std::nullopt;
    }

    DbcSignal* signal(std::uint32_t id, const std::string& name, Place at, const char* what)
    {
        DbcMessage* m = message(id, at, what);
        if (!m)
            return nullptr;
        auto i = signal_index(*m, name);
        if (!i) {
            warn(at,
                 std::string(what) + " for signal " + name + ", which message " + m->name + " does not have");
            return nullptr;
        }
        return &m->signal_list[*i];
    }

    void value_type(const ValueTypeLine& v)
    {
        DbcSignal* s = signal(v.message, v.signal, v.place, "value type");
        if (!s || v.type == 0)
            return;
        s->layout.type = v.type == 1 ? ValueType::Float32 : ValueType::Float64;
    }

    void check_layouts()
    {
        for (std::size_t i = 0; i < msgs_.size(); ++i)
            for (std::size_t k = 0; k < msgs_[i].signal_list.size(); ++k) {
                const DbcSignal& s = msgs_[i].signal_list[k];
                try {
                    BitField check(s.layout);
                    // The holder of loose signals (0xC0000000, length 0) is no frame.
                    const bool frame =
                        !msgs_[i].extended() || msgs_[i].can_id() == (msgs_[i].id & 0x7FFFFFFFu);
                    if (frame && check.bytes_needed() > msgs_[i].length)
                        warn(p_.sites[i][k].place, "signal " + s.name + " needs " +
                                                       std::to_string(check.bytes_needed()) +
                                                       " bytes, but message " + msgs_[i].name + " is " +
                                                       std::to_string(msgs_[i].length) +
                                                       " bytes long; frames of that length do not hold it");
                } catch (const std::runtime_error& e) {
                    p_.fail(p_.sites[i][k].place, "signal " + s.name + ": " + e.what());
                }
            }
    }

    void multiplexing()
    {
        // Plain mN signals depend on the message's M signal.
        for (std::size_t i = 0; i < msgs_.size(); ++i) {
            DbcMessage& m = msgs_[i];
            std::optional<std::size_t> top;
            for (std::size_t k = 0; k < m.signal_list.size(); ++k)
                if (m.signal_list[k].multiplexor && !p_.sites[i][k].mux_value && !top)
                    top = k;
            for (std::size_t k = 0; k < m.signal_list.size(); ++k)
                if (auto v = p_.sites[i][k].mux_value; v && top) {
                    m.signal_list[k].mux_switch = *top;
                    m.signal_list[k].mux_ranges = {{*v, *v}};
                }
        }
        // Extended multiplexing names the multiplexor and the values for each signal.
        for (const MuxLine& line : p_.muxes) {
            DbcMessage* m = message(line.message, line.place, "multiplexer values");
            if (!m)
                continue;
            auto s = signal_index(*m, line.signal);
            auto sw = signal_index(*m, line.multiplexor);
            if (!s || !sw) {
                warn(line.place, "multiplexer values name signal " + (s ? line.multiplexor : line.signal) +
                                     ", which message " + m->name + " does not have");
                continue;
            }
            m->signal_list[*sw].multiplexor = true;
            m->signal_list[*s].mux_switch = *sw;
            m->signal_list[*s].mux_ranges = line.ranges;
        }
        for (std::size_t i = 0; i < msgs_.size(); ++i) {
            const DbcMessage& m = msgs_[i];
            for (std::size_t k = 0; k < m.signal_list.size(); ++k) {
                if (p_.sites[i][k].mux_value && !m.signal_list[k].mux_switch)
                    p_.fail(p_.sites[i][k].place, "expected a multiplexor signal (M) in message " + m.name +
                                                      " for the multiplexed signal " + m.signal_list[k].name);
                // Following the multiplexors upwards must end within the message's signals.
                std::optional<std::size_t> at = m.signal_list[k].mux_switch;
                for (std::size_t steps = 0; at; ++steps) {
                    if (steps >= m.signal_list.size() || *at == k)
                        p_.fail(p_.sites[i][k].place,
                                "signal " + m.signal_list[k].name +
                                    " is multiplexed by itself through its multiplexors");
                    at = m.signal_list[*at].mux_switch;
                }
            }
        }
    }

    void comment(CommentLine& c)
    {
        switch (c.object) {
        case Object::Node: {
            auto it = std::find_if(p_.db.nodes.begin(), p_.db.nodes.end(),
                                   [&](const DbcNode& n) { return n.name == c.name; });
            if (it == p_.db.nodes.end())
                warn(c.place, "comment for node " + c.name + ", which the file does not define");
            else
                it->comment = std::move(c.text);
            break;
        }
        case Object::Message:
            if (DbcMessage* m = message(c.message, c.place, "comment"))
                m->comment = std::move(c.text);
            break;
        case Object::Signal:
            if (DbcSignal* s = signal(c.message, c.name, c.place, "comment"))
                s->comment = std::move(c.text);
            break;
        default:
            break;
        }
    }

    void values(ValueLine& v)
    {
        if (DbcSignal* s = signal(v.message, v.signal, v.place, "value texts")) {
            s->values = std::move(v.table);
            s->values.normalise();
        }
    }

    void attributes()
    {
        using Def = AttributeDefinition;
        std::map<std::pair<Object, std::string>, Def*> defs;
        std::map<std::string, Def*> by_name;
        for (Def& d : p_.db.attribute_definitions) {
            defs.emplace(std::pair{static_cast<Object>(d.object), d.name}, &d);
            by_name.emplace(d.name, &d);
        }
        auto as_text = [](const Def* d, AttributeValue v) -> AttributeValue {
            // An enumeration's value may be written as its index.
            if (d && d->type == Def::Type::Enum)
                if (const double* n = std::get_if<double>(&v);
                    n && *n >= 0 && *n < static_cast<double>(d->enum_values.size()) && std::floor(*n) == *n)
                    return d->enum_values[static_cast<std::size_t>(*n)];
            return v;
        };
        for (DefaultLine& line : p_.defaults) {
            auto it = by_name.find(line.name);
            if (it == by_name.end()) {
                warn(line.place, "default for attribute " + line.name + ", which the file does not define");
                continue;
            }
            for (Def& d : p_.db.attribute_definitions)
                if (d.name == line.name)
                    d.default_value = as_text(&d, line.value);
        }
        for (AttributeLine& a : p_.attributes) {
            auto it = defs.find({a.object, a.name});
            const Def* d = it == defs.end() ? nullptr : it->second;
            Attribute attr{a.name, as_text(d, std::move(a.value))};
            switch (a.object) {
            case Object::Network:
                p_.db.attributes.push_back(std::move(attr));
                break;
            case Object::Node: {
                auto n = std::find_if(p_.db.nodes.begin(), p_.db.nodes.end(),
                                      [&](const DbcNode& x) { return x.name == a.target; });
                if (n == p_.db.nodes.end())
                    warn(a.place, "attribute for node " + a.target + ", which the file does not define");
                else
                    n->attributes.push_back(std::move(attr));
                break;
            }
            case Object::Message:
                if (DbcMessage* m = message(a.message, a.place, "attribute"))
                    m->attributes.push_back(std::move(attr));
                break;
            case Object::Signal:
                if (DbcSignal* s = signal(a.message, a.target, a.place, "attribute"))
                    s->attributes.push_back(std::move(attr));
                break;
            default:
                break;
            }
        }
        auto find = [](const std::vector<Attribute>& list, std::string_view name) -> const AttributeValue* {
            for (auto it = list.rbegin(); it != list.rend(); ++it)
                if (it->name == name)
                    return &it->value;
            return nullptr;
        };
        auto fallback = [&](Object o, std::string_view name) -> const AttributeValue* {
            auto it = defs.find({o, std::string(name)});
            return it != defs.end() && it->second->default_value ? &*it->second->default_value : nullptr;
        };
        for (DbcMessage& m : msgs_) {
            const AttributeValue* cycle = find(m.attributes, "GenMsgCycleTime");
            if (!cycle)
                cycle = fallback(Object::Message, "GenMsgCycleTime");
            if (const double* ms = cycle ? std::get_if<double>(cycle) : nullptr; ms && *ms > 0)
                m.cycle_time_ms = *ms;
            const AttributeValue* own_format = find(m.attributes, "VFrameFormat");
            const AttributeValue* format =
                own_format ? own_format : fallback(Object::Message, "VFrameFormat");
            if (const std::string* f = format ? std::get_if<std::string>(format) : nullptr) {
                m.fd = f->find("CAN_FD") != std::string::npos;
                // A message's own extended format names a 29-bit identifier even where bit 31 was left
                // out; the default does not, or every message without its own format would move.
                const bool extended =
                    own_format == format && (f->starts_with("Extended") || f->starts_with("J1939"));
                const std::uint32_t moved = m.id | dbc_extended_bit;
                if (extended && !m.extended() && m.id <= 0x1FFFFFFFu) {
                    if (by_id_.count(moved) == 0) {
                        by_id_.erase(m.id);
                        by_id_.emplace(moved, static_cast<std::size_t>(&m - msgs_.data()));
                        m.id = moved;
                    } else {
                        warn(p_.message_places[static_cast<std::size_t>(&m - msgs_.data())],
                             "message " + m.name +
                                 " has an extended frame format, but its extended identifier " +
                                 hex_id(moved) + " is another message's; it stays a standard one");
                    }
                }
            }
            for (DbcSignal& s : m.signal_list) {
                const AttributeValue* start = find(s.attributes, "GenSigStartValue");
                if (!start)
                    start = fallback(Object::Signal, "GenSigStartValue");
                if (const double* v = start ? std::get_if<double>(start) : nullptr)
                    s.start_value = *v;
            }
        }
    }

    // A standard identifier has 11 bits: a larger one can only be meant as an extended identifier
    // whose bit 31 the file left out.
    void long_standard_identifiers()
    {
        for (std::size_t i = 0; i < msgs_.size(); ++i) {
            DbcMessage& m = msgs_[i];
            if (m.extended() || m.id <= 0x7FFu || m.id > 0x1FFFFFFFu)
                continue;
            const std::uint32_t moved = m.id | dbc_extended_bit;
            if (by_id_.count(moved) != 0) {
                warn(p_.message_places[i], "message " + m.name + " has the standard identifier " +
                                               hex_id(m.id) +
                                               ", above 0x7FF, and its extended identifier is another "
                                               "message's; it can match no frame");
                continue;
            }
            warn(p_.message_places[i], "message " + m.name + " has the standard identifier " + hex_id(m.id) +
                                           ", above 0x7FF; it is read as the extended identifier " +
                                           hex_id(moved));
            by_id_.erase(m.id);
            by_id_.emplace(moved, i);
            m.id = moved;
        }
    }

    void sort_messages()
    {
        std::stable_sort(msgs_.begin(), msgs_.end(),
                         [](const DbcMessage& a, const DbcMessage& b) { return a.id < b.id; });
    }

    Parse& p_;
    std::vector<DbcMessage>& msgs_;
    std::unordered_map<std::uint32_t, std::size_t> by_id_;
};

} // namespace

void resolve(Parse& parse)
{
    Resolver(parse).run();
}

} // namespace tvr::dbc_detail
