#include "ui/canvas.h"

#include "ui/version.h"

#include <QPaintEvent>
#include <QPainter>

namespace tvr {
namespace {

const QColor body_colour(235, 235, 235);
const QColor band_colour(21, 21, 21);
const QColor text_colour(20, 20, 20);
const QColor subtitle_colour(210, 210, 210);
constexpr int band_height = 84;

} // namespace

Canvas::Canvas(std::function<QString()> summary, std::function<QString()> status, QWidget* parent)
    : QWidget(parent), summary_(std::move(summary)), status_(std::move(status))
{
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

QString Canvas::hint_text()
{
    return QStringLiteral(
        "Scroll log: all frames in receive order   |   Unchecked: latest frame per ID   |   "
        "Export: retained frames   |   Disk recording: full session");
}

void Canvas::repaint_lines()
{
    const int w = width(), h = height();
    update(QRect(QPoint(360, 216), QPoint(w - 360, 250)));
    update(QRect(QPoint(24, h - 64), QPoint(w - 24, h - 34)));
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
    p.fillRect(event->rect(), body_colour);

    const QRect band(0, 0, w, band_height);
    if (event->rect().intersects(band)) {
        p.fillRect(band, band_colour);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (!carbon_.isNull()) {
            p.save();
            p.setClipRect(band);
            // The texture's rows from 200 down fill the band.
            for (int x = 0; x < w; x += carbon_.width())
                p.drawImage(QPoint(x, -200), carbon_);
            p.restore();
        }
        if (!logo_.isNull() && logo_.width() > 0)
            p.drawImage(QRect(18, 25, 170, 170 * logo_.height() / logo_.width()), logo_);
    }

    p.setRenderHint(QPainter::TextAntialiasing);
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
    auto text_at = [&](int x, int y, const QString& text) { p.drawText(QRect(x, y, w, h), flags, text); };
    p.setFont(fonts_.title);
    p.setPen(Qt::white);
    text_at(230, 12, title_text());
    p.setFont(fonts_.font);
    p.setPen(subtitle_colour);
    text_at(232, 48, subtitle_text());

    p.setPen(text_colour);
    text_at(24, 92, QStringLiteral("DEVICE"));
    text_at(24, 152, QStringLiteral("INCLUDE IDs"));
    text_at(248, 152, QStringLiteral("EXCLUDE IDs"));
    text_at(472, 152, QStringLiteral("BUS"));
    text_at(710, 152, QStringLiteral("DATA FORMAT"));

    // Summary and status are cut with an ellipsis when they do not fit; drawText shows "&" as is.
    auto line = [&](const QRect& rect, const QString& text) {
        if (rect.width() <= 0)
            return;
        const QString shown = p.fontMetrics().elidedText(text, Qt::ElideRight, rect.width());
        p.drawText(rect, flags, shown);
    };
    line(QRect(QPoint(368, 224), QPoint(w - 342, 248)), summary_());
    line(QRect(QPoint(24, h - 61), QPoint(w - 24, h - 36)), status_());
    text_at(24, h - 31, hint_text());
}

} // namespace tvr
