// What the main window offers the features that plug into it: the engine's parts they use, the
// dialogs, menus and actions by id, places in the layout, the frame list and the model it shows, the
// status line, and the error guard. A feature holds a WindowHost& and never sees the window's own
// class, nor the whole engine: it includes the small headers of the parts it reads.
#pragma once

#include "ui/common/theme.h"
#include "ui/shell/window_feature.h"

#include <QKeySequence>
#include <QString>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QAbstractItemModel;
class QAction;
class QMenu;
class QTableView;
class QWidget;

namespace tvr {

class CaptureControl;
class CaptureState;
class Clock;
class Dialogs;
class FilterBoxes;
class FrameTableModel;
class FrameView;
class RecordingControl;
class TraceOpening;
class TransportFeed;
struct Controls;
struct Frame;

// The menus of the menu bar, in their order.
enum class MenuId { file, edit, capture, view, help };

// Where a feature's widget goes: under the list (beside_list: a panel that shares the list's height,
// as the plot does by default), in the bar above the status lines (as the Find bar is), to the right
// of the list (sharing its width), or in a tab of its own beside the list's tab. A panel placed
// again moves; one placed right of the list or in a tab goes back under the list once it is hidden.
enum class Place { beside_list, bar, right_of_list, list_tab };

// How the rows of the model a feature shows map to the engine's rows and back (-1: no such row).
struct RowMapping {
    std::function<int(int view_row)> to_engine;
    std::function<int(int engine_row)> to_view;
};

class WindowHost {
public:
    // The retained frames and the list's rows (engine/frame_view.h).
    virtual FrameView& frames() = 0;
    virtual const FrameView& frames() const = 0;
    // Whether a capture runs, its loss and the status text (engine/capture_state.h).
    virtual const CaptureState& capture_state() const = 0;
    // Putting something else in place of the capture (engine/capture_control.h).
    virtual CaptureControl& capture_control() = 0;
    // The disk recording's plan and recorder (engine/recording_control.h).
    virtual RecordingControl& recording() = 0;
    // Open trace (engine/trace_opening.h).
    virtual TraceOpening& traces() = 0;
    // The transport protocols' messages (engine/transport_feed.h).
    virtual TransportFeed& transport() = 0;
    virtual const TransportFeed& transport() const = 0;
    virtual Dialogs& dialogs() = 0;
    virtual const Clock& clock() const = 0;
    // The window as a widget: the owner of boxes, the target of drops and shortcuts.
    virtual QWidget& widget() = 0;
    // The filter boxes as the engine reads them (message names as their identifiers).
    virtual const FilterBoxes& filter_boxes() const = 0;
    // The controls on the canvas (device, capture, filter and list rows).
    virtual const Controls& canvas_controls() const = 0;

    // Menus and actions by id. An added action carries `id` as its object name, works as a key
    // wherever the focus is in the window, and can be found again with action().
    virtual QMenu* menu(MenuId menu) = 0;
    virtual QAction* add_action(MenuId menu, std::string_view id, const QString& text,
                                const QKeySequence& keys = {}) = 0;
    virtual QAction* action(std::string_view id) const = 0;

    // Puts a feature's widget in the layout; the window owns it from then on.
    virtual void place(Place where, QWidget* widget) = 0;

    // The frame list, the engine's model of it, and the model it shows (the engine's, or one over it
    // with the mapping of its rows).
    virtual QTableView& list() = 0;
    virtual FrameTableModel& model() = 0;
    virtual void show_list_model(QAbstractItemModel* model, RowMapping mapping = {}) = 0;
    // The engine row of the selected (or current) list row; the engine's row count when none.
    virtual std::size_t current_row() const = 0;
    // Selects and shows an engine row (the user looks there now: Follow latest pauses).
    virtual void select_row(std::size_t row) = 0;
    // Selects several engine rows, the first current and shown.
    virtual void select_rows(const std::vector<std::size_t>& rows) = 0;
    // True while the window itself scrolls the list (to the newest row), not the user.
    virtual bool scrolling_list() const = 0;
    // Brings an engine row into view without selecting it.
    virtual void scroll_to_row(std::size_t row) = 0;
    // The list starts over (a trace opened, a new capture): the features hear list_reset().
    virtual void list_started_over() = 0;
    // Repaints the list.
    virtual void invalidate_list() = 0;

    // The status line: a short word from a feature, shown until the engine's next status.
    virtual void show_status(const QString& text) = 0;
    virtual QString status_text() const = 0;

    // Runs a handler inside the error guard: a failure becomes the error box.
    virtual void guarded(const std::function<void()>& handler) = 0;

    virtual Theme theme() const = 0;
    virtual bool scroll_log() const = 0;

    // Message names of a loaded signal database, for whoever finds or shows by name; empty when none.
    virtual void set_message_names(std::function<std::string(const Frame&)> name_of) = 0;
    virtual const std::function<std::string(const Frame&)>& message_names() const = 0;

    // Another feature of the window by type; nullptr when it has none.
    template <class F> F* feature() const
    {
        for (WindowFeature* f : feature_list())
            if (auto* found = dynamic_cast<F*>(f))
                return found;
        return nullptr;
    }

protected:
    ~WindowHost() = default;
    virtual std::vector<WindowFeature*> feature_list() const = 0;
};

} // namespace tvr
