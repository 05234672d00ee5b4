// Building the controls, their layout on the canvas, their enabling rules and the commands they
// start.
#include "ui/shell/main_window.h"

#include "engine/engine.h"
#include "ui/common/widgets.h"
#include "ui/shell/status_lines.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>

#include <algorithm>

namespace tvr {

// Creates the window's controls, gives them fonts, places them in a full or a compact layout, and
// connects them to the engine's commands. The other methods use the pointers in controls_, many
// without a test, so the controls have to be built first. Switching the layout or the protocol
// places the controls again, because the LIN bit rate takes room only in LIN mode. User picks go
// through the chosen handlers, which compare with device_index_ or protocol_index_ to skip
// repeats; the enabling rules are derived afresh from the engine's state on each call.
void MainWindow::build_controls()
{
    // Creation order is the tab order.
    QWidget* c = canvas_;
    Controls& k = controls_;
    k.device_box = drop_down(c, {}, -1, "device_box");
    k.scan = button(c, "Scan USB", "scan");
    k.start = button(c, "Start", "start");
    k.stop = button(c, "Stop", "stop");
    k.demo = button(c, "Demo", "demo");
    k.demo_traffic = drop_down(c, {"Signals", "Transport"}, 0, "demo_traffic");
    k.demo_traffic->setToolTip(QStringLiteral(
        "What the CAN demo sends: the twelve signal messages, or J1939 and UDS / OBD-II transport traffic"));
    k.export_asc = button(c, "Export ASC", "export_asc");
    k.clear = button(c, "Clear", "clear");
    k.apply = button(c, "Apply", "apply");
    k.mark[0] = button(c, "Mark 1", "mark1");
    k.mark[1] = button(c, "Mark 2", "mark2");
    k.mark[2] = button(c, "Mark 3", "mark3");
    k.include_box = edit(c, "All IDs; e.g. 0x60?, 0x123", "include_box");
    k.exclude_box = edit(c, "None; e.g. 0x60F", "exclude_box");
    // These first items carry no data, so bus_choice goes by their position until update_bus_box
    // rebuilds the list.
    k.bus_box = drop_down(c, {"All buses", "CAN0", "CAN1", "CAN2"}, 0, "bus_box");
    k.format_box = drop_down(c, {"Hexadecimal", "Decimal", "Binary"}, 0, "format_box");
    k.scroll_log = check_box(c, "Scroll log", false, "scroll_log");
    k.follow_latest = check_box(c, "Follow latest", true, "follow_latest");
    k.grid = new QTableView(c);
    k.grid->setObjectName(QStringLiteral("grid"));
    k.record_to_disk = check_box(c, "Record to disk", false, "record_to_disk");
    k.recording_file = button(c, "Recording file...", "recording_file");
    k.split_box = drop_down(c, {"Split: 8 MB", "Split: 32 MB", "250,000 frames"}, 1, "split_box");
    k.trigger = button(c, "Trigger...", "trigger");
    k.trigger_state = new QLabel(c);
    k.trigger_state->setObjectName(QStringLiteral("trigger_state"));
    k.trigger_state->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    k.protocol_box = drop_down(c, {"CAN / CAN FD", "LIN"}, 0, "protocol_box");
    k.baud_label = new QLabel(QStringLiteral("LIN baud"), c);
    k.baud_label->setObjectName(QStringLiteral("baud_label"));
    k.baud_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The protocol box starts on CAN, so the bit rate and its label stay hidden until
    // update_protocol shows them.
    k.baud_label->hide();
    k.baud_box = drop_down(c, {"19,200 bit/s", "9,600 bit/s"}, 0, "baud_box");
    k.baud_box->hide();
}

void MainWindow::apply_fonts()
{
    // The general and fixed-pitch fonts of the desktop at the window's pixel sizes.
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // Sizes are in pixels, not points, because the layouts place the controls at fixed pixel
    // positions.
    font.setPixelSize(16);
    font.setWeight(QFont::Normal);
    // Copied before the stretch is set below, so the title keeps its normal glyph width.
    QFont title = font;
    title.setPixelSize(28);
    title.setWeight(QFont::Bold);
    // The controls have fixed sizes made for a narrow interface font; the desktop's general fonts
    // run wider at the same height, which cut off "19,200 bit/s", "250,000 frames" and the filter
    // hints. Narrowing the glyphs keeps the height and makes every text fit.
    font.setStretch(QFont::SemiCondensed);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(15);
    mono.setWeight(QFont::Normal);
    mono.setStyleHint(QFont::Monospace);
    fonts_ = {font, title};
    mono_ = mono;
    canvas_->setFont(font);
    canvas_->set_fonts(fonts_);
    status_lines_->set_font(font);
    QTableView* grid = controls_.grid;
    grid->setFont(mono);
    grid->horizontalHeader()->setFont(font);
    // The row height follows the list's own font; list_min_height multiplies this same section
    // size, so both stay in step.
    grid->verticalHeader()->setDefaultSectionSize(QFontMetrics(mono).height() + 6);
}

int MainWindow::list_top() const
{
    return compact_ ? compact_row_height : full_list_top;
}

int MainWindow::grid_min_height() const
{
    // Eight rows while a panel shares the list's height or stands by it; otherwise the canvas scrolls.
    if (list_tabs_)
        return list_min_height() + list_tabs_->tabBar()->sizeHint().height();
    // The condition groups as (docked or side) before the choice, so either one asks for the full
    // minimum height.
    return panel_docked() || list_side_ ? list_min_height() : 100;
}

int MainWindow::list_min_height() const
{
    // The header and eight rows, with the list's frame and its horizontal scroll bar.
    const QTableView* grid = controls_.grid;
    // Sums the header, the rows, the frame above and below, the scroll bar and 2 spare pixels. The
    // scroll bar counts even while it is hidden, so its appearance does not cover a row.
    return grid->horizontalHeader()->sizeHint().height() +
           min_list_rows * grid->verticalHeader()->defaultSectionSize() + 2 * grid->frameWidth() +
           grid->horizontalScrollBar()->sizeHint().height() + 2;
}

// Switches between the full layout and the single tool row, then places everything again.
void MainWindow::set_compact(bool compact)
{
    // Done before the early return, so a menu check mark that is out of step is corrected even
    // when the mode stays the same. The blocker keeps setChecked from sending the action's signals
    // as if the user had toggled it.
    if (actions_.compact && actions_.compact->isChecked() != compact) {
        const QSignalBlocker block(actions_.compact);
        actions_.compact->setChecked(compact);
    }
    if (compact == compact_)
        return;
    // Set before the buttons are changed, because the lambda below and layout_controls read the
    // new value.
    compact_ = compact;
    const Controls& k = controls_;
    // In the tool row the buttons show icons, their texts become tooltips; the check boxes keep a
    // short text.
    const auto iconic = [this](QAbstractButton* b, QStyle::StandardPixmap icon, const QString& short_text) {
        // The full text is saved on the first switch only. Later calls may find the short text on
        // the button, and saving that would lose the original.
        if (!b->property("full_text").isValid())
            b->setProperty("full_text", b->text());
        const QString full = b->property("full_text").toString();
        b->setText(compact_ ? short_text : full);
        // SP_CustomBase serves here as "no icon" for the controls that keep a short text.
        b->setIcon(compact_ && icon != QStyle::SP_CustomBase ? style()->standardIcon(icon) : QIcon());
        b->setToolTip(compact_ ? full : QString());
    };
    iconic(k.scan, QStyle::SP_BrowserReload, {});
    iconic(k.start, QStyle::SP_MediaPlay, {});
    iconic(k.stop, QStyle::SP_MediaStop, {});
    iconic(k.demo, QStyle::SP_MediaSeekForward, {});
    iconic(k.apply, QStyle::SP_DialogApplyButton, {});
    iconic(k.export_asc, QStyle::SP_DialogSaveButton, {});
    iconic(k.clear, QStyle::SP_DialogResetButton, {});
    iconic(k.recording_file, QStyle::SP_DirOpenIcon, {});
    for (int n = 0; n < 3; ++n)
        iconic(k.mark[n], QStyle::SP_CustomBase, QStringLiteral("M%1").arg(n + 1));
    iconic(k.record_to_disk, QStyle::SP_CustomBase, QStringLiteral("Rec"));
    if (k.trigger)
        iconic(k.trigger, QStyle::SP_CustomBase, QStringLiteral("Trig"));
    iconic(k.scroll_log, QStyle::SP_CustomBase, QStringLiteral("Log"));
    iconic(k.follow_latest, QStyle::SP_CustomBase, QStringLiteral("Follow"));
    canvas_->set_compact(compact_);
    status_lines_->set_compact(compact_);
    update_list_minimum();
    layout_controls();
}

// Places the controls in one row by moving x along, so a control's position depends on the widths
// of those before it.
void MainWindow::layout_compact()
{
    const int width = canvas_->width();
    const Controls& k = controls_;
    const bool lin = k.protocol_box && k.protocol_box->currentIndex() == 1;
    // Leaves 5 pixels free above and below the controls within the row.
    const int y = 5, h = compact_row_height - 10;
    int x = 8;
    // Left to right in the order of the full layout's rows; the summary takes what is left.
    const auto put = [&](QWidget* w, int cx, int after = 3) {
        // The device box starts at 8 and is 124 wide, so the next control starts at 8 + 124 + 3 =
        // 135.
        w->setGeometry(x, y, cx, h);
        x += cx + after;
    };
    put(k.device_box, 124);
    for (QWidget* w : {k.scan, k.start, k.stop})
        put(w, h + 2);
    put(k.demo, h + 2, 10);
    put(k.include_box, 104);
    put(k.exclude_box, 84);
    put(k.bus_box, 76);
    put(k.apply, h + 2, 10);
    put(k.format_box, 84, 10);
    for (QPushButton* mark : k.mark)
        put(mark, 34);
    x += 7;
    put(k.record_to_disk, 50);
    put(k.recording_file, h + 2);
    put(k.split_box, 88);
    if (k.trigger)
        put(k.trigger, 48);
    // LIN needs less room for its name, but the bit rate follows it: 54 + 3 + 90 + 3 = 150 pixels
    // against 104 + 3 = 107 for CAN.
    put(k.protocol_box, lin ? 54 : 104);
    if (lin)
        put(k.baud_box, 90);
    x += 7;
    put(k.export_asc, h + 2);
    put(k.clear, h + 2, 10);
    put(k.scroll_log, 48);
    put(k.follow_latest, 68, 10);
    // The row has no place for the label; update_protocol may have shown it just before this
    // layout runs.
    k.baud_label->setVisible(false);
    // The summary ends 8 pixels before the right edge. With a width of 1200 and x at 1100 it gets
    // 92 pixels; in a narrow window it shrinks to 0 rather than going negative.
    canvas_->set_summary_rect(QRect(x, y, std::max(0, width - 8 - x), h));
    list_area()->setGeometry(8, compact_row_height, width - 16,
                             std::max(grid_min_height(), canvas_->height() - compact_row_height));
    canvas_->update();
}

// Entry point for both layouts; the full one uses fixed positions, and only the list, the summary
// and the trigger state depend on the canvas size.
void MainWindow::layout_controls()
{
    if (compact_) {
        layout_compact();
        return;
    }
    const int width = canvas_->width();
    const int height = canvas_->height();
    const Controls& k = controls_;
    // Null controls are skipped.
    auto place = [](QWidget* w, int x, int y, int cx, int cy) {
        if (w)
            w->setGeometry(x, y, cx, cy);
    };
    // Drop-down lists show their closed height, matched to the fields beside them.
    place(k.device_box, 24, 114, 250, 28);
    place(k.scan, 286, 113, 96, 30);
    place(k.start, 396, 113, 90, 30);
    place(k.stop, 496, 113, 80, 30);
    place(k.demo, 586, 113, 112, 30);
    place(k.demo_traffic, 708, 114, 120, 28);
    place(k.export_asc, 24, 302, 112, 30);
    place(k.clear, 146, 302, 98, 30);
    place(k.apply, 597, 173, 90, 29);
    place(k.mark[0], 24, 218, 100, 30);
    place(k.mark[1], 134, 218, 100, 30);
    place(k.mark[2], 244, 218, 100, 30);
    place(k.include_box, 24, 174, 210, 27);
    place(k.exclude_box, 248, 174, 210, 27);
    place(k.bus_box, 472, 174, 115, 27);
    place(k.format_box, 710, 174, 160, 27);
    place(k.scroll_log, 256, 303, 145, 26);
    place(k.follow_latest, 413, 303, 140, 26);
    // The status lines are below the canvas now: the list reaches down to the canvas's bottom edge.
    place(list_area(), 24, full_list_top, width - 48, std::max(grid_min_height(), height - full_list_top));
    // The two points are inclusive corners: at a width of 1000 the summary runs from 368 to 658,
    // which is 291 pixels wide and 25 high.
    canvas_->set_summary_rect(QRect(QPoint(368, 224), QPoint(width - 342, 248)));
    place(k.record_to_disk, 24, 261, 135, 28);
    place(k.recording_file, 168, 260, 160, 30);
    place(k.split_box, 338, 260, 145, 30);
    const bool lin = k.protocol_box && k.protocol_box->currentIndex() == 1;
    // In LIN mode the box ends at 650, leaving room for the label at 660; in CAN mode it ends at
    // 690, just before the trigger button at 700.
    place(k.protocol_box, 500, 260, lin ? 150 : 190, 30);
    place(k.baud_label, 660, 260, 72, 30);
    k.baud_label->setVisible(lin);
    place(k.baud_box, 738, 260, 112, 30);
    // Trigger... ends the row: after the LIN bit rate, or after the protocol when that is hidden.
    const int trigger_x = lin ? 862 : 700;
    place(k.trigger, trigger_x, 260, 100, 30);
    // The state text ends 24 pixels before the right edge, like the list. At a width of 1200 in
    // CAN mode it starts at 810 and is 366 wide, ending at 1176. It keeps at least 60 pixels in a
    // narrow window.
    place(k.trigger_state, trigger_x + 110, 260, std::max(60, width - trigger_x - 134), 30);
    canvas_->update();
}

void MainWindow::connect_commands()
{
    const Controls& k = controls_;
    // The action is moved into the connection, which owns it from then on; each click runs it
    // through guarded.
    auto on_click = [this](QAbstractButton* b, std::function<void()> action) {
        connect(b, &QAbstractButton::clicked, this, [this, action = std::move(action)] { guarded(action); });
    };
    on_click(k.scan, [this] { engine_->scan_usb(); });
    // A new capture follows its newest frames again.
    on_click(k.start, [this] {
        list_started_over();
        engine_->start_capture(false);
    });
    on_click(k.demo, [this] {
        list_started_over();
        // The kind of traffic is set before the capture starts, so the demo begins with the
        // current choice.
        engine_->capture().set_demo_traffic(
            controls_.demo_traffic->currentIndex() == 1 ? DemoTraffic::Transport : DemoTraffic::Signals);
        engine_->start_capture(true);
    });
    on_click(k.stop, [this] { engine_->stop_capture(); });
    // Markers count from 1, the button array from 0. The number is captured by value because the
    // loop variable is gone when the click comes.
    for (unsigned n = 1; n <= 3; ++n)
        on_click(k.mark[n - 1], [this, n] { engine_->add_marker(n); });
    on_click(k.scroll_log, [this] { scroll_log_clicked(); });
    on_click(k.recording_file, [this] { engine_->choose_recording_file(); });
    on_click(k.export_asc, [this] { engine_->export_command(); });
    on_click(k.clear, [this] { engine_->clear_command(); });
    // Follow latest and Record to disk have no action: they are read when needed.

    // Drop-downs act on a new selection made by the user.
    connect(k.device_box, &QComboBox::activated, this, [this](int index) { device_chosen(index); });
    connect(k.protocol_box, &QComboBox::activated, this, [this](int index) { protocol_chosen(index); });
    connect(k.baud_box, &QComboBox::activated, this, [this](int) { guarded([this] { lin_baud_chosen(); }); });
    connect(k.format_box, &QComboBox::activated, this,
            [this](int index) { guarded([this, index] { set_data_format(index); }); });
}

// Qt sends activated even when the user picks the entry already shown, so a repeat is dropped here
// and does not identify the device again.
void MainWindow::device_chosen(int index)
{
    if (index == device_index_)
        return;
    device_index_ = index;
    guarded([this] { engine_->identify_selected(false); });
}

// Switches the protocol only while the engine is not active. Success shows in protocol_index_,
// which update_protocol changes; otherwise the old value is put back in the box, and since
// setCurrentIndex does not send activated, this handler is not entered again.
void MainWindow::protocol_chosen(int index)
{
    if (index == protocol_index_)
        return;
    guarded([this] {
        if (!engine_->active())
            update_protocol();
    });
    // A refused switch leaves the box showing the protocol the window is in.
    if (controls_.protocol_box->currentIndex() != protocol_index_)
        controls_.protocol_box->setCurrentIndex(protocol_index_);
}

// Brings the window, then the engine, then the features to the protocol shown in the box.
void MainWindow::update_protocol()
{
    const bool lin = controls_.protocol_box->currentIndex() == 1;
    // Recorded first, because update_bus_box below does nothing unless this is 0.
    protocol_index_ = lin ? 1 : 0;
    controls_.baud_box->setVisible(lin);
    controls_.baud_label->setVisible(lin);
    layout_controls();
    apply_column_set(lin ? Protocol::lin : Protocol::can);
    QComboBox* bus = controls_.bus_box;
    // The bus filter starts over: a choice made for one protocol does not carry into the other.
    // LIN0 carries no data and stands at index 0, so bus_choice returns 0 for it.
    bus->clear();
    if (lin)
        bus->addItem(QStringLiteral("LIN0"));
    else
        bus->addItems({QStringLiteral("All buses"), QStringLiteral("CAN0"), QStringLiteral("CAN1"),
                       QStringLiteral("CAN2")});
    bus->setCurrentIndex(0);
    // For CAN this replaces the items just added with ones that carry their bus choice; for LIN it
    // returns at once.
    update_bus_box();
    engine_->select_protocol(lin);
    each_feature([](WindowFeature& f) { f.protocol_changed(); });
}

// Lists CAN0 to CAN2 plus the further buses found in the statistics, and rebuilds the box only
// when that list differs from the one shown.
void MainWindow::update_bus_box()
{
    QComboBox* box = controls_.bus_box;
    if (!box || protocol_index_ != 0)
        return;
    const StatsMap& stats = engine_->store().stats();
    bus_box_messages_ = stats.size();
    // Statistics are ordered by bus: each bus above the logger's is met once, in order.
    std::vector<unsigned> buses = {0, 1, 2};
    // Comparing with the last bus found adds each higher bus once: entries for buses 0, 2, 5, 5, 7
    // extend the list to 0, 1, 2, 5, 7. This depends on the order of the map. Keys with the tested
    // bit set add no bus.
    for (const auto& entry : stats) {
        const MessageKey& key = entry.first;
        if ((key.second & 0x40000000u) == 0 && key.first > buses.back())
            buses.push_back(key.first);
    }
    // The chosen bus stays listed while the filter may hold it, even when the frames have left it.
    const int chosen = bus_choice();
    // A choice of 0 means all buses and needs no entry of its own.
    if (chosen > 0 &&
        std::find(buses.begin(), buses.end(), static_cast<unsigned>(chosen - 1)) == buses.end()) {
        // Choice 5 is bus 4: with 0, 1, 2, 5 listed it is appended at the end, and the sort moves
        // it before 5.
        buses.push_back(static_cast<unsigned>(chosen - 1));
        std::sort(buses.begin(), buses.end());
    }
    // The extra one is the "All buses" entry. An item without data reads as 0, which matches no
    // bus + 1, so a box filled with plain texts is always rebuilt.
    bool same = box->count() == static_cast<int>(buses.size()) + 1;
    for (std::size_t i = 0; same && i < buses.size(); ++i)
        same = box->itemData(static_cast<int>(i) + 1).toInt() == static_cast<int>(buses[i]) + 1;
    if (same)
        return;
    // Items carry the bus choice (bus + 1, 0 for all).
    box->clear();
    box->addItem(QStringLiteral("All buses"), 0);
    for (unsigned b : buses)
        box->addItem(QStringLiteral("CAN%1").arg(b), static_cast<int>(b) + 1);
    // Looked up by value because positions shift: with buses 0, 1, 2, 5 the choice 6 stands at
    // index 4, and at 5 once bus 3 is listed. The choice was read before clear, which drops the
    // selection.
    box->setCurrentIndex(std::max(0, box->findData(chosen)));
}

// Only announces the new speed; the box itself is read through lin_baud. Nothing is announced
// while the engine is active.
void MainWindow::lin_baud_chosen()
{
    if (engine_->active())
        return;
    engine_->set_status("LIN speed: " + std::to_string(lin_baud()) + " bit/s. Applied when capture starts.");
    repaint();
}

// Derives what is enabled from the engine's state. Call it after that state changes, since nothing
// here watches for it.
void MainWindow::controls()
{
    const Controls& k = controls_;
    if (!k.grid)
        return;
    const Engine& e = *engine_;
    // Waiting for the boot also blocks the setup controls, although Stop below looks only at
    // active; during that wait both Start and Stop are disabled.
    const bool idle = !e.active() && !e.boot_waiting();
    for (QWidget* w : {static_cast<QWidget*>(k.scan), static_cast<QWidget*>(k.device_box),
                       static_cast<QWidget*>(k.start), static_cast<QWidget*>(k.demo),
                       static_cast<QWidget*>(k.demo_traffic), static_cast<QWidget*>(k.clear),
                       static_cast<QWidget*>(k.record_to_disk), static_cast<QWidget*>(k.recording_file),
                       static_cast<QWidget*>(k.split_box), static_cast<QWidget*>(k.trigger),
                       static_cast<QWidget*>(k.protocol_box), static_cast<QWidget*>(k.baud_box)})
        w->setEnabled(idle);
    // The label greys with its box.
    k.baud_label->setEnabled(idle);
    k.stop->setEnabled(e.active());
    // Following the newest frame applies to the scrolling log, so the box is greyed in the
    // one-row-per-message list.
    k.follow_latest->setEnabled(k.scroll_log->isChecked());
    // Export works on the visible frames: a filter that hides everything disables it even when the
    // store holds frames.
    k.export_asc->setEnabled(!e.active() && !e.list().visible().empty());
    for (QPushButton* mark : k.mark)
        mark->setEnabled(!e.store().empty());
    // The menu commands follow the buttons they stand for.
    const Actions& a = actions_;
    // The start action stands for the whole group: the other actions are used without a test of
    // their own.
    if (a.start) {
        a.start->setEnabled(k.start->isEnabled());
        a.stop->setEnabled(k.stop->isEnabled());
        a.demo->setEnabled(k.demo->isEnabled());
        for (int n = 0; n < 3; ++n)
            a.mark[n]->setEnabled(k.mark[n]->isEnabled());
        a.scroll_log->setChecked(k.scroll_log->isChecked());
    }
}

void MainWindow::set_tab_order()
{
    // Row by row, left to right, as the controls stand on the canvas; then the list.
    const Controls& k = controls_;
    // This order differs from the creation order, for example Trigger comes after the bit rate
    // here, so a new control has to be added at its place in this list too.
    const std::initializer_list<QWidget*> order{
        k.device_box,     k.scan,        k.start,        k.stop,          k.demo,
        k.demo_traffic,   k.include_box, k.exclude_box,  k.bus_box,       k.apply,
        k.format_box,     k.mark[0],     k.mark[1],      k.mark[2],       k.record_to_disk,
        k.recording_file, k.split_box,   k.protocol_box, k.baud_box,      k.trigger,
        k.export_asc,     k.clear,       k.scroll_log,   k.follow_latest, k.grid};
    QWidget* previous = nullptr;
    for (QWidget* w : order) {
        // Each call links one pair, so the chain holds only if the pairs are set in sequence; the
        // first control has nothing before it.
        if (previous)
            setTabOrder(previous, w);
        previous = w;
    }
}

} // namespace tvr
