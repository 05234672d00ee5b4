// The frame list's scroll bar over a frame source longer than the rows the model holds at once
// (FrameTableModel::window_rows; a view keeps some bytes per row, so a window of the source is
// shown): a bar laid over the list's own that spans every frame of the source. Dragging it moves
// the model's window there and the list with it; the list's own scrolling (wheel, keys, Find, Go to
// time) moves the bar along; Home and End go to the source's ends.
#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>

class QScrollBar;
class QTableView;

namespace tvr {

class FrameTableModel;

class SpanScrollBar : public QObject {
    Q_OBJECT
public:
    // The bar is a child of the list's scroll bar area and lives as long as the list does.
    SpanScrollBar(QTableView& list, FrameTableModel& model);

    // Shown only while the model shows a source longer than its window.
    QScrollBar& bar() { return *bar_; }
    // Source positions per unit of the bar (more than one only past what an int counts).
    std::uint64_t unit() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    void moved(int value);
    // Chooses the source's first or last frame, moving the window there.
    void choose_end(bool first);

    QTableView& list_;
    QPointer<FrameTableModel> model_; // may go first while the window is taken down
    QScrollBar* own_;                 // the list's own bar: goes with the list
    QScrollBar* bar_;
    bool moving_ = false;
};

} // namespace tvr
