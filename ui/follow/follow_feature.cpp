#include "ui/follow/follow_feature.h"

#include "engine/frame_view.h"
#include "ui/shell/window_host.h"

#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTableView>

namespace tvr {

FollowFeature::FollowFeature(WindowHost& host) : host_(host)
{
    // Scrolling away from the end pauses Follow latest; scrolling back to the end resumes it. The
    // list's own scrolling to the newest row is not the user's.
    QScrollBar* bar = host.list().verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        if (!host_.scrolling_list())
            paused_ = value < bar->maximum();
    });
    list_model_changed();
}

void FollowFeature::list_model_changed()
{
    // Selecting a row holds the list still, so that the row stays where the user chose it.
    QItemSelectionModel* selection = host_.list().selectionModel();
    connect(selection, &QItemSelectionModel::selectionChanged, this, [this, selection] {
        if (selection->hasSelection())
            paused_ = true;
    });
}

bool FollowFeature::list_key(QKeyEvent* key)
{
    QTableView& list = host_.list();
    // With no row selected, Page Up, Page Down and Home move the view: the view's own handling
    // moves its current cell instead, which sits on the first row and so moved nothing.
    const bool plain = !(key->modifiers() & (Qt::ShiftModifier | Qt::AltModifier));
    if (plain && !list.selectionModel()->hasSelection()) {
        QScrollBar* bar = list.verticalScrollBar();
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
    // End: back to the newest row, following again.
    if (key->key() == Qt::Key_End && !(key->modifiers() & Qt::ShiftModifier)) {
        list.clearSelection();
        paused_ = false;
        if (host_.frames().row_count() > 0)
            host_.scroll_to_row(host_.frames().row_count() - 1);
        return true;
    }
    return false;
}

} // namespace tvr
