/*
 * Paints Data cells in two ways. The model's changed_bytes_role gives a bit set: when it is 0 or
 * absent the base class paints the cell, otherwise the style draws the cell without text and the
 * groups are then drawn one by one, with a coloured box behind each changed one.
 */
#include "ui/list/data_delegate.h"

#include "ui/list/frame_table.h"

#include <QApplication>
#include <QPainter>

namespace tvr {

void DataDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const
{
    const qulonglong changed = index.data(changed_bytes_role).toULongLong();
    if (changed == 0) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The cell without its text, then a mark behind each changed group, then the text on top.
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QString text = item.text;
    item.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);

    // The style drew no text, so its text area and margin are computed here to keep the groups
    // where a plain cell has them.
    const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QFontMetrics metrics(item.font);
    painter->save();
    painter->setClipRect(area);
    painter->setFont(item.font);
    const bool selected = option.state & QStyle::State_Selected;
    painter->setPen(
        item.palette.color(QPalette::Normal, selected ? QPalette::HighlightedText : QPalette::Text));
    int x = area.left() + margin;
    int group = 0;
    for (const QString& part : text.split(QLatin1Char(' '))) {
        const int w = metrics.horizontalAdvance(part);
        const QRect box(x - 1, area.top() + 1, w + 2, area.height() - 2);
        // Bit 0 is the cell's first group, so a set of 5 marks groups 0 and 2. Shifting a 64-bit
        // value by 64 or more is undefined, hence the limit tested first. Selected rows get no
        // boxes, which would cover the highlight.
        if (group < 64 && (changed >> group & 1u) && !selected)
            painter->fillRect(box, colour_);
        painter->drawText(QRect(x, area.top(), w + 1, area.height()), Qt::AlignLeft | Qt::AlignVCenter, part);
        x += w + metrics.horizontalAdvance(QLatin1Char(' '));
        ++group;
    }
    painter->restore();
}

} // namespace tvr
