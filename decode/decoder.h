// Decoding frames with the loaded signal databases: which message a frame is, and the raw and
// physical value of every signal it holds.
#pragma once

#include "core/frame.h"
#include "decode/bits.h"
#include "decode/dbc.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tvr {

struct DecodedSignal {
    const DbcSignal* signal = nullptr;
    std::uint64_t bits = 0; // the raw bits; sign-extended for signed signals
    double raw = 0;         // the raw value as a number (the IEEE value for float signals)
    double value = 0;       // raw * factor + offset
    bool in_frame = true;   // false: the frame is too short for the signal, and the values mean nothing

    // The value-table text for the raw value, or nullptr.
    const std::string* label() const;
};

// One database as the decoder holds it: a message's signals in an order where every multiplexor
// comes before the signals it selects, with their bit fields prepared.
struct DecodedMessage {
    struct Entry {
        BitField field;
        const DbcSignal* signal = nullptr;
        std::int32_t switch_entry = -1; // entry of the multiplexor, -1 for none
    };
    const DbcMessage* message = nullptr;
    const Database* database = nullptr;
    std::vector<Entry> entries;
    std::vector<std::uint32_t> entry_of; // per signal of the message, its entry
    bool multiplexed = false;
};

class Decoder {
public:
    // A database for every bus (no `bus`) or for one bus (0-based, as frames number them). A
    // database for one bus is chosen over one for every bus; of two for the same buses, the one
    // added first.
    void add(std::shared_ptr<const Database> database, std::optional<std::uint8_t> bus = std::nullopt);
    void clear();
    bool empty() const { return databases_.empty(); }

    // The message a frame is, or nullptr (LIN frames and unknown identifiers).
    const DecodedMessage* find(const Frame& frame) const;
    const DecodedMessage* find(std::uint8_t bus, std::uint32_t definition_id) const;

    // Appends the frame's present signals to `out` (of a multiplexed message only those its
    // multiplexors select; a signal the frame is too short for with in_frame false). Returns the
    // message, or nullptr when the frame is not in any database.
    const DecodedMessage* decode(const Frame& frame, std::vector<DecodedSignal>& out) const;

    // One signal of a message (its index in DbcMessage::signal_list): nullopt when the frame's
    // multiplexors do not select it or the frame is too short for it or a multiplexor.
    static std::optional<DecodedSignal> decode_signal(const DecodedMessage& message, std::size_t signal,
                                                      const Frame& frame);

    // Every message of every database, in the order added. Adding or clearing databases makes new
    // records: pointers from earlier calls are then stale.
    const std::vector<DecodedMessage>& messages() const { return messages_; }

private:
    struct Loaded {
        std::shared_ptr<const Database> database;
        std::optional<std::uint8_t> bus;
    };
    void rebuild();
    // J1939 parameter groups: frames of their PGN match whatever their priority, source and
    // destination, when no message has the frame's exact identifier.
    void index_pgn(const DecodedMessage& message, std::optional<std::uint8_t> bus, std::uint32_t at);
    const DecodedMessage* find_pgn(std::uint8_t bus, std::uint32_t definition_id) const;

    std::vector<Loaded> databases_;
    std::vector<DecodedMessage> messages_;
    // Key: bus in bits 32..39 with bit 40 set, or no bus, and the definition id below.
    std::unordered_map<std::uint64_t, std::uint32_t> index_;
    std::unordered_map<std::uint64_t, std::uint32_t> pgn_index_; // the same keys with the PGN as id
    bool any_bus_specific_ = false;
};

} // namespace tvr
