// A signal of a loaded database as a plotted signal: its message, name, unit, value texts, and the
// decoder's reading of it (only where the frame's multiplexors select it and the frame holds it).
#pragma once

#include "decode/decoder.h"
#include "engine/plot_feed.h"

#include <memory>
#include <optional>

namespace tvr {

// `message` belongs to `database`, which the plotted signal keeps alive; `bus` as the database was
// loaded for (none: every bus).
PlotSignal database_plot_signal(const DecodedMessage& message, std::size_t signal,
                                std::shared_ptr<const Database> database, std::optional<std::uint8_t> bus);

} // namespace tvr
