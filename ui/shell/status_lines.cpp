/*
 * Paints a status line and, unless compact, a hint line in a strip of fixed height. The status
 * text is fetched through a callback during painting and not stored, so a new text shows only at
 * the next repaint; the setters keep the font, colours and mode and ask for a repaint themselves.
 */
#include "ui/shell/status_lines.h"

#include <QPaintEvent>
#include <QPainter>

namespace tvr {

StatusLines::StatusLines(std::function<QString()> status, QWidget* parent)
    : QWidget(parent), status_(std::move(status)), colours_(theme_colours(Theme::light))
{
    setObjectName(QStringLiteral("status_lines"));
    // Qt no longer clears the background, so paintEvent() has to fill the area it is given.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedHeight(status_lines_height);
}

void StatusLines::set_font(const QFont& font)
{
    font_ = font;
    update();
}

void StatusLines::set_colours(const ThemeColours& colours)
{
    colours_ = colours;
    update();
}

void StatusLines::set_compact(bool compact)
{
    compact_ = compact;
    setFixedHeight(compact ? status_line_compact_height : status_lines_height);
    update();
}

void StatusLines::set_recording_on_conditions(bool on_conditions)
{
    if (on_conditions_ == on_conditions)
        return;
    on_conditions_ = on_conditions;
    update();
}

QString StatusLines::hint_text() const
{
    return QStringLiteral(
               "Scroll log: all frames in receive order   |   Unchecked: latest frame per ID   |   "
               "Export: retained frames   |   Disk recording: ") +
           (on_conditions_ ? QStringLiteral("on conditions") : QStringLiteral("full session"));
}

void StatusLines::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.fillRect(event->rect(), colours_.body);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font_);
    p.setPen(colours_.text);
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
    // The same places as under a canvas that reaches the window's bottom edge: the status line 61
    // units above it, the hint 31.
    const QRect status = compact_ ? QRect(8, 5, width() - 16, 25) : QRect(24, 16, width() - 48, 25);
    // In the full height of 77, 77 - 61 puts this line at 16 and 77 - 31 the hint at 46. A full
    // strip 48 units wide or less leaves nothing between the margins, and the text is skipped.
    if (status.width() > 0)
        p.drawText(status, flags, p.fontMetrics().elidedText(status_(), Qt::ElideRight, status.width()));
    // Unlike the status, the hint is not elided: in a narrow window its end is cut off.
    if (!compact_)
        p.drawText(QRect(24, 46, width() - 24, 30), flags, hint_text());
}

} // namespace tvr
