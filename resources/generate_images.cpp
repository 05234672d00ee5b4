// Draws the program's own images: the application icon at every size, the carbon-fibre header
// texture and the white logo. Run it after changing a drawing and commit the PNG files it writes:
//   generate_images <output folder>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>

#include <cmath>
#include <cstdio>

namespace {

// The mark used by the icon and the logo: a rounded trace line that steps up and down like a
// captured signal, inside the unit square.
QPainterPath trace_mark()
{
    QPainterPath p;
    p.moveTo(0.10, 0.62);
    p.lineTo(0.28, 0.62);
    p.lineTo(0.36, 0.30);
    p.lineTo(0.50, 0.78);
    p.lineTo(0.62, 0.40);
    p.lineTo(0.70, 0.55);
    p.lineTo(0.90, 0.55);
    return p;
}

QImage icon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    const double margin = s / 16.0;
    QRectF tile(margin, margin, s - 2 * margin, s - 2 * margin);
    QLinearGradient body(tile.topLeft(), tile.bottomLeft());
    body.setColorAt(0, QColor(58, 62, 68));
    body.setColorAt(1, QColor(18, 19, 22));
    p.setPen(QPen(QColor(0, 0, 0, 160), std::max(1.0, s / 64.0)));
    p.setBrush(body);
    p.drawRoundedRect(tile, s * 0.18, s * 0.18);

    p.save();
    p.translate(tile.topLeft());
    p.scale(tile.width(), tile.height());
    QPen line(QColor(0, 196, 255), std::max(0.09, 2.0 / s * 1.6), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    if (size <= 24)
        line.setWidthF(0.13);
    p.setPen(line);
    p.setBrush(Qt::NoBrush);
    p.drawPath(trace_mark());
    p.restore();

    // Three marker ticks along the bottom, as in the window's Mark buttons.
    if (size >= 32) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 170, 0));
        for (int k = 0; k < 3; ++k) {
            const double cx = tile.left() + tile.width() * (0.30 + 0.20 * k);
            const double cy = tile.top() + tile.height() * 0.88;
            p.drawEllipse(QPointF(cx, cy), s * 0.035, s * 0.035);
        }
    }
    return image;
}

// A 2/2 twill weave: each cell is one flattened tow running horizontally or vertically, shaded as a
// cylinder, with a small deterministic variation so the texture does not look printed.
QImage carbon()
{
    const int w = 1275, h = 793, cell = 10;
    QImage image(w, h, QImage::Format_RGB32);
    // Per-cell brightness variation, repeating every 16 cells so the PNG stays small.
    int cell_noise[256];
    std::uint32_t seed = 12345;
    for (int& n : cell_noise) {
        seed = seed * 1664525u + 1013904223u;
        n = static_cast<int>((seed >> 24) % 5) - 2;
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int cx = x / cell, cy = y / cell;
            const bool across = ((cx + cy) / 2) % 2 == 0;
            const double t = (across ? (y % cell) : (x % cell)) + 0.5;
            const double along = (across ? (x % cell) : (y % cell)) + 0.5;
            const double shade = std::sin(t / cell * M_PI); // rounded tow
            const double edge = 0.85 + 0.15 * std::sin(along / cell * M_PI);
            int v = static_cast<int>(14 + 30 * shade * edge) + (across ? 4 : 0) +
                    cell_noise[(cy % 16) * 16 + cx % 16];
            v = std::clamp(v, 0, 255);
            image.setPixel(x, y, qRgb(v, v, v + 2));
        }
    }
    return image;
}

QImage logo()
{
    const int w = 243, h = 69;
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // Mark on the left.
    p.save();
    p.translate(4, 6);
    p.scale(57, 57);
    p.setPen(QPen(Qt::white, 0.11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(trace_mark());
    p.restore();
    p.setPen(QPen(Qt::white, 3));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(2.5, 4.5, 61, 60), 12, 12);

    // Word mark.
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(40);
    f.setWeight(QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    QPainterPath word;
    word.addText(0, 0, f, QStringLiteral("NELVAR"));
    const QRectF bounds = word.boundingRect();
    const double scale = std::min(166.0 / bounds.width(), 44.0 / bounds.height());
    p.translate(74 - bounds.left() * scale, 34.5 - bounds.center().y() * scale);
    p.scale(scale, scale);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(word);
    return image;
}

bool save(const QImage& image, const QString& path)
{
    if (image.save(path, "PNG"))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: generate_images <output folder>\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    bool ok = true;
    for (int size : {16, 24, 32, 48, 72, 128, 256})
        ok = save(icon(size), QStringLiteral("%1/icon_%2.png").arg(out).arg(size)) && ok;
    ok = save(carbon(), out + QStringLiteral("/carbon.png")) && ok;
    ok = save(logo(), out + QStringLiteral("/logo.png")) && ok;
    return ok ? 0 : 1;
}
