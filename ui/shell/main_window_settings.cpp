// What the window remembers between runs (QSettings): geometry, list mode, data format, filters,
// protocol and LIN bit rate, columns, colours and theme; the features keep theirs through the same
// hooks (the filter, the recent traces). The file dialogs keep their last folders themselves.
#include "ui/shell/main_window.h"

#include "engine/engine.h"
#include "ui/list/frame_table.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSettings>

namespace tvr {

namespace {

QList<QVariant> ints(const std::vector<int>& values)
{
    QList<QVariant> out;
    for (int v : values)
        out.append(v);
    return out;
}

// The way back from the saved form. A key that was never written gives an empty vector and text
// that is no number gives 0, so callers check the values before using them.
std::vector<int> ints(const QVariant& value)
{
    std::vector<int> out;
    for (const QVariant& v : value.toList())
        out.push_back(v.toInt());
    return out;
}

// A saved column order is used only when it names every column once.
bool whole_order(const std::vector<int>& order)
{
    // The right length, valid numbers and no repeat together leave no column out: with three
    // columns, 2 0 1 would pass, while 0 0 1 would stop at the second 0.
    if (order.size() != static_cast<std::size_t>(column_count))
        return false;
    std::vector<bool> seen(column_count, false);
    for (int c : order) {
        // is_column() comes first, so that a number it refuses never indexes seen.
        if (!is_column(c) || seen[static_cast<std::size_t>(c)])
            return false;
        seen[static_cast<std::size_t>(c)] = true;
    }
    return true;
}

void choose_index(QComboBox* box, const QVariant& value)
{
    const int index = value.toInt();
    // A missing value also converts to 0 and would select the first entry without isValid(). Like
    // an index out of range, it leaves the box as it is.
    if (value.isValid() && index >= 0 && index < box->count())
        box->setCurrentIndex(index);
}

} // namespace

void MainWindow::save_settings() const
{
    QSettings s;
    const Controls& k = controls_;
    s.setValue(QStringLiteral("window/geometry"), saveGeometry());
    s.setValue(QStringLiteral("list/scroll_log"), k.scroll_log->isChecked());
    s.setValue(QStringLiteral("list/follow_latest"), k.follow_latest->isChecked());
    s.setValue(QStringLiteral("list/data_format"), k.format_box->currentIndex());
    s.setValue(QStringLiteral("list/identifier_colours"), model_->look().identifier_colours);
    s.setValue(QStringLiteral("window/dark_theme"), theme_ == Theme::dark);
    // compact_auto_ is not saved, so a layout that is compact only because of it does not come
    // back as the chosen one.
    s.setValue(QStringLiteral("window/compact"), compact_chosen_);
    s.setValue(QStringLiteral("capture/protocol"), k.protocol_box->currentIndex());
    s.setValue(QStringLiteral("capture/lin_baud"), k.baud_box->currentIndex());
    // Set 0 holds the CAN columns and set 1 the LIN columns; restore_settings() reads the same
    // keys, so the two loops change together.
    for (int set = 0; set < 2; ++set) {
        const QString group = set == 0 ? QStringLiteral("columns/can/") : QStringLiteral("columns/lin/");
        s.setValue(group + QStringLiteral("hidden"),
                   ints(std::vector<int>(hidden_[set].begin(), hidden_[set].end())));
        s.setValue(group + QStringLiteral("order"), ints(order_[set]));
    }
    each_feature([&s](const WindowFeature& f) { f.save_settings(s); });
}

// The column sets are read first, because the protocol step below applies them to the list; the
// features come last, once the boxes are set and the engine is refreshed.
void MainWindow::restore_settings()
{
    settings_used_ = true;
    QSettings s;
    const Controls& k = controls_;
    for (int set = 0; set < 2; ++set) {
        const QString group = set == 0 ? QStringLiteral("columns/can/") : QStringLiteral("columns/lin/");
        hidden_[set].clear();
        // The identifier column is dropped here, so saved settings cannot hide it; numbers that
        // are no column go too.
        for (int c : ints(s.value(group + QStringLiteral("hidden"))))
            if (is_column(c) && c != section(Column::id))
                hidden_[set].insert(c);
        const std::vector<int> order = ints(s.value(group + QStringLiteral("order")));
        order_[set] = whole_order(order) ? order : std::vector<int>{};
        // Settings from before the columns that start hidden keep them hidden.
        if (!whole_order(order))
            for (int c : columns_hidden_at_first())
                hidden_[set].insert(c);
    }
    const QByteArray geometry = s.value(QStringLiteral("window/geometry")).toByteArray();
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
    set_theme(s.value(QStringLiteral("window/dark_theme")).toBool() ? Theme::dark : Theme::light);
    set_identifier_colours(s.value(QStringLiteral("list/identifier_colours")).toBool());
    compact_chosen_ = s.value(QStringLiteral("window/compact")).toBool();
    set_compact(compact_chosen_ || compact_auto_);

    // A failure in here goes to the error box, and the features still get their settings
    // afterwards.
    guarded([&] {
        choose_index(k.protocol_box, s.value(QStringLiteral("capture/protocol")));
        // The box may now differ from protocol_index_, which takes the full update; otherwise the
        // columns read above still have to be applied.
        if (k.protocol_box->currentIndex() != protocol_index_)
            update_protocol();
        else
            apply_user_columns();
        choose_index(k.baud_box, s.value(QStringLiteral("capture/lin_baud")));
        choose_index(k.format_box, s.value(QStringLiteral("list/data_format")));
        // Called even when nothing was saved, so that the format matches whatever the box shows.
        set_data_format(k.format_box->currentIndex());
        // With nothing saved, the list shows the latest frame per ID and follows the newest.
        k.scroll_log->setChecked(s.value(QStringLiteral("list/scroll_log"), false).toBool());
        k.follow_latest->setChecked(s.value(QStringLiteral("list/follow_latest"), true).toBool());
        engine_->refresh(true);
    });
    // Then what the features keep: the filter, the recent traces.
    each_feature([&s](WindowFeature& f) { f.restore_settings(s); });
    controls();
}

} // namespace tvr
