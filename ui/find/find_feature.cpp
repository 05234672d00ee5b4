#include "ui/find/find_feature.h"

#include "core/find.h"
#include "engine/engine.h"
#include "ui/find/find_bar.h"
#include "ui/shell/window_host.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QTableView>
#include <algorithm>
#include <stdexcept>

namespace tvr {

namespace {

RowFrame rows_of(const Engine& e)
{
    return [&e](std::size_t row) -> const Frame* {
        const DisplayRow at = e.row_at(static_cast<unsigned>(row));
        return at.offset == 0 ? &e.store()[at.frame] : nullptr;
    };
}

} // namespace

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
    connect(bar_, &FindBar::closed, this, [this] { host_.list().setFocus(); });
}

void FindFeature::message_names_changed()
{
    bar_->set_names_available(static_cast<bool>(host_.message_names()));
}

void FindFeature::find(bool forward)
{
    const FindControls& f = bar_->ui();
    if (f.text->text().trimmed().isEmpty()) {
        bar_->open_find();
        return;
    }
    const auto by = static_cast<FindBy>(std::max(0, f.by->currentIndex()));
    FindQuery query;
    try {
        query = find_query(by, f.text->text().toStdString());
    } catch (const std::runtime_error& e) {
        bar_->show();
        bar_->show_message(QString::fromStdString(e.what()), true);
        return;
    }
    query.name_of = host_.message_names();
    const Engine& engine = host_.engine();
    const auto row = find_row(engine.row_count(), host_.current_row(), forward, rows_of(engine),
                              [&query](const Frame& frame) { return query.matches(frame); });
    bar_->show();
    if (!row) {
        bar_->show_message(QStringLiteral("Not found"), true);
        return;
    }
    bar_->show_message(QStringLiteral("Row %1").arg(*row + 1), false);
    host_.select_row(*row);
}

void FindFeature::go_to_time()
{
    const FindControls& f = bar_->ui();
    const Engine& engine = host_.engine();
    std::uint64_t ticks = 0;
    try {
        ticks = parse_time(f.time->text().toStdString(), engine.capture().tick_hz());
    } catch (const std::runtime_error& e) {
        bar_->show();
        bar_->show_message(QString::fromStdString(e.what()), true);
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

void FindFeature::step_marker(bool forward)
{
    // Without a selection: the first marker from the top, or the last from the bottom.
    const Engine& engine = host_.engine();
    const auto row = marker_row(engine.row_count(), host_.current_row(), forward, rows_of(engine));
    if (!row) {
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
