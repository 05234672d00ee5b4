#include "ui/list/span_scroll_bar.h"

#include "core/frame_source.h"
#include "ui/list/frame_table.h"

#include <QEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableView>
#include <algorithm>
#include <limits>

namespace tvr {

SpanScrollBar::SpanScrollBar(QTableView& list, FrameTableModel& model)
    : QObject(&list), list_(list), model_(&model), own_(list.verticalScrollBar())
{
    bar_ = new QScrollBar(Qt::Vertical, own_->parentWidget());
    bar_->setObjectName(QStringLiteral("list_span_bar"));
    bar_->setFocusPolicy(Qt::NoFocus);
    bar_->hide();
    own_->installEventFilter(this);
    list.installEventFilter(this); // after the window's own filter, so it sees the keys first
    connect(own_, &QScrollBar::valueChanged, this, [this] { follow(); });
    connect(own_, &QScrollBar::rangeChanged, this, [this] { follow(); });
    connect(&model, &QAbstractItemModel::modelReset, this, [this] { follow(); });
    connect(&model, &QAbstractItemModel::rowsInserted, this, [this] { follow(); });
    connect(bar_, &QScrollBar::valueChanged, this, [this](int value) { moved(value); });
}

std::uint64_t SpanScrollBar::unit() const
{
    const FrameSource* source = model_ ? model_->source() : nullptr;
    const std::uint64_t size = source ? source->size() : 0;
    return 1 + size / static_cast<std::uint64_t>(std::numeric_limits<int>::max());
}

void SpanScrollBar::follow()
{
    if (!model_)
        return;
    const FrameSource* source = model_->source();
    if (!source || source->size() <= model_->window_rows() || list_.model() != model_) {
        bar_->hide();
        return;
    }
    if (moving_)
        return;
    const std::uint64_t size = source->size();
    const std::uint64_t step = unit();
    // The rows in view: what the list's own bar leaves past its end.
    const auto rows = static_cast<std::uint64_t>(model_->rowCount());
    const std::uint64_t page =
        rows - std::min<std::uint64_t>(rows, static_cast<std::uint64_t>(own_->maximum()));
    const std::uint64_t last = size > page ? size - page : 0;
    const QSignalBlocker quiet(bar_);
    bar_->setRange(0, static_cast<int>(last / step));
    bar_->setPageStep(std::max(1, static_cast<int>(static_cast<std::uint64_t>(own_->pageStep()) / step)));
    bar_->setSingleStep(1);
    bar_->setValue(static_cast<int>((model_->base() + static_cast<std::uint64_t>(own_->value())) / step));
    bar_->setGeometry(own_->geometry());
    bar_->setVisible(own_->isVisibleTo(own_->parentWidget()));
    bar_->raise();
}

void SpanScrollBar::moved(int value)
{
    if (!model_ || !model_->source())
        return;
    const std::uint64_t position = static_cast<std::uint64_t>(value) * unit();
    moving_ = true;
    // The window moves when the position is outside it, or too near its end to be the top row.
    if (position < model_->base() || position - model_->base() > static_cast<std::uint64_t>(own_->maximum()))
        model_->show_position(position, true);
    QMetaObject::invokeMethod(&list_, "updateGeometries", Qt::DirectConnection);
    const auto row = static_cast<int>(std::min<std::uint64_t>(
        position - std::min(position, model_->base()), static_cast<std::uint64_t>(model_->rowCount() - 1)));
    list_.scrollTo(model_->index(row, 0), QAbstractItemView::PositionAtTop);
    moving_ = false;
}

void SpanScrollBar::choose_end(bool first)
{
    const FrameSource* source = model_ ? model_->source() : nullptr;
    if (!source || source->size() == 0)
        return;
    const std::uint64_t position = first ? 0 : source->size() - 1;
    const int column = std::max(0, list_.currentIndex().column()); // a moved window forgets it
    model_->show_position(position);
    QMetaObject::invokeMethod(&list_, "updateGeometries", Qt::DirectConnection);
    const QModelIndex chosen = model_->index(static_cast<int>(position - model_->base()), column);
    list_.selectionModel()->setCurrentIndex(chosen,
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    list_.scrollTo(chosen);
}

bool SpanScrollBar::eventFilter(QObject* watched, QEvent* event)
{
    // Only these: the list's bar sends others while it is destroyed, when nothing may be asked of it
    // (a bar that hides has lost its range first, which follow() has seen).
    const QEvent::Type type = event->type();
    // Home and End go to the trace's ends, not the window's: with no row chosen the view moves
    // there, with one (Ctrl or not) the trace's first or last frame is chosen.
    if (watched == static_cast<QObject*>(&list_) && type == QEvent::KeyPress && bar_->isVisible()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool plain = !(key->modifiers() & (Qt::ShiftModifier | Qt::AltModifier));
        const bool home = key->key() == Qt::Key_Home;
        if (plain && (home || key->key() == Qt::Key_End)) {
            if (list_.selectionModel()->hasSelection())
                choose_end(home);
            else
                bar_->triggerAction(home ? QAbstractSlider::SliderToMinimum
                                         : QAbstractSlider::SliderToMaximum);
            return true;
        }
    }
    if (watched == static_cast<QObject*>(own_) &&
        (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show))
        follow();
    return QObject::eventFilter(watched, event);
}

} // namespace tvr
