// The status and hint lines under the frame list. They sit below the scrolled canvas, outside it, so
// that they stay in view at every window size: the status line is the only place where a failed
// capture is reported.
#pragma once

#include "ui/common/theme.h"

#include <QFont>
#include <QWidget>
#include <functional>

namespace tvr {

// Height of the two lines with their margins, in logical units.
inline constexpr int status_lines_height = 77;
inline constexpr int status_line_compact_height = 32;

class StatusLines : public QWidget {
    Q_OBJECT
public:
    // `status` is asked for its text at every paint.
    explicit StatusLines(std::function<QString()> status, QWidget* parent = nullptr);

    void set_font(const QFont& font);
    void set_colours(const ThemeColours& colours);
    // Compact: the status line alone, without the hint line.
    void set_compact(bool compact);
    // Whether the next disk recording keeps only the events its conditions pick, which the hint says.
    void set_recording_on_conditions(bool on_conditions);

    QString hint_text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<QString()> status_;
    QFont font_;
    ThemeColours colours_;
    bool compact_ = false;
    bool on_conditions_ = false;
};

} // namespace tvr
