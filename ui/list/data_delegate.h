// Draws the Data cells of the frame list; the byte groups that changed a moment ago get a coloured
// background, the way bus sniffers show changing signals.
#pragma once

#include <QColor>
#include <QStyledItemDelegate>

namespace tvr {

class DataDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void set_colour(const QColor& colour) { colour_ = colour; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    QColor colour_{255, 226, 140};
};

} // namespace tvr
