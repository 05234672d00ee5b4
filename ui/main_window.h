// The main window: every control of the capture tool on a scrolled canvas, the frame list, the
// commands, and the window side of the engine's boundary.
#pragma once

#include "engine/engine.h"
#include "engine/window.h"
#include "ui/canvas.h"
#include "ui/columns.h"
#include "ui/dialogs.h"
#include "ui/theme.h"

#include <QMainWindow>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>

class QAbstractItemModel;
class QAction;
class QDragEnterEvent;
class QDropEvent;
class QKeyEvent;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QSplitter;
class QTableView;

namespace tvr {

class FindBar;
class FrameTableModel;
class PlotLink;
class PlotPanel;
class StatusLines;
class SignalFeature;
struct ByteSignal;
struct PlotSignal;

// True when the command line after the program name is exactly "--demo" (Qt has already taken its
// own options out).
bool demo_requested(const QStringList& arguments);
// The trace files named on the command line: every argument after the program name that is not an
// option, and everything after "--".
QStringList trace_arguments(const QStringList& arguments);

// The controls the code addresses directly, also used by the tests.
struct Controls {
    QComboBox* device_box = nullptr;
    QPushButton* scan = nullptr;
    QPushButton* start = nullptr;
    QPushButton* stop = nullptr;
    QPushButton* demo = nullptr;
    QPushButton* export_asc = nullptr;
    QPushButton* clear = nullptr;
    QPushButton* apply = nullptr;
    QPushButton* mark[3] = {};
    QLineEdit* include_box = nullptr;
    QLineEdit* exclude_box = nullptr;
    QComboBox* bus_box = nullptr;
    QComboBox* format_box = nullptr;
    QCheckBox* scroll_log = nullptr;
    QCheckBox* follow_latest = nullptr;
    QTableView* grid = nullptr;
    QCheckBox* record_to_disk = nullptr;
    QPushButton* recording_file = nullptr;
    QComboBox* split_box = nullptr;
    QComboBox* protocol_box = nullptr;
    QLabel* baud_label = nullptr;
    QComboBox* baud_box = nullptr;
    QAction* manual = nullptr;
};

// Menu commands beside the controls (each also a key).
struct Actions {
    QAction* open_trace = nullptr; // Ctrl+O
    QMenu* recent = nullptr;       // File > Recent traces
    QAction* copy_rows = nullptr;  // Ctrl+C in the list
    QAction* copy_details = nullptr;
    QAction* start = nullptr;           // F5
    QAction* stop = nullptr;            // Shift+F5
    QAction* demo = nullptr;            // Ctrl+F5
    QAction* mark[3] = {};              // Ctrl+1 .. Ctrl+3
    QAction* scroll_log = nullptr;      // Ctrl+L
    QAction* find = nullptr;            // Ctrl+F
    QAction* find_next = nullptr;       // F3
    QAction* find_previous = nullptr;   // Shift+F3
    QAction* go_to_time = nullptr;      // Ctrl+G
    QAction* next_marker = nullptr;     // F2
    QAction* previous_marker = nullptr; // Shift+F2
    QAction* time_reference = nullptr;  // Ctrl+T: times relative to the selected frame
    QAction* absolute_time = nullptr;
    QMenu* columns = nullptr;
    QAction* identifier_colours = nullptr;
    QAction* dark_theme = nullptr;
    QAction* plot = nullptr;       // shows the plot panel under the list
    QAction* plot_bytes = nullptr; // "Plot bytes...": a typed-in signal
    QAction* plot_detach = nullptr;
};

// Recent trace files, newest first: `path` moves to the front, at most eight are kept.
QStringList with_recent(QStringList list, const QString& path);

class MainWindow : public QMainWindow, public Window {
    Q_OBJECT
public:
    // `dialogs` answers every box and file choice; it must outlive the window.
    explicit MainWindow(Dialogs& dialogs, const Clock& clock = steady_clock(), QWidget* parent = nullptr);
    ~MainWindow() override;

    Engine& engine() { return *engine_; }
    const Controls& ui() const { return controls_; }
    const Actions& actions() const { return actions_; }
    FindBar& find_bar() { return *find_bar_; }
    StatusLines& status_lines() { return *status_lines_; }
    FrameTableModel& model() { return *model_; }
    // Signal databases: names, signal rows, details and the signal export (ui/signals/).
    SignalFeature& signal_feature() { return *signal_feature_; }
    // Shows `model` in the frame list (the engine's model, or the signal rows over it).
    void show_list_model(QAbstractItemModel* model);
    Canvas& canvas() { return *canvas_; }
    QScrollArea& scroll_area() { return *scroll_; }
    QTimer& tick_timer() { return tick_timer_; }
    QTimer& firmware_timer() { return firmware_timer_; }

    // The size the window opens with on a screen with this available area: 1260 x 820, at most nine
    // tenths of each side.
    static QSize initial_size(const QSize& available);
    // Sizes the window for its screen and centres it.
    void place_on_screen();

    // The program folder that the manual is looked for in (tests point it elsewhere).
    void set_program_folder(const QString& folder) { program_folder_ = folder; }

    // Runs a handler inside the error guard: a failure becomes the error box.
    void guarded(const std::function<void()>& handler);

    // Command handlers, each already inside the guard.
    void show_manual();
    void frame_details(unsigned row);
    void update_protocol();
    void set_data_format(int index);
    void scroll_log_clicked();
    void lin_baud_chosen();
    void tick();
    void poll_firmware();

    // Opening a trace file: the File menu, a recent file, a dropped file, the command line.
    void open_trace_file(const std::filesystem::path& path);
    void add_recent(const QString& path);
    QStringList recent_files() const { return recent_; }

    // Settings kept between runs (QSettings): read once after construction, written on close.
    void restore_settings();
    void save_settings() const;

    // Find and go to, over the rows the list shows.
    void find(bool forward);
    void go_to_time();
    void step_marker(bool forward);
    // Times relative to the selected frame (a column beside Time), or absolute again.
    void set_time_reference();
    void clear_time_reference();
    // The message names of a loaded signal database, for Find by message name; empty to remove.
    void set_message_names(std::function<std::string(const Frame&)> name_of);

    void copy_rows();
    void copy_details();

    void set_theme(Theme theme);
    Theme theme() const { return theme_; }
    void set_identifier_colours(bool on);
    // Follow latest is in effect: checked, a capture running, and the user not looking elsewhere.
    bool following() const;
    // The filter box or bus choice holds something that Apply has not taken yet.
    bool filter_pending() const;
    void apply_filter_command();
    // Columns the user hid, by protocol set, and whether they moved columns themselves.
    void set_column_hidden(Column column, bool hidden);
    void reset_columns();

    // The summary line: frames, messages, marks and loss.
    QString summary_text() const;
    QString status_text() const;

    // Window boundary.
    unsigned lin_baud() const override;
    bool record_to_disk() const override;
    void set_record_to_disk(bool checked) override;
    int split_choice() const override;
    bool scroll_log() const override;
    bool follow_latest() const override;
    int data_base() const { return data_base_; }
    int bus_choice() const override;
    std::u16string include_text() const override;
    std::u16string exclude_text() const override;
    void set_include_text(const std::u16string& text) override;
    void set_exclude_text(const std::u16string& text) override;
    void controls() override;
    void repaint() override;
    MessageAnswer message_box(const Message& box) override;
    void widen_data_column() override;
    void set_row_count(std::size_t rows) override;
    void ensure_visible(std::size_t row) override;
    void invalidate_list() override;
    void invalidate_data_columns() override;
    int selected_device() const override;
    void set_device_entries(const std::vector<std::string>& labels) override;
    void set_device_entry(int index, const std::string& label) override;
    void select_device(int index) override;
    void start_firmware_timer() override;
    void stop_firmware_timer() override;
    std::filesystem::path choose_file(FileChoice use) override;

    // Wheel over the canvas: 40 logical units per notch, horizontal with Shift.
    void wheel_scroll(int delta, bool horizontal);

    // The signal plot under the list (ui/plot/): shown with View > Plot or a first plotted signal,
    // detachable into a window of its own.
    PlotPanel& plot_panel() { return *plot_panel_; }
    void show_plot(bool shown);
    void set_plot_detached(bool detached);
    bool plot_detached() const { return plot_window_ != nullptr; }
    // Plots a signal (from a database, or typed in) and shows the panel.
    void plot_signal(PlotSignal signal);
    // "Plot bytes...": asks for a typed-in signal, starting from the selected row's message.
    void plot_bytes();
    // Plots signal `signal` (every signal when negative) of the database message of engine row `row`,
    // as carried on the row's bus, or with `every_bus` one line for each bus the message was seen on.
    void plot_message_signals(int row, int signal, bool every_bus = false);
    // Answers the "Plot bytes" dialog; the window shows it modally unless a test sets another.
    using ByteSignalAsker = std::function<std::optional<ByteSignal>(const ByteSignal& initial)>;
    void set_byte_signal_asker(ByteSignalAsker asker);

    // Bytes of the row's frame that changed within the last second (one-row-per-message mode), as a
    // bit set over byte positions 0..63.
    std::uint64_t changed_bytes(std::size_t row) const;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void build_plot(QWidget* list_side);
    void add_plot_actions(QMenu* view);
    void plot_point_picked(std::size_t signal, double time);
    // New frames, marks and capture events reach the plot (each tick, and after a trace opened).
    void plot_sync();
    void plot_follow_selection();
    void build_menu();
    void build_actions();
    void build_columns_menu();
    void fill_recent_menu();
    void set_tab_order();
    void connect_follow();
    void connect_selection();
    void connect_filter_boxes();
    void show_pending();
    void size_data_column();
    void apply_user_columns();
    void remember_order();
    void select_row(std::size_t row);
    std::size_t current_row() const;
    void track_changes();
    bool list_key(QKeyEvent* key);
    // Repaints the list once the last changed-byte marks have run out.
    void fade_changes();
    void build_controls();
    void build_grid();
    void apply_fonts();
    void apply_column_set(Protocol protocol);
    void layout_controls();
    void connect_commands();
    void reveal(QWidget* widget);
    void device_chosen(int index);
    void protocol_chosen(int index);

    Dialogs& dialogs_;
    const Clock& clock_;
    std::unique_ptr<Engine> engine_;
    // The plot: its panel sits in `plot_split_` under the list, or alone in `plot_window_`.
    QSplitter* plot_split_ = nullptr;
    PlotPanel* plot_panel_ = nullptr;
    QWidget* plot_window_ = nullptr;
    bool plot_sized_ = false; // the splitter has given the list and the plot their first shares
    std::unique_ptr<PlotLink> plot_link_;
    std::function<std::optional<ByteSignal>(const ByteSignal&)> ask_byte_signal_;
    Controls controls_;
    QScrollArea* scroll_ = nullptr;
    Canvas* canvas_ = nullptr;
    FrameTableModel* model_ = nullptr;
    FindBar* find_bar_ = nullptr;
    StatusLines* status_lines_ = nullptr;
    Actions actions_;
    QStringList recent_;
    bool settings_used_ = false;
    Theme theme_ = Theme::light;
    std::function<std::string(const Frame&)> message_names_;
    // Follow latest: paused by the user's scrolling up or selecting; our own scrolling is not theirs.
    bool follow_paused_ = false;
    bool scrolling_ = false;
    // Filter texts and bus the last Apply took.
    QString applied_include_, applied_exclude_;
    int applied_bus_ = 0;
    // The Data column is sized for the longest payload among the rows scanned so far.
    std::size_t scanned_rows_ = 0;
    std::uint32_t scanned_first_ = 0, scanned_last_ = 0;
    unsigned widest_bytes_ = 0;
    // Per protocol: columns hidden by the user and the user's column order (empty: the default).
    std::set<int> hidden_[2];
    std::vector<int> order_[2];
    bool arranging_ = false; // columns are being placed by the program
    // Changed payload bytes in the one-row-per-message list: per message, the payload last seen and
    // when each byte last changed (milliseconds of the window's clock).
    struct SeenPayload {
        std::uint32_t frame = 0xFFFFFFFFu;
        std::uint8_t length = 0;
        std::uint8_t data[64] = {};
        std::int64_t changed_at[64] = {};
    };
    std::unordered_map<std::uint64_t, SeenPayload> seen_;
    bool seen_primed_ = false;
    SignalFeature* signal_feature_ = nullptr; // owned as a child; its rows are the grid's model
    std::int64_t last_change_ms_ = 0;         // when a byte last changed; 0 once its marks were cleared
    PanelFonts fonts_;
    QFont mono_;
    QTimer tick_timer_;
    QTimer firmware_timer_;
    int data_base_ = 16;
    int device_index_ = -1;  // selection the device box had after the last change
    int protocol_index_ = 0; // protocol the window shows
    bool widening_ = false;  // the Data column is being resized by the program, not the user
    QString program_folder_;
};

} // namespace tvr
