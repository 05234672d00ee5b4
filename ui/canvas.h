// The scrolled content of the main window: it carries the controls and paints everything that is
// not a control (header band, labels, summary, status and hint lines).
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>

namespace tvr {

inline constexpr int canvas_min_width = 1140;
inline constexpr int canvas_min_height = 692;

struct PanelFonts {
    QFont font;
    QFont title;
};

class Canvas : public QWidget {
    Q_OBJECT
public:
    // `summary` and `status` are asked for their texts at every paint.
    Canvas(std::function<QString()> summary, std::function<QString()> status, QWidget* parent = nullptr);

    void set_fonts(const PanelFonts& fonts);
    // Redraws only the summary and status lines.
    void repaint_lines();

    // Missing images are simply not drawn.
    void set_images(QImage carbon, QImage logo);

    static QString title_text();
    static QString subtitle_text();
    static QString hint_text();

signals:
    void resized();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::function<QString()> summary_;
    std::function<QString()> status_;
    PanelFonts fonts_;
    QImage carbon_;
    QImage logo_;
};

} // namespace tvr
