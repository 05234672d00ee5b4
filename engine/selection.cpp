// The identifier filter's Apply, the protocol switch, and the rows of the frame list.
#include "engine/engine.h"

#include <stdexcept>

namespace tvr {

void Engine::apply_filter()
{
    Filter next;
    next.lin = window.lin_baud() != 0 ? 1 : 0;
    next.include = patterns(pattern_box_text(window.include_text()));
    next.exclude = patterns(pattern_box_text(window.exclude_text()));
    next.bus = window.bus_choice() - 1;
    window.set_include_text(pattern_text(next.include));
    window.set_exclude_text(pattern_text(next.exclude));
    filter = std::move(next);
    refresh(true);
}

void Engine::select_protocol(bool lin)
{
    filter.lin = lin ? 1 : 0;
    filter.bus = -1;
    refresh(true);
    set_status(lin ? "LIN test RX: open SB36 (510-ohm pull-up) and qualify receiver levels/timing before use."
                   : "CAN / CAN FD selected.");
}

void Engine::refresh(bool rebuild)
{
    const bool scroll = window.scroll_log();
    if (rebuild) {
        const std::vector<std::uint32_t> chosen = display_indices(records, stats, filter, scroll);
        visible.assign(chosen.begin(), chosen.end());
        rows_visible = 0;
    }
    window.widen_data_column();
    payload_line_bytes = payload_bytes_per_row;
    tree_rows = true;
    // The rows of the entries already turned into rows are still right: frames are immutable apart
    // from their marker bits, and every change of `visible` other than an append resets rows_visible.
    if (rows_visible == 0 || rows_visible > visible.size()) {
        display_rows.clear();
        rows_visible = 0;
    }
    for (std::size_t i = rows_visible; i < visible.size(); ++i) {
        const std::uint32_t index = visible[i];
        const Frame& frame = records[index];
        display_rows.push_back({index, 0});
        if (frame.flags & RTR)
            continue;
        for (unsigned offset = payload_line_bytes; offset < frame.length; offset += payload_line_bytes)
            display_rows.push_back({index, offset});
    }
    rows_visible = visible.size();

    window.set_row_count(display_rows.size());
    if (scroll && !display_rows.empty() && window.follow_latest())
        window.ensure_visible(display_rows.size() - 1);
    window.invalidate_list();
    window.controls();
    window.repaint();
}

std::size_t Engine::row_count() const
{
    return tree_rows ? display_rows.size() : visible.size();
}

DisplayRow Engine::row_at(unsigned row) const
{
    if (tree_rows)
        return display_rows.at(row);
    return {visible.at(row), 0};
}

} // namespace tvr
