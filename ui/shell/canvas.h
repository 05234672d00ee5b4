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
    // Where the summary line is drawn (the window places it with the controls).
    void set_summary_rect(const QRect& rect);
    // Compact: no header band and no labels; the controls stand in one tool row.
    void set_compact(bool compact);

    // Missing images are simply not drawn.
    void set_images(QImage carbon, QImage logo);

    static QString title_text();
    static QString subtitle_text();

signals:
    void resized();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::function<QString()> summary_text_;
    ThemeColours colours_;
    PanelFonts fonts_;
    QImage carbon_;
    QImage logo_;
    QRect summary_;
    bool compact_ = false;
};

} // namespace tvr
