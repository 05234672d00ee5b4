/*
 * Runs Find, Go to time and marker steps, whether they come from the View menu or from the Find
 * bar's signals, with both routes wrapped in host_.guarded. Each command first asks long_trace
 * whether the list shows an opened trace; if not, it works on the rows of host_.frames(). A hit
 * ends in a "Row n" or "Marker on row n" message and host_.select_row, and that selected row is
 * where the next step starts. Finding in a long trace runs as a job of the TraceFeature, while the
 * other commands finish before they return.
 */
#include "ui/find/find_feature.h"

#include "core/display.h"
#include "core/find.h"
#include "core/frame_search.h"
#include "engine/frame_list.h"
#include "engine/frame_store.h"
#include "engine/frame_view.h"
#include "ui/find/find_bar.h"
#include "ui/shell/window_host.h"
#include "ui/trace/background_job.h"
#include "ui/trace/trace_feature.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QTableView>
#include <algorithm>
#include <memory>
#include <set>
#include <stdexcept>

namespace tvr {

namespace {

// The list and the store are taken once: a search calls this for every row it passes.
RowFrame rows_of(const FrameView& e)
{
    // Rows with a non-zero offset give null, so a frame spread over several rows can only be hit
    // on its first one. The list and store are held by reference, so the returned function must
    // not outlive them.
    return [&list = e.list(), &store = e.store()](std::size_t row) -> const Frame* {
        const DisplayRow at = list.row_at(static_cast<unsigned>(row));
        return at.offset == 0 ? &store[at.frame] : nullptr;
    };
}

// The opened long trace when the list shows one.
TraceFeature* long_trace(const WindowHost& host)
{
    // Null both when the window has no TraceFeature and when that feature has no trace in the
    // list; callers then use the live frames.
    TraceFeature* trace = host.feature<TraceFeature>();
    return trace && trace->shown() ? trace : nullptr;
}

} // namespace

// The bar is created before the actions and connections because their handlers use bar_.
FindFeature::FindFeature(WindowHost& host) : host_(host)
{
    bar_ = new FindBar;
    host.place(Place::bar, bar_);
    const auto run = [this](QAction* action, std::function<void()> handler) {
        connect(action, &QAction::triggered, this,
                [this, handler = std::move(handler)] { host_.guarded(handler); });
    };
    run(host.add_action(MenuId::view, "find_action", QStringLiteral("&Find..."), QKeySequence::Find),
        [this] { bar_->open_find(); });
    run(host.add_action(MenuId::view, "find_next_action", QStringLiteral("Find &next"),
                        QKeySequence(Qt::Key_F3)),
        [this] { find(true); });
    run(host.add_action(MenuId::view, "find_previous_action", QStringLiteral("Find &previous"),
                        QKeySequence(Qt::SHIFT | Qt::Key_F3)),
        [this] { find(false); });
    run(host.add_action(MenuId::view, "go_to_action", QStringLiteral("&Go to time..."),
                        QKeySequence(Qt::CTRL | Qt::Key_G)),
        [this] { bar_->open_go_to(); });
    run(host.add_action(MenuId::view, "next_marker_action", QStringLiteral("Next &marker"),
                        QKeySequence(Qt::Key_F2)),
        [this] { step_marker(true); });
    run(host.add_action(MenuId::view, "previous_marker_action", QStringLiteral("Previous m&arker"),
                        QKeySequence(Qt::SHIFT | Qt::Key_F2)),
        [this] { step_marker(false); });

    connect(bar_, &FindBar::find, this,
            [this](bool forward) { host_.guarded([this, forward] { find(forward); }); });
    connect(bar_, &FindBar::go_to_time, this, [this] { host_.guarded([this] { go_to_time(); }); });
    connect(bar_, &FindBar::marker, this,
            [this](bool forward) { host_.guarded([this, forward] { step_marker(forward); }); });
    // Without this the keyboard focus would not be sure to return to the list when the bar hides.
    connect(bar_, &FindBar::closed, this, [this] { host_.list().setFocus(); });
}

void FindFeature::message_names_changed()
{
    bar_->set_names_available(static_cast<bool>(host_.message_names()));
}

// Searches from the current row in the chosen direction. A blank search text opens the bar
// instead, so F3 before a first search asks for one.
void FindFeature::find(bool forward)
{
    const FindControls& f = bar_->ui();
    if (f.text->text().trimmed().isEmpty()) {
        bar_->open_find();
        return;
    }
    // The cast needs the FindBy values to follow the order of the drop-down's entries. An index of
    // -1, no choice, is read as 0.
    const auto by = static_cast<FindBy>(std::max(0, f.by->currentIndex()));
    FindQuery query;
    try {
        query = find_query(by, f.text->text().toStdString());
    } catch (const std::runtime_error& e) {
        // F3 works while the bar is hidden, so it is shown here or the error would go unseen.
        bar_->show();
        bar_->show_message(QString::fromStdString(e.what()), true);
        return;
    }
    // Set before the branch below, as both the trace search and the list search match names
    // through it.
    query.name_of = host_.message_names();
    if (TraceFeature* trace = long_trace(host_)) {
        find_in_trace(*trace, query, forward);
        return;
    }
    const FrameView& engine = host_.frames();
    const auto row = find_row(engine.row_count(), host_.current_row(), forward, rows_of(engine),
                              [&query](const Frame& frame) { return query.matches(frame); });
    bar_->show();
    if (!row) {
        bar_->show_message(QStringLiteral("Not found"), true);
        return;
    }
    // Rows count from 0 inside and from 1 for the user: row 0 reads "Row 1".
    bar_->show_message(QStringLiteral("Row %1").arg(*row + 1), false);
    host_.select_row(*row);
}

// Builds either a key test (identifier, name) or a frame test (data bytes), leaving the other
// empty, then starts the job. The tests copy what they need from the query, because it belongs to
// the caller and may be gone while the job still runs.
void FindFeature::find_in_trace(TraceFeature& trace, const FindQuery& query, bool forward)
{
    // Whole blocks without a wanted message are passed over unread: identifiers and names are a
    // matter of the message key. Names are looked up here, once per message the trace holds.
    std::shared_ptr<const KeyTest> keys;
    std::function<bool(const Frame&)> match;
    if (query.by == FindBy::identifier) {
        keys = std::make_shared<const KeyTest>([patterns = query.identifiers](MessageKey key) {
            // Only the low 29 bits are compared, so a key holding 0x80000123 is tested as 0x123.
            const std::uint32_t id = key.second & 0x1FFFFFFFu;
            return std::any_of(patterns.begin(), patterns.end(),
                               [id](const Pattern& p) { return p.matches(id); });
        });
    } else if (query.by == FindBy::message_name) {
        // The names are resolved to a set of keys before the job starts, so the job itself never
        // calls name_of.
        std::set<MessageKey> named;
        for (const auto& [key, summary] : trace.trace()->messages())
            if (query.matches(key_frame(key)))
                named.insert(key);
        keys = std::make_shared<const KeyTest>(
            [named = std::move(named)](MessageKey key) { return named.count(key) > 0; });
    } else {
        match = [data = query.data](const Frame& frame) { return data.matches(frame); };
    }
    const FrameSource* source = trace.shown();
    const std::uint64_t size = source->size();
    // A current row at or past the end becomes size, which the job below takes as no row selected.
    const std::uint64_t from = std::min<std::uint64_t>(host_.current_row(), size);
    BackgroundJob& job = trace.job();
    bar_->show();
    bar_->show_message(QStringLiteral("Finding..."), false);
    // The job keeps source as a plain pointer and job as a reference, so both must stay alive
    // until it ends. The search touches no widget; the bar and the selection change only in the
    // function it returns, since Qt allows widgets to be used on the GUI thread only.
    trace.run(QStringLiteral("Finding"), size,
              [this, source, size, from, forward, keys, match, &job]() -> std::function<void()> {
                  // After the row (or from the top without one), then around the end, as the list's find
                  // does.
                  std::optional<std::uint64_t> found;
                  // With 10 rows and row 4 current, rows 5 to 9 are searched first, then 0 to 4.
                  // The current row comes last, so a sole match is found again. Without a
                  // selection start is 0, and one pass covers everything.
                  if (forward) {
                      const std::uint64_t start = from >= size ? 0 : from + 1;
                      found = find_frame(*source, start, size, true, keys.get(), match, job.cancel_flag(),
                                         job.done_count());
                      if (!found && start > 0)
                          found = find_frame(*source, 0, start, true, keys.get(), match, job.cancel_flag(),
                                             job.done_count());
                  } else {
                      // Backwards from row 4 of 10, rows 3 down to 0 come first, then 9 down to 4.
                      // Without a selection end equals size and the second pass is skipped.
                      const std::uint64_t end = std::min(from, size);
                      found = find_frame(*source, 0, end, false, keys.get(), match, job.cancel_flag(),
                                         job.done_count());
                      if (!found && end < size)
                          found = find_frame(*source, end, size, false, keys.get(), match, job.cancel_flag(),
                                             job.done_count());
                  }
                  return [this, found] {
                      if (!found) {
                          bar_->show_message(QStringLiteral("Not found"), true);
                          return;
                      }
                      bar_->show_message(QStringLiteral("Row %1").arg(*found + 1), false);
                      host_.select_row(static_cast<std::size_t>(*found));
                  };
              });
}

// Selects the row for the typed time. The text is turned into ticks at the rate of whatever the
// list shows, so the trace is looked up before parsing; text that does not parse leaves the
// selection alone.
void FindFeature::go_to_time()
{
    const FindControls& f = bar_->ui();
    const FrameView& engine = host_.frames();
    TraceFeature* trace = long_trace(host_);
    std::uint64_t ticks = 0;
    try {
        ticks =
            parse_time(f.time->text().toStdString(), trace ? trace->shown()->tick_hz() : engine.tick_hz());
    } catch (const std::runtime_error& e) {
        bar_->show();
        bar_->show_message(QString::fromStdString(e.what()), true);
        return;
    }
    if (trace) {
        const std::uint64_t size = trace->shown()->size();
        // Must come before the clamp below: size is unsigned, and size - 1 would wrap to a huge
        // row.
        if (size == 0) {
            bar_->show_message(QStringLiteral("The list is empty"), true);
            return;
        }
        // A time after the last frame goes to the last row: in a trace of 100 rows, position 100
        // becomes row 99, shown as "Row 100".
        const std::uint64_t row = std::min(trace->shown()->position_at_time(ticks), size - 1);
        bar_->show_message(QStringLiteral("Row %1").arg(row + 1), false);
        host_.select_row(static_cast<std::size_t>(row));
        return;
    }
    const auto row = row_at_time(engine.row_count(), ticks, host_.scroll_log(), rows_of(engine));
    if (!row) {
        bar_->show_message(QStringLiteral("The list is empty"), true);
        return;
    }
    bar_->show_message(QStringLiteral("Row %1").arg(*row + 1), false);
    host_.select_row(*row);
}

// Unlike find, this does not wrap around: past the last marker in the given direction it reports
// that there is none and keeps the selection.
void FindFeature::step_marker(bool forward)
{
    // Without a selection: the first marker from the top, or the last from the bottom.
    const FrameView& engine = host_.frames();
    std::optional<std::size_t> row;
    if (TraceFeature* trace = long_trace(host_)) {
        const std::uint64_t size = trace->shown()->size();
        const std::uint64_t from = host_.current_row();
        // Each marker is checked and the nearest kept, so their order does not matter. With
        // markers at 3, 8 and 12 and row 5 current, forward gives 8 and backward 3. Without a
        // selection, from is at least size, so forward gives 3 and backward 12.
        for (const MarkerEvent& m : trace->shown()->markers()) {
            const std::uint64_t at = m.frame;
            if (forward && (from >= size || at > from) && (!row || at < *row))
                row = static_cast<std::size_t>(at);
            if (!forward && at < from && (!row || at > *row))
                row = static_cast<std::size_t>(at);
        }
    } else {
        row = marker_row(engine.row_count(), host_.current_row(), forward, rows_of(engine));
    }
    if (!row) {
        // F2 can be pressed with the bar hidden, so it is shown to make the message visible.
        bar_->show();
        bar_->show_message(forward ? QStringLiteral("No marker after this row")
                                   : QStringLiteral("No marker before this row"),
                           true);
        return;
    }
    bar_->show_message(QStringLiteral("Marker on row %1").arg(*row + 1), false);
    host_.select_row(*row);
}

} // namespace tvr
