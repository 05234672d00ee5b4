// The scrolled content of the main window: it carries the controls and paints everything that is
// not a control (header band, labels, summary line).
#pragma once

#include "ui/common/theme.h"

#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>

namespace tvr {

inline constexpr int canvas_min_width = 1140;
// The controls and at least 100 units of the frame list; the status lines are below the canvas.
inline constexpr int canvas_min_height = 444;

struct PanelFonts {
    QFont font;
    QFont title;
};

class Canvas : public QWidget {
    Q_OBJECT
public:
    // `summary` is asked for its text at every paint.
    explicit Canvas(std::function<QString()> summary, QWidget* parent = nullptr);

    void set_fonts(const PanelFonts& fonts);
    void set_colours(const ThemeColours& colours);
    // Redraws only the summary line.
    void repaint_lines();

    // Missing images are simply not drawn.
    void set_images(QImage carbon, QImage logo);

    static QString title_text();
    static QString subtitle_text();

signals:
    void resized();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::function<QString()> summary_;
    ThemeColours colours_;
    PanelFonts fonts_;
    QImage carbon_;
    QImage logo_;
};

} // namespace tvr
