#include "ui/plot/database_signal.h"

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
