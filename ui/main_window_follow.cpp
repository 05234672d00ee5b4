// Follow latest that gives way to the user, and the changed-byte marks of the one-row-per-message
// list.
#include "ui/main_window.h"

#include "ui/frame_table.h"

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTableView>
#include <chrono>

namespace tvr {

namespace {

// How long a changed byte stays marked.
constexpr std::int64_t changed_for_ms = 1000;

std::int64_t now_ms(const Clock& clock)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch()).count();
}

std::uint64_t key_of(const Frame& frame)
{
    const MessageKey key = message_key(frame);
    return std::uint64_t{key.first} << 32 | key.second;
}

} // namespace

bool MainWindow::following() const
{
    return controls_.follow_latest && controls_.follow_latest->isChecked() && engine_->active() &&
           !follow_paused_;
}

void MainWindow::connect_follow()
{
    QTableView* grid = controls_.grid;
    // Scrolling away from the end pauses Follow latest; scrolling back to the end resumes it. The
    // list's own scrolling to the newest row is not the user's.
    QScrollBar* bar = grid->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        if (!scrolling_)
            follow_paused_ = value < bar->maximum();
    });
    connect_selection();
    grid->installEventFilter(this);
}

void MainWindow::connect_selection()
{
    // Selecting a row holds the list still, so that the row stays where the user chose it.
    connect(controls_.grid->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (controls_.grid->selectionModel()->hasSelection())
            follow_paused_ = true;
    });
}

void MainWindow::show_list_model(QAbstractItemModel* model)
{
    // A new model brings a new selection model, which needs the follow rule again.
    controls_.grid->setModel(model);
    connect_selection();
}

// End in the list: back to the newest row, following again. Called from the event filter.
bool MainWindow::list_key(QKeyEvent* key)
{
    if (key->matches(QKeySequence::Copy)) {
        copy_rows();
        return true;
    }
    // With no row selected, Page Up, Page Down and Home move the view: the view's own handling
    // moves its current cell instead, which sits on the first row and so moved nothing.
    const bool plain = !(key->modifiers() & (Qt::ShiftModifier | Qt::AltModifier));
    if (plain && !controls_.grid->selectionModel()->hasSelection()) {
        QScrollBar* bar = controls_.grid->verticalScrollBar();
        switch (key->key()) {
        case Qt::Key_PageUp:
            bar->triggerAction(QAbstractSlider::SliderPageStepSub);
            return true;
        case Qt::Key_PageDown:
            bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
            return true;
        case Qt::Key_Home:
            bar->triggerAction(QAbstractSlider::SliderToMinimum);
            return true;
        default:
            break;
        }
    }
    if (key->key() == Qt::Key_End && !(key->modifiers() & Qt::ShiftModifier)) {
        controls_.grid->clearSelection();
        follow_paused_ = false;
        if (engine_->row_count() > 0)
            ensure_visible(engine_->row_count() - 1);
        return true;
    }
    return false;
}

void MainWindow::track_changes()
{
    // Only the one-row-per-message list marks changes: there a row stands for a message whose bytes
    // are replaced in place.
    if (scroll_log() || engine_->row_count() == 0 || !model_) {
        // An empty list (Clear, a new capture) starts over: frame numbers begin again at 0.
        seen_.clear();
        seen_primed_ = false;
        return;
    }
    const Engine& e = *engine_;
    const std::int64_t now = now_ms(clock_);
    for (std::size_t row = 0; row < e.row_count(); ++row) {
        const DisplayRow at = e.row_at(static_cast<unsigned>(row));
        if (at.offset != 0)
            continue;
        const Frame& frame = e.store()[at.frame];
        SeenPayload& seen = seen_[key_of(frame)];
        if (seen.frame == at.frame)
            continue;
        // The first look at a message (or at the list) marks nothing: there is no earlier payload.
        const bool compare = seen_primed_ && seen.frame != 0xFFFFFFFFu;
        for (unsigned i = 0; i < frame.length && i < 64; ++i)
            if (compare && (i >= seen.length || seen.data[i] != frame.data[i])) {
                seen.changed_at[i] = now;
                last_change_ms_ = now;
            }
        seen.frame = at.frame;
        seen.length = frame.length;
        std::copy(frame.data, frame.data + 64, seen.data);
    }
    seen_primed_ = true;
}

void MainWindow::fade_changes()
{
    if (last_change_ms_ != 0 && now_ms(clock_) - last_change_ms_ >= changed_for_ms) {
        last_change_ms_ = 0;
        invalidate_list();
    }
}

std::uint64_t MainWindow::changed_bytes(std::size_t row) const
{
    const Engine& e = *engine_;
    if (scroll_log() || row >= e.row_count())
        return 0;
    const DisplayRow at = e.row_at(static_cast<unsigned>(row));
    const Frame& frame = e.store()[at.frame];
    const auto found = seen_.find(key_of(frame));
    if (found == seen_.end() || found->second.frame != at.frame)
        return 0;
    const std::int64_t now = now_ms(clock_);
    std::uint64_t bits = 0;
    for (unsigned group = 0; group < payload_line_bytes; ++group) {
        const unsigned byte = at.offset + group;
        if (byte < frame.length && found->second.changed_at[byte] != 0 &&
            now - found->second.changed_at[byte] < changed_for_ms)
            bits |= std::uint64_t{1} << group;
    }
    return bits;
}

} // namespace tvr
