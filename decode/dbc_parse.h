// What the DBC reader collects before it can resolve references: sections come in any order, so
// comments, value texts and attributes are applied once every message is known.
#pragma once

#include "decode/dbc.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tvr::dbc_detail {

struct Place {
    std::uint32_t line = 0;
    std::uint32_t column = 0;
};

enum class Object : std::uint8_t { Network, Node, Message, Signal, EnvironmentVariable };

// Where each signal was written and how its multiplexer indicator read.
struct SignalSite {
    Place place;
    std::optional<std::uint64_t> mux_value; // mN or mNM
};

struct CommentLine {
    Place place;
    Object object = Object::Network;
    std::uint32_t message = 0;
    std::string name; // node, signal or environment variable
    std::string text;
};

struct ValueLine {
    Place place;
    std::uint32_t message = 0;
    std::string signal;
    ValueTable table;
};

struct ValueTypeLine {
    Place place;
    std::uint32_t message = 0;
    std::string signal;
    std::uint64_t type = 0;
};

struct MuxLine {
    Place place;
    std::uint32_t message = 0;
    std::string signal;
    std::string multiplexor;
    std::vector<MuxRange> ranges;
};

struct SendersLine {
    Place place;
    std::uint32_t message = 0;
    std::vector<std::string> nodes;
};

struct AttributeLine {
    Place place;
    std::string name;
    Object object = Object::Network;
    std::uint32_t message = 0;
    std::string target; // node, signal or environment variable
    AttributeValue value;
};

struct DefaultLine {
    Place place;
    std::string name;
    AttributeValue value;
};

struct Parse {
    std::string file;
    Database db;
    std::vector<Place> message_places;          // parallel to db.messages while reading
    std::vector<std::vector<SignalSite>> sites; // per message, parallel to its signals
    std::vector<CommentLine> comments;
    std::vector<ValueLine> values;
    std::vector<ValueTypeLine> value_types;
    std::vector<MuxLine> muxes;
    std::vector<SendersLine> senders;
    std::vector<AttributeLine> attributes;
    std::vector<DefaultLine> defaults;

    // What the file gets wrong that is read anyway, in the order found; put in file order into
    // db.warnings at the end.
    std::vector<std::pair<Place, std::string>> notes;

    [[noreturn]] void fail(Place at, const std::string& what) const;
    void warn(Place at, std::string what) { notes.emplace_back(at, std::move(what)); }
};

// Applies everything collected to the messages and checks what needs all of them. Throws DbcError.
void resolve(Parse& parse);

} // namespace tvr::dbc_detail
