#include "ui/plot/database_signal.h"

#include "decode/signal_text.h"

#include <cmath>

namespace tvr {

PlotSignal database_plot_signal(const DecodedMessage& message, std::size_t signal,
                                std::shared_ptr<const Database> database, std::optional<std::uint8_t> bus)
{
    const DbcSignal& s = message.message->signal_list.at(signal);
    PlotSignal out;
    out.name = message.message->name + "." + s.name;
    out.unit = s.unit;
    out.bus = bus;
    out.definition = message.message->id; // bit 31 marks extended, as definition_id has it
    for (const auto& [raw, text] : s.values.entries)
        out.labels.emplace_back(static_cast<double>(raw) * s.layout.factor + s.layout.offset, text);
    // The decoder's text of the raw value behind a plotted one: integer raw values give the exact
    // decimal that the factor and offset allow.
    out.number_text = [s = &s, database](double value) {
        DecodedSignal d;
        d.signal = s;
        d.value = value;
        d.raw = s->layout.factor != 0 ? (value - s->layout.offset) / s->layout.factor : value;
        const bool integer =
            s->layout.type == ValueType::Signed || (s->layout.type == ValueType::Unsigned && d.raw > -0.5);
        // Beyond 2^53 a double no longer holds every integer: the shortest text then.
        if (!integer || !(std::abs(d.raw) < 9.0e15))
            return short_number(value);
        d.bits = static_cast<std::uint64_t>(std::llround(d.raw));
        return signal_number_text(d);
    };
    // The copy of the decoder's record points into the database, which the signal holds.
    out.value = [message, signal,
                 database = std::move(database)](const Frame& frame) -> std::optional<double> {
        if (frame.flags & RTR)
            return std::nullopt;
        const std::optional<DecodedSignal> decoded = Decoder::decode_signal(message, signal, frame);
        if (!decoded || !decoded->in_frame)
            return std::nullopt;
        return decoded->value;
    };
    return out;
}

} // namespace tvr
