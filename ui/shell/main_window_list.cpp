// The frame list: its view settings, column sets, the columns the user hid or moved, the Data
// column's width, row count, scrolling and repaints.
#include "ui/shell/main_window.h"

#include "engine/engine.h"
#include "engine/message_positions.h"
#include "ui/list/data_delegate.h"
#include "ui/list/details.h"
#include "ui/list/frame_table.h"
#include "ui/list/frozen_columns.h"
#include "ui/list/span_scroll_bar.h"

#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QTableView>
#include <algorithm>

namespace tvr {

namespace {

constexpr int relative_time_width = 120;

int set_index(Protocol protocol)
{
    return protocol == Protocol::lin ? 1 : 0;
}

} // namespace

void MainWindow::build_grid()
{
    QTableView* grid = controls_.grid;
    model_ = new FrameTableModel(
        *engine_, [this] { return data_base_; }, this);
    // The scroll log shows each frame's Count, Rate, Period and Jitter as they stood at that frame.
    positions_ = std::make_unique<MessagePositions>(engine_->store(), [this] { return scroll_log(); });
    model_->set_positions(positions_.get(), [this] { return scroll_log(); });
    grid->setModel(model_);
    // A frame source's first rows arrive as it is read: the Data column is sized for them.
    connect(model_, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int) {
        if (model_->source() && first < 256 && widest_bytes_ < payload_line_bytes) {
            widest_bytes_ = std::max(widest_bytes_, source_widest_bytes());
            size_data_column();
        }
    });
    // Several rows can be selected for copying; a click still selects one.
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSortingEnabled(false);
    // Tab moves on to the next control, not from cell to cell.
    grid->setTabKeyNavigation(false);
    grid->setWordWrap(false);
    grid->setShowGrid(true);
    grid->setAlternatingRowColors(false);
    grid->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    grid->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    grid->setItemDelegateForColumn(data_column, new DataDelegate(grid));
    // Fixed row heights and interactive columns: the view never measures a million rows.
    QHeaderView* rows = grid->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->hide();
    QHeaderView* header = grid->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    // Columns are dragged into the order the user wants; right-click hides and shows them.
    header->setSectionsMovable(true);
    header->setSectionsClickable(false);
    header->setSortIndicatorShown(false);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(0);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    apply_column_set(Protocol::can);
    model_->look().changed_bytes = [this](std::size_t row) { return changed_bytes(row); };
    // Keys in the list reach the features first (copy, follow).
    grid->installEventFilter(this);
    grid->viewport()->installEventFilter(this); // its width, beside a panel
    // The identifier stays at the left edge while the list is scrolled sideways.
    new FrozenColumns(*grid);
    // Over a trace longer than the rows the model holds at once, a scroll bar that spans every frame.
    new SpanScrollBar(*grid, *model_);

    connect(grid, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        const int row = index.isValid() ? engine_row(index.row()) : -1;
        if (index.isValid() && row >= 0)
            guarded([this, row = static_cast<unsigned>(row)] { frame_details(row); });
    });
    // A user who narrows the Data column gets it sized again once the drag has finished.
    connect(header, &QHeaderView::sectionResized, this, [this](int section, int, int) {
        if (section == data_column && !widening_)
            QMetaObject::invokeMethod(
                this, [this] { guarded([this] { engine_->refresh(false); }); }, Qt::QueuedConnection);
    });
    // Beside a panel, the list's least width follows its identifier and Data columns.
    connect(header, &QHeaderView::sectionResized, this, [this] {
        if (list_side_)
            controls_.grid->setMinimumWidth(list_min_width());
    });
    connect(header, &QHeaderView::sectionMoved, this, [this] {
        if (!arranging_)
            remember_order();
    });
    connect(header, &QHeaderView::customContextMenuRequested, this, [this](const QPoint& at) {
        if (actions_.columns)
            actions_.columns->exec(controls_.grid->horizontalHeader()->mapToGlobal(at));
    });
}

void MainWindow::apply_column_set(Protocol protocol)
{
    model_->set_protocol(protocol);
    apply_user_columns();
}

void MainWindow::apply_user_columns()
{
    const Protocol protocol = model_->protocol();
    const int set = set_index(protocol);
    QHeaderView* header = controls_.grid->horizontalHeader();
    widening_ = true;
    arranging_ = true;
    for (int column = 0; column < column_count; ++column) {
        int width = column_width(static_cast<Column>(column), protocol, data_base_);
        if (column == section(Column::relative_time) && model_->look().time_origin)
            width = relative_time_width;
        const bool hidden = width == 0 || hidden_[set].count(column) > 0;
        header->setSectionHidden(column, hidden);
        if (width > 0)
            header->resizeSection(column, width);
    }
    widening_ = false;
    std::vector<int> order;
    if (order_[set].size() == static_cast<std::size_t>(column_count)) {
        order = order_[set];
    } else {
        for (Column c : column_order(protocol))
            order.push_back(section(c));
        // The relative time stands beside the time it is measured from.
        order.erase(std::find(order.begin(), order.end(), section(Column::relative_time)));
        order.insert(std::find(order.begin(), order.end(), section(Column::time)) + 1,
                     section(Column::relative_time));
    }
    for (int position = 0; position < column_count; ++position)
        header->moveSection(header->visualIndex(order[static_cast<std::size_t>(position)]), position);
    arranging_ = false;
    size_data_column();
    each_feature([](WindowFeature& f) { f.columns_placed(); });
}

void MainWindow::remember_order()
{
    QHeaderView* header = controls_.grid->horizontalHeader();
    std::vector<int>& order = order_[set_index(model_->protocol())];
    order.clear();
    // The signal databases' columns may stand between the list's own; only these are remembered.
    for (int visual = 0; visual < header->count(); ++visual)
        if (const int logical = header->logicalIndex(visual); logical < column_count)
            order.push_back(logical);
}

void MainWindow::set_column_hidden(Column column, bool hidden)
{
    std::set<int>& set = hidden_[set_index(model_->protocol())];
    if (hidden)
        set.insert(section(column));
    else
        set.erase(section(column));
    apply_user_columns();
}

std::set<int> MainWindow::columns_hidden_at_first()
{
    std::set<int> hidden;
    for (int c = 0; c < column_count; ++c)
        if (hidden_at_first(static_cast<Column>(c)))
            hidden.insert(c);
    return hidden;
}

void MainWindow::reset_columns()
{
    const int set = set_index(model_->protocol());
    hidden_[set] = columns_hidden_at_first();
    order_[set].clear();
    apply_user_columns();
}

void MainWindow::frame_details(unsigned row)
{
    if (model_->source()) {
        // A row of an opened long trace: the frame as its source reads it.
        Frame frame{};
        if (!model_->source_frame(row - std::min<std::size_t>(row, model_->base()), frame))
            return;
        dialogs_.message_box(this,
                             Message{"Frame details", frame_details_text(frame, model_->source()->tick_hz()),
                                     MessageIcon::none, MessageButtons::ok});
        return;
    }
    if (row >= engine_->row_count())
        return;
    const DisplayRow at = engine_->row_at(row);
    if (at.frame >= engine_->store().size())
        return;
    FrameDetails details;
    details.row = row;
    details.text = frame_details_text(engine_->store()[at.frame], engine_->capture().tick_hz());
    // The features add theirs: decoded signals, and a Plot button where a database knows the message.
    each_feature([&details](WindowFeature& f) { f.describe(details); });
    Message box{"Frame details", details.text, MessageIcon::none, MessageButtons::ok};
    if (!details.buttons.empty())
        box.action = details.buttons.front().label;
    if (dialogs_.message_box(this, box) == MessageAnswer::action && !details.buttons.empty())
        details.buttons.front().pressed();
}

void MainWindow::set_data_format(int index)
{
    data_base_ = index == 1 ? 10 : index == 2 ? 2 : 16;
    size_data_column();
    engine_->refresh(false);
}

void MainWindow::scroll_log_clicked()
{
    controls_.grid->clearSelection();
    list_started_over();
    seen_.clear();
    seen_primed_ = false;
    engine_->refresh(true);
}

void MainWindow::widen_data_column()
{
    size_data_column();
}

void MainWindow::size_data_column()
{
    if (!controls_.grid)
        return;
    // Room for the longest payload among the rows shown (16 bytes at most per row) in the current
    // number base, and for the title.
    // The widest text of that many bytes: every group at its widest, one space between groups.
    const int bytes = static_cast<int>(std::max(1u, widest_bytes_));
    const QString group(data_base_ == 2 ? 8 : data_base_ == 10 ? 3 : 2, QLatin1Char('0'));
    QString widest = group;
    for (int i = 1; i < bytes; ++i)
        widest += QLatin1Char(' ') + group;
    QHeaderView* header = controls_.grid->horizontalHeader();
    const int title = header->fontMetrics().horizontalAdvance(QStringLiteral("Data")) +
                      2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 8;
    const int needed = std::max(title, 16 + QFontMetrics(mono_).horizontalAdvance(widest));
    if (header->sectionSize(data_column) != needed) {
        widening_ = true;
        header->resizeSection(data_column, needed);
        widening_ = false;
    }
}

unsigned MainWindow::source_widest_bytes() const
{
    // The first rows stand for the rest: a trace's messages mostly keep their lengths, and reading
    // every row of a long trace would read the whole file.
    constexpr int looked_at = 256; // as many as the sizing when rows are inserted looks at
    unsigned widest = 0;
    Frame frame{};
    for (int row = 0; row < std::min(model_->rowCount(), looked_at) && widest < payload_line_bytes; ++row)
        if (model_->source_frame(static_cast<std::size_t>(row), frame) && !(frame.flags & RTR))
            widest = std::max<unsigned>(widest, std::min<unsigned>(frame.length, payload_line_bytes));
    return widest;
}

void MainWindow::set_row_count(std::size_t rows)
{
    if (!model_)
        return;
    model_->set_row_count(rows);
    // The longest payload: only rows appended since the last look are read, unless the rows were
    // rebuilt (the first or the last row seen is another frame now).
    const Engine& e = *engine_;
    const std::size_t count = std::min(rows, e.row_count());
    auto frame_of = [&](std::size_t row) { return e.row_at(static_cast<unsigned>(row)).frame; };
    if (count < scanned_rows_ || (scanned_rows_ > 0 && (frame_of(0) != scanned_first_ ||
                                                        frame_of(scanned_rows_ - 1) != scanned_last_))) {
        scanned_rows_ = 0;
        widest_bytes_ = 0;
    }
    const unsigned before = widest_bytes_;
    for (std::size_t row = scanned_rows_; row < count && widest_bytes_ < payload_line_bytes; ++row) {
        const DisplayRow at = e.row_at(static_cast<unsigned>(row));
        if (at.offset != 0) {
            widest_bytes_ = payload_line_bytes;
            break;
        }
        const Frame& frame = e.store()[at.frame];
        if (!(frame.flags & RTR))
            widest_bytes_ =
                std::max<unsigned>(widest_bytes_, std::min<unsigned>(frame.length, payload_line_bytes));
    }
    scanned_rows_ = count;
    if (count > 0) {
        scanned_first_ = frame_of(0);
        scanned_last_ = frame_of(count - 1);
    }
    if (widest_bytes_ != before || count == 0)
        size_data_column();
    track_changes();
    each_feature([](WindowFeature& f) { f.rows_changed(); });
}

void MainWindow::ensure_visible(std::size_t row)
{
    if (!model_ || row >= shown_rows())
        return;
    // Our own scrolling must not count as the user's.
    scrolling_ = true;
    // The scroll range follows new rows only on the view's next layout; bring it up to date first.
    QMetaObject::invokeMethod(controls_.grid, "updateGeometries", Qt::DirectConnection);
    controls_.grid->scrollTo(controls_.grid->model()->index(view_row(row), 0),
                             QAbstractItemView::EnsureVisible);
    scrolling_ = false;
}

void MainWindow::invalidate_list()
{
    if (controls_.grid)
        controls_.grid->viewport()->update();
}

void MainWindow::invalidate_data_columns()
{
    QTableView* grid = controls_.grid;
    if (!grid)
        return;
    // The time-dependent cells (Data, Rate, State) and everything right of the leftmost of them.
    int left = grid->viewport()->width();
    for (Column c : {Column::data, Column::rate, Column::state})
        if (!grid->isColumnHidden(section(c)))
            left = std::min(left, grid->columnViewportPosition(section(c)));
    QRect area = grid->viewport()->rect();
    if (left > area.left())
        area.setLeft(left);
    grid->viewport()->update(area);
}

} // namespace tvr
