// A signal database read from a DBC file: nodes, messages with their signals, value tables, comments
// and the attributes this program uses. Plain records; dbc_reader.h reads them.
#pragma once

#include "decode/bits.h"
#include "decode/decimal.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tvr {

// Bit 31 of a message's identifier marks an extended (29-bit) identifier, as DBC files and
// tvr::definition_id both write it.
inline constexpr std::uint32_t dbc_extended_bit = 0x80000000u;

// Value texts of one signal or one named table, sorted by value.
struct ValueTable {
    std::vector<std::pair<std::int64_t, std::string>> entries;

    // The text for `value`, or nullptr.
    const std::string* find(std::int64_t value) const;
    // Sorts and keeps the last text given for a value, as a later line overrides an earlier one.
    void normalise();
};

// An attribute's value: a number (INT, HEX, FLOAT, or an ENUM's index) or a text (STRING, or an
// ENUM given by its text).
using AttributeValue = std::variant<double, std::string>;

struct Attribute {
    std::string name;
    AttributeValue value;
};

struct AttributeDefinition {
    enum class Object : std::uint8_t { Network, Node, Message, Signal, EnvironmentVariable };
    enum class Type : std::uint8_t { Int, Hex, Float, String, Enum };
    Object object = Object::Network;
    std::string name;
    Type type = Type::Int;
    double minimum = 0;
    double maximum = 0;
    std::vector<std::string> enum_values;
    std::optional<AttributeValue> default_value; // BA_DEF_DEF_
};

// Raw values of a multiplexor for which a multiplexed signal is present, both ends included.
struct MuxRange {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
};

struct DbcSignal {
    std::string name;
    SignalLayout layout; // start bit, length, byte order, type, factor and offset
    // Factor and offset as the file writes them, so that values print as exact decimals.
    std::optional<Decimal> factor_decimal;
    std::optional<Decimal> offset_decimal;
    double minimum = 0;
    double maximum = 0;
    std::string unit;
    std::vector<std::string> receivers;
    // Multiplexing: a multiplexor (`M`, or `mNM` in extended multiplexing) selects which multiplexed
    // signals a frame holds. `mux_switch` is the index of the signal this one depends on.
    bool multiplexor = false;
    std::optional<std::size_t> mux_switch;
    std::vector<MuxRange> mux_ranges;
    ValueTable values;
    std::string comment;
    std::optional<double> start_value; // GenSigStartValue, a raw value
    std::vector<Attribute> attributes;
};

struct DbcMessage {
    std::uint32_t id = 0; // bit 31 set for an extended identifier
    std::string name;
    std::uint32_t length = 0; // bytes
    std::string transmitter;
    std::vector<std::string> transmitters; // BO_TX_BU_: further senders
    std::vector<DbcSignal> signal_list;
    std::string comment;
    std::optional<double> cycle_time_ms; // GenMsgCycleTime
    bool fd = false;                     // VFrameFormat names a CAN FD format
    bool j1939 = false;                  // a J1939 parameter group: frames match it by PGN
    std::vector<Attribute> attributes;

    bool extended() const { return (id & dbc_extended_bit) != 0; }
    std::uint32_t can_id() const { return id & 0x1FFFFFFFu; }
    const DbcSignal* signal(std::string_view name) const;
};

struct DbcNode {
    std::string name;
    std::string comment;
    std::vector<Attribute> attributes;
};

struct Database {
    std::string file; // the name errors and the window show
    std::string version;
    std::vector<DbcNode> nodes;
    std::vector<DbcMessage> messages; // sorted by id
    std::vector<std::pair<std::string, ValueTable>> value_tables;
    std::string comment;
    std::vector<AttributeDefinition> attribute_definitions;
    std::vector<Attribute> attributes; // of the network
    // Lines that name what the file does not define (a comment for a missing message, ...): kept
    // as text for the user, the rest of the file loads.
    std::vector<std::string> warnings;

    const DbcMessage* message(std::uint32_t id) const;
    const DbcMessage* message(std::string_view name) const;
    DbcMessage* message(std::uint32_t id);
};

} // namespace tvr
