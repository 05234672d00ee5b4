/*
 * Builds the window's controls in code at fixed places on a scrollable canvas and joins them to an
 * Engine, which does the capturing, filtering and recording. User commands run inside guarded(),
 * which turns an exception into a message box, while the two timers hand failures to the engine
 * instead. The engine holds a reference to this window and works back through the functions under
 * "Window boundary", which read and change the controls. device_index_ and protocol_index_
 * remember the last accepted choices, and widening_ marks column resizes made by the program. The
 * engine has to exist before the grid's model is made, and both timers have to be stopped before
 * it is destroyed.
 */
#include "ui/main_window.h"

#include "ui/application.h"
#include "ui/details.h"
#include "ui/frame_table.h"
#include "ui/manual.h"
#include "ui/open_trace.h"
#include "ui/version.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QKeyEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>

// The images live in the window library; a static library must register its resources itself.
static void load_images()
{
    // The macro declares a function at global scope, so this helper has to stand outside the
    // namespace.
    Q_INIT_RESOURCE(tracelet);
}

namespace tvr {
namespace {

constexpr char guard_caption[] = "Nelvar Tracelet V2";

QString qt_text(const std::string& utf8)
{
    // The length is passed explicitly, so a zero byte inside the text does not cut it short.
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QPushButton* button(QWidget* parent, const char* caption, const char* name)
{
    auto* b = new QPushButton(QString::fromLatin1(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

// The order of `items` matters beyond the display: other functions compare currentIndex() with
// fixed numbers, for instance 1 for LIN in the protocol box. Reordering a list means changing
// those functions too.
QComboBox* drop_down(QWidget* parent, std::initializer_list<const char*> items, int selected,
                     const char* name)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    for (const char* item : items)
        box->addItem(QString::fromLatin1(item));
    // Selecting from code emits no activated() signal, so neither this nor a later
    // setCurrentIndex() runs the command tied to a drop-down.
    box->setCurrentIndex(selected);
    return box;
}

QCheckBox* check_box(QWidget* parent, const char* caption, bool checked, const char* name)
{
    auto* box = new QCheckBox(QString::fromLatin1(caption), parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setChecked(checked);
    return box;
}

QLineEdit* edit(QWidget* parent, const char* cue, const char* name)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setPlaceholderText(QString::fromLatin1(cue));
    return box;
}

// The window's own rule brings a newly focused control into view (MainWindow::reveal); the
// scroll area's Tab handling would otherwise scroll again afterwards, centring a control that is
// larger than the view.
class CanvasScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    // QWidget's version passes the request up to the window, which moves the focus along the tab
    // order without scrolling.
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};

} // namespace

bool demo_requested(const QStringList& arguments)
{
    // The first argument is the program's own name, so the switch counts only when it stands
    // alone: "--demo" followed by anything else is not a demo request.
    return arguments.size() == 2 && arguments[1] == QStringLiteral("--demo");
}

// The engine is created in the initializer list, before the canvas and the controls. Boundary
// functions therefore have to cope with control pointers that are still null.
MainWindow::MainWindow(Dialogs& dialogs, const Clock& clock, QWidget* parent)
    : QMainWindow(parent), dialogs_(dialogs), clock_(clock), engine_(std::make_unique<Engine>(*this, clock))
{
    // Both values go into one arg() call, which fills the places in a single pass; a percent sign
    // in the first value cannot be taken for a place.
    setWindowTitle(
        QStringLiteral("Nelvar Tracelet V2 %1 %2").arg(QLatin1String(edition), QLatin1String(version)));
    load_images();
    setWindowIcon(application_icon());
    program_folder_ = QCoreApplication::applicationDirPath();

    build_menu();
    scroll_ = new CanvasScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    // The scrolled area is no stop of its own: Tab from the last control wraps to the first.
    scroll_->setFocusPolicy(Qt::NoFocus);
    // The two callbacks build their text from the engine's state at each call, so a changed status
    // needs only a redraw and no copy kept here.
    canvas_ = new Canvas([this] { return summary_text(); }, [this] { return status_text(); });
    scroll_->setWidget(canvas_);
    setCentralWidget(scroll_);

    // Control colours: dark text everywhere, white fields on the light grey body. The text colour
    // is set for enabled controls only, so that disabled ones keep the style's greyed text.
    QPalette palette = canvas_->palette();
    palette.setColor(QPalette::Window, QColor(235, 235, 235));
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(group, role, QColor(20, 20, 20));
    palette.setColor(QPalette::Base, Qt::white);
    canvas_->setPalette(palette);

    // The steps depend on each other: build_grid() needs the table made by build_controls(),
    // apply_fonts() needs its headers, and the commands need the finished buttons. An exception is
    // shown in a message box and construction goes on, so the code below can meet controls that
    // were not made.
    guarded([this] {
        build_controls();
        build_grid();
        apply_fonts();
        canvas_->set_images(QImage(QStringLiteral(":/carbon.png")), QImage(QStringLiteral(":/logo.png")));
        connect_commands();
    });

    // Precise timers: a coarse one may fire up to a twentieth of its period late.
    tick_timer_.setTimerType(Qt::PreciseTimer);
    // Five ticks a second, running for the whole life of the window.
    tick_timer_.setInterval(200);
    connect(&tick_timer_, &QTimer::timeout, this, &MainWindow::tick);
    tick_timer_.start();
    firmware_timer_.setTimerType(Qt::PreciseTimer);
    // Only the interval is set here; polling begins when start_firmware_timer() is called.
    firmware_timer_.setInterval(500);
    connect(&firmware_timer_, &QTimer::timeout, this, &MainWindow::poll_firmware);

    // The scroll area resizes the canvas with the window, so this one signal is enough to make the
    // grid follow a new window size.
    connect(canvas_, &Canvas::resized, this, &MainWindow::layout_controls);
    // The signal covers the whole application, so reveal() itself has to sort out widgets that are
    // not on the canvas.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { reveal(now); });
    // The filter gets wheel events before the scroll area does. The single steps of 40 pixels
    // match those that wheel_scroll() makes.
    scroll_->viewport()->installEventFilter(this);
    scroll_->horizontalScrollBar()->setSingleStep(40);
    scroll_->verticalScrollBar()->setSingleStep(40);
    // Arrow keys move the focus between buttons and check boxes, as in a dialog.
    for (QAbstractButton* b : canvas_->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
        b->installEventFilter(this);
    // The filter boxes' hints disappear while the box has the focus.
    for (QLineEdit* box : {controls_.include_box, controls_.exclude_box})
        if (box)
            box->installEventFilter(this);
    // The first state and layout are set by hand; afterwards layout_controls() runs when the
    // canvas is resized or the protocol changes.
    controls();
    layout_controls();
}

MainWindow::~MainWindow()
{
    // Hide while this object is whole: the base destructor would otherwise report focus changes to a
    // half-destroyed window.
    disconnect(qApp, nullptr, this, nullptr);
    hide();
    // Both timer slots use engine_ without testing it, so the timers have to stop before the
    // engine goes.
    tick_timer_.stop();
    firmware_timer_.stop();
    // The engine cancels and joins a running worker; it still talks to this window meanwhile.
    engine_.reset();
}

// At most nine tenths of the available area, and no more than 1260 by 820. With 1280 by 720
// available the result is 1152 by 648; with 1920 by 1080 both upper limits apply.
QSize MainWindow::initial_size(const QSize& available)
{
    return {std::min(1260, available.width() * 9 / 10), std::min(820, available.height() * 9 / 10)};
}

void MainWindow::place_on_screen()
{
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    // Without any screen there is no area to fit into or centre on, so only the full size is set.
    if (!s) {
        resize(1260, 820);
        return;
    }
    const QRect area = s->availableGeometry();
    // The minimum is capped by the screen area too; otherwise a small screen would get a window
    // that cannot shrink to fit it.
    setMinimumSize(std::min(600, area.width()), std::min(400, area.height()));
    const QSize size = initial_size(area.size());
    resize(size);
    // The area's own left and top are added because it need not begin at 0, as beside a task bar
    // or on a second screen. On a 1920 by 1080 area at the origin the window lands at 330, 130.
    move(area.left() + (area.width() - size.width()) / 2, area.top() + (area.height() - size.height()) / 2);
}

void MainWindow::build_menu()
{
    add_file_menu(*this, dialogs_);
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    controls_.manual = help->addAction(QStringLiteral("&User manual"));
    controls_.manual->setShortcut(QKeySequence(Qt::Key_F1));
    // F1 works whichever control has the focus, and the key never reaches that control.
    controls_.manual->setShortcutContext(Qt::ApplicationShortcut);
    // Adding the action to the window as well ties the shortcut to the window itself and not just
    // to its menu.
    addAction(controls_.manual);
    connect(controls_.manual, &QAction::triggered, this, [this] { show_manual(); });
}

void MainWindow::build_controls()
{
    // Creation order is the tab order.
    QWidget* c = canvas_;
    Controls& k = controls_;
    k.device_box = new QComboBox(c);
    k.device_box->setObjectName(QStringLiteral("device_box"));
    k.scan = button(c, "Scan USB", "scan");
    k.start = button(c, "Start", "start");
    k.stop = button(c, "Stop", "stop");
    k.demo = button(c, "Demo", "demo");
    k.export_asc = button(c, "Export ASC", "export_asc");
    k.clear = button(c, "Clear", "clear");
    k.apply = button(c, "Apply", "apply");
    // Slot n - 1 holds the button for marker n; connect_commands() relies on this.
    k.mark[0] = button(c, "Mark 1", "mark1");
    k.mark[1] = button(c, "Mark 2", "mark2");
    k.mark[2] = button(c, "Mark 3", "mark3");
    k.include_box = edit(c, "All IDs; e.g. 0x60?, 0x123", "include_box");
    k.exclude_box = edit(c, "None; e.g. 0x60F", "exclude_box");
    // update_protocol() fills this box again with the same entries on a return from LIN, so both
    // lists have to agree.
    k.bus_box = drop_down(c, {"All buses", "CAN0", "CAN1", "CAN2"}, 0, "bus_box");
    k.format_box = drop_down(c, {"Hexadecimal", "Decimal", "Binary"}, 0, "format_box");
    k.scroll_log = check_box(c, "Scroll log", false, "scroll_log");
    // Starts checked but can be changed only while "Scroll log" is checked, see controls().
    k.follow_latest = check_box(c, "Follow latest", true, "follow_latest");
    k.grid = new QTableView(c);
    k.grid->setObjectName(QStringLiteral("grid"));
    k.record_to_disk = check_box(c, "Record to disk", false, "record_to_disk");
    k.recording_file = button(c, "Recording file...", "recording_file");
    // The initial index 1 is also what split_choice() answers when there is no box.
    k.split_box = drop_down(c, {"Split: 8 MB", "Split: 32 MB", "250,000 frames"}, 1, "split_box");
    k.protocol_box = drop_down(c, {"CAN / CAN FD", "LIN"}, 0, "protocol_box");
    k.baud_label = new QLabel(QStringLiteral("LIN baud"), c);
    k.baud_label->setObjectName(QStringLiteral("baud_label"));
    k.baud_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The label and the box for the LIN speed stay hidden until update_protocol() switches to LIN.
    k.baud_label->hide();
    k.baud_box = drop_down(c, {"19,200 bit/s", "9,600 bit/s"}, 0, "baud_box");
    k.baud_box->hide();
}

void MainWindow::build_grid()
{
    QTableView* grid = controls_.grid;
    // The model asks for the number base through the callback, so set_data_format() has only to
    // change data_base_ and refresh.
    model_ = new FrameTableModel(
        *engine_, [this] { return data_base_; }, this);
    grid->setModel(model_);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSortingEnabled(false);
    // Tab moves on to the next control, not from cell to cell.
    grid->setTabKeyNavigation(false);
    grid->setWordWrap(false);
    grid->setShowGrid(true);
    grid->setAlternatingRowColors(false);
    grid->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Vertical scroll values count rows, while horizontal ones count pixels.
    grid->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // Fixed row heights and interactive columns: the view never measures a million rows.
    QHeaderView* rows = grid->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->hide();
    QHeaderView* header = grid->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    // This stops only the user from dragging columns; apply_column_set() still moves them from
    // code.
    header->setSectionsMovable(false);
    header->setSectionsClickable(false);
    header->setSortIndicatorShown(false);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setStretchLastSection(false);
    // Without a minimum of 0 the style's own minimum could override the widths that column_width()
    // gives.
    header->setMinimumSectionSize(0);
    QPalette palette = grid->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    grid->setPalette(palette);
    // This has to come after setModel(), since the header has no sections to size or move before
    // that. CAN matches the protocol box, which starts at index 0.
    apply_column_set(Protocol::can);

    // The row is captured by value as a plain number; frame_details() checks it against the
    // engine's current rows.
    connect(grid, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && index.row() >= 0)
            guarded([this, row = static_cast<unsigned>(index.row())] { frame_details(row); });
    });
    // A user who narrows the Data column gets it widened again once the drag has finished.
    connect(header, &QHeaderView::sectionResized, this, [this](int section, int, int) {
        // The flag keeps the program's own resizes out; without it each of them would queue a
        // further refresh. The refresh is queued so that it runs after the header has finished
        // with the resize and not inside its signal.
        if (section == data_column && !widening_)
            QMetaObject::invokeMethod(
                this, [this] { guarded([this] { engine_->refresh(false); }); }, Qt::QueuedConnection);
    });
}

void MainWindow::apply_fonts()
{
    // The general and fixed-pitch fonts of the desktop at the window's pixel sizes.
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // Sizes are in pixels because layout_controls() places everything in pixels; a size in points
    // would grow with the desktop's resolution setting and outgrow the boxes.
    font.setPixelSize(16);
    font.setWeight(QFont::Normal);
    // The title font is copied before the glyphs are narrowed below, so it keeps its normal width.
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
    QTableView* grid = controls_.grid;
    // The grid gets a font of its own in place of the canvas font it would inherit. Its header
    // would then take the fixed-pitch font in turn, so the general one is set there again.
    grid->setFont(mono);
    grid->horizontalHeader()->setFont(font);
    // Sections are fixed, so this one number is the height of every row: a font 18 pixels high
    // gives rows of 24.
    grid->verticalHeader()->setDefaultSectionSize(QFontMetrics(mono).height() + 6);
}

// Sets the widths, visibility and order of the columns for a protocol. Only the visual order
// changes; logical column numbers such as data_column stay valid.
void MainWindow::apply_column_set(Protocol protocol)
{
    model_->set_protocol(protocol);
    QHeaderView* header = controls_.grid->horizontalHeader();
    // Keeps the sectionResized handler from taking the resizes below for a user's drag.
    widening_ = true;
    for (int column = 0; column < column_count; ++column) {
        const int width = column_width(column, protocol, data_base_);
        // A width of 0 means that the protocol does not use the column.
        header->setSectionHidden(column, width == 0);
        if (width > 0)
            header->resizeSection(column, width);
    }
    widening_ = false;
    // Positions are filled from the left, so a move takes a section from its place or further
    // right and leaves the finished ones alone. For the order 2, 0, 1 starting from 0, 1, 2, the
    // first move brings 2 to the front and the other two find their sections already in place.
    const auto& order = column_order(protocol);
    for (int position = 0; position < column_count; ++position)
        header->moveSection(header->visualIndex(order[static_cast<std::size_t>(position)]), position);
}

void MainWindow::layout_controls()
{
    // Only the grid depends on the canvas size; the other controls have fixed coordinates.
    const int width = canvas_->width();
    const int height = canvas_->height();
    const Controls& k = controls_;
    // A control that was never made is skipped, so the layout can run after a failed build.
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
    // Leaves 24 pixels at each side and 77 below. On a canvas of 1260 by 800 the grid is 1212 by
    // 379 and ends at 723; below a canvas height of 521 it stays 100 high.
    place(k.grid, 24, 344, width - 48, std::max(100, height - 421));
    place(k.record_to_disk, 24, 261, 135, 28);
    place(k.recording_file, 168, 260, 160, 30);
    place(k.split_box, 338, 260, 145, 30);
    // With LIN the box is narrowed to end at 650, clear of the speed label at 660. The CAN width
    // of 190 would reach 690 and cover part of that label.
    const bool lin = k.protocol_box && k.protocol_box->currentIndex() == 1;
    place(k.protocol_box, 500, 260, lin ? 150 : 190, 30);
    place(k.baud_label, 660, 260, 72, 30);
    place(k.baud_box, 738, 260, 112, 30);
    canvas_->update();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Wheel turns over the canvas are handled entirely here; returning true keeps the scroll area
    // from scrolling a second time.
    if (watched == scroll_->viewport() && event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const bool shift = wheel->modifiers() & Qt::ShiftModifier;
        const QPoint delta = wheel->angleDelta();
        // The vertical turn is used when there is one, else the sideways one. Shift, or a purely
        // sideways turn, moves the horizontal bar; some platforms already report a turn with Shift
        // as sideways, which gives the same result.
        wheel_scroll(delta.y() != 0 ? delta.y() : delta.x(), shift || delta.y() == 0);
        return true;
    }
    if (event->type() == QEvent::KeyPress && qobject_cast<QAbstractButton*>(watched)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Left || key == Qt::Key_Up || key == Qt::Key_Right || key == Qt::Key_Down) {
            // The focus follows the whole tab order, so it can land on a drop-down or a text
            // field, where the arrow keys have their usual meaning again.
            focusNextPrevChild(key == Qt::Key_Right || key == Qt::Key_Down);
            return true;
        }
    }
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        for (QLineEdit* box : {controls_.include_box, controls_.exclude_box})
            if (watched == box) {
                const bool in = event->type() == QEvent::FocusIn;
                // The hints repeat those given in build_controls(); a new wording has to go into
                // both places.
                box->setPlaceholderText(in ? QString()
                                        : box == controls_.include_box
                                            ? QStringLiteral("All IDs; e.g. 0x60?, 0x123")
                                            : QStringLiteral("None; e.g. 0x60F"));
            }
    }
    // Focus events are passed on, so the box still handles them itself.
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::wheel_scroll(int delta, bool horizontal)
{
    QScrollBar* bar = horizontal ? scroll_->horizontalScrollBar() : scroll_->verticalScrollBar();
    // One wheel notch is 120 units and moves the bar by 40 pixels. A delta of -240 makes two
    // steps, 80 pixels down or to the right; a positive delta goes the other way. The bar clamps
    // the value at its ends.
    const int steps = std::abs(delta) / 120;
    for (int i = 0; i < steps; ++i)
        bar->setValue(bar->value() + (delta > 0 ? -40 : 40));
}

// `widget` is null when the application loses the focus, and then nothing scrolls.
void MainWindow::reveal(QWidget* widget)
{
    // Tabbing to a control outside the visible part of the canvas scrolls it into view.
    if (widget && widget != canvas_ && canvas_->isAncestorOf(widget)) {
        // Focus may sit on a part inside a control, so the search climbs to the canvas's direct
        // child and the whole control is brought into view.
        QWidget* child = widget;
        while (child->parentWidget() && child->parentWidget() != canvas_)
            child = child->parentWidget();
        // A control cut off at the left (top) is aligned with that edge; otherwise one cut off at
        // the right (bottom) is aligned with that edge, also when it is larger than the view.
        const QRect at(child->mapTo(scroll_->viewport(), QPoint(0, 0)), child->size());
        const QSize client = scroll_->viewport()->size();
        auto align = [](QScrollBar* bar, int low, int high, int extent) {
            if (low < 0)
                bar->setValue(bar->value() + low);
            else if (high > extent)
                bar->setValue(bar->value() + high - extent);
        };
        // The far edge is left plus width because QRect::right() is one less than that. In a view
        // 600 high, a control from 700 to 730 moves the vertical bar on by 130; one that starts at
        // -20 moves it back by 20.
        align(scroll_->horizontalScrollBar(), at.left(), at.left() + at.width(), client.width());
        align(scroll_->verticalScrollBar(), at.top(), at.top() + at.height(), client.height());
    }
}

void MainWindow::connect_commands()
{
    const Controls& k = controls_;
    // Wraps an action so that its exceptions end in guarded(). clicked() does not come from
    // setChecked(), so checking a box from code runs no command.
    auto on_click = [this](QAbstractButton* b, std::function<void()> action) {
        connect(b, &QAbstractButton::clicked, this, [this, action = std::move(action)] { guarded(action); });
    };
    on_click(k.scan, [this] { engine_->scan_usb(); });
    on_click(k.start, [this] { engine_->start_capture(false); });
    on_click(k.demo, [this] { engine_->start_capture(true); });
    on_click(k.stop, [this] { engine_->stop_capture(); });
    // n is captured by value because the actions outlive the loop.
    for (unsigned n = 1; n <= 3; ++n)
        on_click(k.mark[n - 1], [this, n] { engine_->add_marker(n); });
    on_click(k.apply, [this] { engine_->apply_filter(); });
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

void MainWindow::device_chosen(int index)
{
    // activated() also comes when the user picks the entry already shown; that must not identify
    // the device again.
    if (index == device_index_)
        return;
    device_index_ = index;
    guarded([this] { engine_->identify_selected(false); });
}

void MainWindow::protocol_chosen(int index)
{
    if (index == protocol_index_)
        return;
    // protocol_index_ changes inside update_protocol(), so during a capture it keeps its old value
    // and the comparison below puts the box back.
    guarded([this] {
        if (!engine_->active)
            update_protocol();
    });
    // A refused switch leaves the box showing the protocol the window is in.
    if (controls_.protocol_box->currentIndex() != protocol_index_)
        controls_.protocol_box->setCurrentIndex(protocol_index_);
}

// Qt does not support exceptions that leave a slot, so commands are run through here. After a
// failure controls() is called because the handler may have stopped halfway, with the enabled
// states no longer matching the engine.
void MainWindow::guarded(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        Message box{guard_caption, e.what(), MessageIcon::error, MessageButtons::ok};
        dialogs_.message_box(this, box);
        controls();
    } catch (...) {
        Message box{guard_caption, "Unexpected failure.", MessageIcon::error, MessageButtons::ok};
        dialogs_.message_box(this, box);
        controls();
    }
}

// Failures go to the engine and not into a message box, since at five ticks a second a lasting
// fault could open box upon box.
void MainWindow::tick()
{
    try {
        engine_->tick();
    } catch (const std::exception& e) {
        engine_->tick_failure(e.what());
    } catch (...) {
        engine_->tick_failure("Unexpected failure.");
    }
}

void MainWindow::poll_firmware()
{
    try {
        // Uses the same clock that the engine was given, so the times can be compared.
        engine_->poll_main_firmware(clock_.now());
    } catch (const std::exception& e) {
        engine_->tick_failure(e.what());
    }
}

void MainWindow::show_manual()
{
    guarded([this] {
        const QStringList candidates = manual_candidates(program_folder_);
        QString found;
        // The first candidate that is an existing file wins, so the order of the list sets the
        // preference.
        for (const QString& path : candidates)
            if (QFileInfo(path).isFile()) {
                found = path;
                break;
            }
        // With nothing found, the document is not opened at all; manual_outcome() gets both
        // results and decides whether there is anything to tell.
        const bool opened = !found.isEmpty() && dialogs_.open_document(found);
        if (auto box = manual_outcome(candidates, found, opened))
            dialogs_.message_box(this, *box);
    });
}

void MainWindow::frame_details(unsigned row)
{
    // The view may still name a row that the engine has since dropped, so the row is checked here.
    if (row >= engine_->row_count())
        return;
    // `row` counts displayed rows while `frame` is an index into the records, so each number needs
    // its own range check.
    const DisplayRow at = engine_->row_at(row);
    if (at.frame >= engine_->records.size())
        return;
    Message box{"Frame details", frame_details_text(engine_->records[at.frame], engine_->tick_hz),
                MessageIcon::none, MessageButtons::ok};
    dialogs_.message_box(this, box);
}

// Takes the window over to the protocol chosen in the box. Called only while no capture is active.
void MainWindow::update_protocol()
{
    const bool lin = controls_.protocol_box->currentIndex() == 1;
    protocol_index_ = lin ? 1 : 0;
    controls_.baud_box->setVisible(lin);
    controls_.baud_label->setVisible(lin);
    // Needed here because the width of the protocol box depends on the choice and no resize will
    // follow.
    layout_controls();
    apply_column_set(lin ? Protocol::lin : Protocol::can);
    QComboBox* bus = controls_.bus_box;
    // The old bus choice is dropped, because an index from the CAN list has no meaning in the LIN
    // list.
    bus->clear();
    if (lin)
        bus->addItem(QStringLiteral("LIN0"));
    else
        bus->addItems({QStringLiteral("All buses"), QStringLiteral("CAN0"), QStringLiteral("CAN1"),
                       QStringLiteral("CAN2")});
    bus->setCurrentIndex(0);
    // The engine comes last, so that whatever it asks of the window is already answered for the
    // new protocol.
    engine_->select_protocol(lin);
}

void MainWindow::set_data_format(int index)
{
    // Follows the order of the format box: 0 is hexadecimal, 1 decimal, 2 binary.
    data_base_ = index == 1 ? 10 : index == 2 ? 2 : 16;
    widening_ = true;
    controls_.grid->horizontalHeader()->resizeSection(data_column, data_base_ == 2 ? 690 : 350);
    widening_ = false;
    engine_->refresh(false);
}

void MainWindow::scroll_log_clicked()
{
    controls_.grid->clearSelection();
    engine_->refresh(true);
}

void MainWindow::lin_baud_chosen()
{
    // The speed is not handed over here; the engine can get it through lin_baud().
    if (engine_->active)
        return;
    engine_->status = "LIN speed: " + std::to_string(lin_baud()) + " bit/s. Applied when capture starts.";
    repaint();
}

QString MainWindow::summary_text() const
{
    const Engine& e = *engine_;
    // While there is a recorder its count is shown, otherwise the number of frames in memory.
    const unsigned long long frames = e.recorder ? e.recorder->count() : e.records.size();
    QString text = QStringLiteral("%1 frames / %2 IDs / %3 marks / ")
                       .arg(frames)
                       .arg(static_cast<unsigned>(e.stats.size()))
                       .arg(static_cast<unsigned>(e.marker_events.size()));
    // The loss is given as a lower bound, and only when the capture can vouch for it. A line might
    // read "1200 frames / 14 IDs / 2 marks / lost >= 0".
    if (e.capture_integrity)
        text += QStringLiteral("lost >= %1").arg(e.capture_dropped);
    else
        text += QStringLiteral("loss unknown");
    return text;
}

QString MainWindow::status_text() const
{
    return qt_text(engine_->status);
}

// Window boundary -------------------------------------------------------------------------------

unsigned MainWindow::lin_baud() const
{
    // 0 stands for "not LIN", so a caller can tell the protocol from the answer.
    if (!controls_.protocol_box || controls_.protocol_box->currentIndex() != 1)
        return 0;
    return controls_.baud_box->currentIndex() == 1 ? 9600 : 19200;
}

bool MainWindow::record_to_disk() const
{
    return controls_.record_to_disk && controls_.record_to_disk->isChecked();
}

void MainWindow::set_record_to_disk(bool checked)
{
    if (controls_.record_to_disk)
        controls_.record_to_disk->setChecked(checked);
}

int MainWindow::split_choice() const
{
    return controls_.split_box ? controls_.split_box->currentIndex() : 1;
}

bool MainWindow::scroll_log() const
{
    return controls_.scroll_log && controls_.scroll_log->isChecked();
}

bool MainWindow::follow_latest() const
{
    return controls_.follow_latest && controls_.follow_latest->isChecked();
}

int MainWindow::bus_choice() const
{
    // The index is -1 while the list is empty, as between clear() and the refilling in
    // update_protocol(); that counts as the first entry.
    return controls_.bus_box ? std::max(0, controls_.bus_box->currentIndex()) : 0;
}

std::u16string MainWindow::include_text() const
{
    return controls_.include_box ? controls_.include_box->text().toStdU16String() : std::u16string{};
}

std::u16string MainWindow::exclude_text() const
{
    return controls_.exclude_box ? controls_.exclude_box->text().toStdU16String() : std::u16string{};
}

void MainWindow::set_include_text(const std::u16string& text)
{
    // Changes only the text; in this window it is the Apply button that puts a filter into effect.
    if (controls_.include_box)
        controls_.include_box->setText(QString::fromStdU16String(text));
}

void MainWindow::set_exclude_text(const std::u16string& text)
{
    if (controls_.exclude_box)
        controls_.exclude_box->setText(QString::fromStdU16String(text));
}

// Brings the enabled states into line with the engine. It has to run after a change to the capture
// state, the records or the "Scroll log" box, since nothing here watches them.
void MainWindow::controls()
{
    const Controls& k = controls_;
    // A failure before the grid was made also leads here through guarded(), and then there is
    // little to update.
    if (!k.grid)
        return;
    const Engine& e = *engine_;
    const bool idle = !e.active && !e.boot_waiting;
    // The casts give the braced list a single element type; pointers to different classes would
    // not compile.
    for (QWidget* w : {static_cast<QWidget*>(k.scan), static_cast<QWidget*>(k.device_box),
                       static_cast<QWidget*>(k.start), static_cast<QWidget*>(k.demo),
                       static_cast<QWidget*>(k.clear), static_cast<QWidget*>(k.record_to_disk),
                       static_cast<QWidget*>(k.recording_file), static_cast<QWidget*>(k.split_box),
                       static_cast<QWidget*>(k.protocol_box), static_cast<QWidget*>(k.baud_box)})
        w->setEnabled(idle);
    k.stop->setEnabled(e.active);
    k.follow_latest->setEnabled(k.scroll_log->isChecked());
    // Export needs at least one displayed frame, so a filter that hides everything disables it.
    k.export_asc->setEnabled(!e.active && !e.visible.empty());
    for (QPushButton* mark : k.mark)
        mark->setEnabled(!e.records.empty());
}

void MainWindow::repaint()
{
    if (canvas_)
        canvas_->repaint_lines();
}

MessageAnswer MainWindow::message_box(const Message& box)
{
    return dialogs_.message_box(this, box);
}

void MainWindow::widen_data_column()
{
    if (!controls_.grid)
        return;
    const int w0 = QFontMetrics(mono_).horizontalAdvance(QLatin1Char('0'));
    // Characters per byte including a gap: 8 + 1 in binary, 3 + 1 in decimal, 2 + 1 in
    // hexadecimal.
    const int per_byte = data_base_ == 2 ? 9 : data_base_ == 10 ? 4 : 3;
    // Room for 16 bytes plus 12 pixels. With digits 9 pixels wide that is 444 for hexadecimal and
    // 1308 for binary.
    const int needed = 12 + per_byte * w0 * 16;
    QHeaderView* header = controls_.grid->horizontalHeader();
    // The column is only ever widened here, so a greater width chosen by the user stays.
    if (header->sectionSize(data_column) < needed) {
        widening_ = true;
        header->resizeSection(data_column, needed);
        widening_ = false;
    }
}

void MainWindow::set_row_count(std::size_t rows)
{
    if (model_)
        model_->set_row_count(rows);
}

void MainWindow::ensure_visible(std::size_t row)
{
    // A row that the model does not hold yet is ignored, so set_row_count() has to come first for
    // new rows.
    if (!model_ || row >= static_cast<std::size_t>(model_->rowCount()))
        return;
    // The scroll range follows new rows only on the view's next layout; bring it up to date first.
    QMetaObject::invokeMethod(controls_.grid, "updateGeometries", Qt::DirectConnection);
    controls_.grid->scrollTo(model_->index(static_cast<int>(row), 0), QAbstractItemView::EnsureVisible);
}

void MainWindow::invalidate_list()
{
    // The table paints on its viewport, so that is the widget to update. This schedules a redraw
    // and tells the view nothing about changed rows.
    if (controls_.grid)
        controls_.grid->viewport()->update();
}

void MainWindow::invalidate_data_columns()
{
    QTableView* grid = controls_.grid;
    if (!grid)
        return;
    // The position is negative when the column starts left of the view, and then the whole
    // viewport is redrawn. Otherwise the area runs from the column to the right edge: with the
    // column at 420 in a view 1200 wide, 780 pixels.
    const int left = grid->columnViewportPosition(data_column);
    QRect area = grid->viewport()->rect();
    if (left > area.left())
        area.setLeft(left);
    grid->viewport()->update(area);
}

int MainWindow::selected_device() const
{
    return controls_.device_box ? controls_.device_box->currentIndex() : -1;
}

void MainWindow::set_device_entries(const std::vector<std::string>& labels)
{
    QComboBox* box = controls_.device_box;
    if (!box)
        return;
    box->clear();
    for (const std::string& label : labels)
        box->addItem(qt_text(label));
    // An empty drop-down selects the first entry added to it, so the selection has to be cleared
    // after the filling. With device_index_ at -1 too, the user's next choice counts as new
    // whichever entry it is.
    box->setCurrentIndex(-1);
    device_index_ = -1;
}

void MainWindow::set_device_entry(int index, const std::string& label)
{
    // Renames the entry in place, which keeps the selection.
    if (controls_.device_box && index >= 0 && index < controls_.device_box->count())
        controls_.device_box->setItemText(index, qt_text(label));
}

void MainWindow::select_device(int index)
{
    QComboBox* box = controls_.device_box;
    if (!box)
        return;
    // An index outside the list clears the selection. The result is read back into device_index_,
    // so picking the same entry by hand afterwards is no new choice.
    box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
    device_index_ = box->currentIndex();
}

void MainWindow::start_firmware_timer()
{
    // Starting a timer that already runs begins its interval anew, so the first poll comes 500 ms
    // after the latest call.
    firmware_timer_.start();
}

void MainWindow::stop_firmware_timer()
{
    firmware_timer_.stop();
}

std::filesystem::path MainWindow::choose_file(FileChoice use)
{
    return dialogs_.choose_file(this, use);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // With no engine left there is nothing to stop or to ask about.
    if (!engine_) {
        event->accept();
        return;
    }
    // Stays true if the handler throws, so after the message the window still closes and a fault
    // cannot hold it open.
    bool close = true;
    guarded([this, &close] {
        if (engine_->active) {
            engine_->stop_capture();
        } else {
            // The worker is joined and its results collected before the question below, so that
            // the question covers them too.
            engine_->join_worker();
            engine_->collect();
        }
        close = engine_->confirm_discard();
    });
    if (close)
        event->accept();
    else
        event->ignore();
}

} // namespace tvr
