/*
 * Paints the window's backdrop: a textured band with logo and title, the fixed captions below it,
 * and a summary line. Fonts, images, colours and the summary's rectangle are pushed in through
 * setters, which store them and request a repaint. The summary's text is instead pulled from a
 * callback whenever painting or a tooltip needs it, so a change of text alone shows only after
 * repaint_lines() or another repaint. Compact mode leaves just the background and the summary.
 */
#include "ui/shell/canvas.h"

#include "ui/shell/version.h"

#include <QHelpEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>

namespace tvr {
namespace {

constexpr int band_height = 84;

} // namespace

Canvas::Canvas(std::function<QString()> summary, QWidget* parent)
    : QWidget(parent), summary_text_(std::move(summary)), colours_(theme_colours(Theme::light))
{
    // Qt no longer clears the widget before painting, so paintEvent() has to cover the whole
    // update area itself; its first fillRect() does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(canvas_min_width, canvas_min_height);
}

void Canvas::set_fonts(const PanelFonts& fonts)
{
    fonts_ = fonts;
    update();
}

void Canvas::set_images(QImage carbon, QImage logo)
{
    carbon_ = std::move(carbon);
    logo_ = std::move(logo);
    update();
}

QString Canvas::title_text()
{
    return QStringLiteral("Nelvar Tracelet");
}

QString Canvas::subtitle_text()
{
    return QStringLiteral("%1  |  V2 %2  |  USB CAN interface")
        .arg(QLatin1String(edition), QLatin1String(version));
}

void Canvas::set_colours(const ThemeColours& colours)
{
    colours_ = colours;
    update();
}

void Canvas::repaint_lines()
{
    // The margins also refresh pixels just outside the rectangle. A summary with its top at 92 is
    // repainted from row 84, just under the band, so paintEvent() can skip the band's images.
    update(summary_.adjusted(-8, -8, 8, 2));
}

void Canvas::set_summary_rect(const QRect& rect)
{
    summary_ = rect;
    update();
}

void Canvas::set_compact(bool compact)
{
    compact_ = compact;
    update();
}

bool Canvas::event(QEvent* event)
{
    // The summary, cut short in the tool row, in full under the pointer.
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (summary_.contains(help->pos()))
            QToolTip::showText(help->globalPos(), summary_text_(), this, summary_);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void Canvas::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    emit resized();
}

void Canvas::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    const int w = width(), h = height();
    p.fillRect(event->rect(), colours_.body);

    p.setRenderHint(QPainter::TextAntialiasing);
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
    // Summary and status are cut with an ellipsis when they do not fit; drawText shows "&" as is.
    auto line = [&](const QRect& rect, const QString& text, int align) {
        if (rect.width() <= 0)
            return;
        const QString shown = p.fontMetrics().elidedText(text, Qt::ElideRight, rect.width());
        p.drawText(rect, align | Qt::TextSingleLine, shown);
    };
    if (compact_) {
        p.setFont(fonts_.font);
        p.setPen(colours_.text);
        line(summary_, summary_text_(), Qt::AlignLeft | Qt::AlignVCenter);
        return;
    }

    const QRect band(0, 0, w, band_height);
    if (event->rect().intersects(band)) {
        p.fillRect(band, colours_.band);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The image is drawn 200 pixels up and clipped to the band, so its rows 200 to 283 land on
        // rows 0 to 83, repeated every image width. The null check also guards the loop, which
        // would not advance with a width of 0.
        if (!carbon_.isNull()) {
            p.save();
            p.setClipRect(band);
            // The texture's rows from 200 down fill the band.
            for (int x = 0; x < w; x += carbon_.width())
                p.drawImage(QPoint(x, -200), carbon_);
            p.restore();
        }
        // The width is fixed and the height follows the image's proportions: a logo of 340 by 100
        // is drawn 170 by 50.
        if (!logo_.isNull() && logo_.width() > 0)
            p.drawImage(QRect(18, 25, 170, 170 * logo_.height() / logo_.width()), logo_);
    }

    auto text_at = [&](int x, int y, const QString& text) { p.drawText(QRect(x, y, w, h), flags, text); };
    p.setFont(fonts_.title);
    p.setPen(colours_.title);
    text_at(230, 12, title_text());
    p.setFont(fonts_.font);
    p.setPen(colours_.subtitle);
    text_at(232, 48, subtitle_text());

    p.setPen(colours_.text);
    text_at(24, 92, QStringLiteral("DEVICE"));
    text_at(24, 152, QStringLiteral("INCLUDE IDs"));
    text_at(248, 152, QStringLiteral("EXCLUDE IDs"));
    text_at(472, 152, QStringLiteral("BUS"));
    text_at(710, 152, QStringLiteral("DATA FORMAT"));
    line(summary_, summary_text_(), Qt::AlignLeft | Qt::AlignTop);
}

} // namespace tvr
