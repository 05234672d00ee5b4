// Keyboard focus and scrolling of the canvas: wheel steps, arrow keys between buttons, and
// bringing a focused control into view.
#include "ui/shell/main_window.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

namespace tvr {

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == scroll_->viewport() && event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const bool shift = wheel->modifiers() & Qt::ShiftModifier;
        const QPoint delta = wheel->angleDelta();
        wheel_scroll(delta.y() != 0 ? delta.y() : delta.x(), shift || delta.y() == 0);
        return true;
    }
    if (watched == controls_.grid && event->type() == QEvent::KeyPress) {
        bool taken = false;
        auto* key = static_cast<QKeyEvent*>(event);
        each_feature([&taken, key](WindowFeature& f) { taken = taken || f.list_key(key); });
        if (taken)
            return true;
    }
    // The list's viewport (the one child of the list this window watches), compared without calling
    // the list, which may be half destroyed when the window closes.
    if (event->type() == QEvent::Resize && list_side_ && watched->parent() == controls_.grid)
        show_data_column();
    if (watched == list_split_ && event->type() == QEvent::Resize)
        QMetaObject::invokeMethod(
            this, [this] { update_list_minimum(); }, Qt::QueuedConnection);
    // A panel shown or hidden, docked or detached: the list's minimum follows.
    if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) &&
        std::find(panels_.begin(), panels_.end(), watched) != panels_.end())
        QMetaObject::invokeMethod(
            this, [this] { update_list_minimum(); }, Qt::QueuedConnection);
    // A panel beside the list shown for the first time: the list keeps three fifths of the height.
    if (event->type() == QEvent::Show && watched != scroll_ &&
        list_split_->indexOf(static_cast<QWidget*>(watched)) > 0 &&
        !watched->property("tvr_shared").toBool()) {
        watched->setProperty("tvr_shared", true);
        const int height = list_split_->height();
        QList<int> sizes = list_split_->sizes();
        sizes[0] = height * 3 / 5;
        sizes[list_split_->indexOf(static_cast<QWidget*>(watched))] = height - height * 3 / 5;
        list_split_->setSizes(sizes);
    }
    if (event->type() == QEvent::KeyPress && qobject_cast<QAbstractButton*>(watched)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Left || key == Qt::Key_Up || key == Qt::Key_Right || key == Qt::Key_Down) {
            focusNextPrevChild(key == Qt::Key_Right || key == Qt::Key_Down);
            return true;
        }
    }
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        for (QLineEdit* box : {controls_.include_box, controls_.exclude_box})
            if (watched == box) {
                const bool in = event->type() == QEvent::FocusIn;
                box->setPlaceholderText(in ? QString()
                                        : box == controls_.include_box
                                            ? QStringLiteral("All IDs; e.g. 0x60?, 0x123")
                                            : QStringLiteral("None; e.g. 0x60F"));
            }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::wheel_scroll(int delta, bool horizontal)
{
    QScrollBar* bar = horizontal ? scroll_->horizontalScrollBar() : scroll_->verticalScrollBar();
    const int steps = std::abs(delta) / 120;
    for (int i = 0; i < steps; ++i)
        bar->setValue(bar->value() + (delta > 0 ? -40 : 40));
}

void MainWindow::reveal(QWidget* widget)
{
    // Tabbing to a control outside the visible part of the canvas scrolls it into view.
    if (widget && widget != canvas_ && canvas_->isAncestorOf(widget)) {
        QWidget* child = widget;
        while (child->parentWidget() && child->parentWidget() != canvas_)
            child = child->parentWidget();
        // A control cut off at the left (top) is aligned with that edge; otherwise one cut off at
        // the right (bottom) is aligned with that edge, also when it is larger than the view.
        const QRect at(child->mapTo(scroll_->viewport(), QPoint(0, 0)), child->size());
        const QSize client = scroll_->viewport()->size();
        auto align = [](QScrollBar* bar, int low, int high, int extent) {
            if (low < 0)
                bar->setValue(bar->value() + low);
            else if (high > extent)
                bar->setValue(bar->value() + high - extent);
        };
        align(scroll_->horizontalScrollBar(), at.left(), at.left() + at.width(), client.width());
        align(scroll_->verticalScrollBar(), at.top(), at.top() + at.height(), client.height());
    }
}

} // namespace tvr
