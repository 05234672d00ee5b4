// The main window: every control of the capture tool on a scrolled canvas, the frame list, the
// commands, and the window side of the engine's boundary.
#pragma once

#include "engine/clock.h"
#include "engine/window.h"
#include "ui/common/dialogs.h"
#include "ui/common/theme.h"
#include "ui/list/columns.h"
#include "ui/shell/canvas.h"
#include "ui/shell/controls.h"
#include "ui/shell/window_host.h"

#include <QMainWindow>
#include <QStringList>
#include <QTimer>
#include <cstdint>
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
class QTabWidget;
class QTableView;
class QVBoxLayout;

namespace tvr {

class Engine;
class MessagePositions;
enum class DemoTraffic : std::uint8_t;
class FrameTableModel;
class StatusLines;

// True when the command line after the program name is exactly "--demo" or "--demo transport" (Qt
// has already taken its own options out).
bool demo_requested(const QStringList& arguments);
// The demo traffic the command line asks for: Transport after "--demo transport".
DemoTraffic demo_traffic_requested(const QStringList& arguments);

// The window's own menu commands (each also a key); the features add theirs by id.
struct Actions {
    QAction* start = nullptr;          // F5
    QAction* stop = nullptr;           // Shift+F5
    QAction* demo = nullptr;           // Ctrl+F5
    QAction* mark[3] = {};             // Ctrl+1 .. Ctrl+3
    QAction* scroll_log = nullptr;     // Ctrl+L
    QAction* time_reference = nullptr; // Ctrl+T: times relative to the selected frame
    QAction* absolute_time = nullptr;
    QMenu* columns = nullptr;
    QAction* identifier_colours = nullptr;
    QAction* dark_theme = nullptr;
    QAction* compact = nullptr; // View > Compact controls
};

// The main window: a shell of the controls, the frame list and the status lines that the features
// (ui/copy, ui/files, ui/filter, ui/find, ui/follow, ui/plot, ui/signals) plug into through
// WindowHost. It also implements the engine's window boundary.
class MainWindow : public QMainWindow, public Window, public WindowHost {
    Q_OBJECT
public:
    // `dialogs` answers every box and file choice; it must outlive the window.
    explicit MainWindow(Dialogs& dialogs, const Clock& clock = steady_clock(), QWidget* parent = nullptr);
    ~MainWindow() override;

    const Controls& ui() const { return controls_; }
    const Actions& actions() const { return actions_; }
    StatusLines& status_lines() { return *status_lines_; }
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

    // Ends the window where nobody can answer (logout, shutdown, a kill): the capture is stopped and
    // an unsaved one written to a recovery trace in `recovery_folder`; no question is asked. Returns
    // the trace written (empty when nothing was unsaved or it could not be written).
    std::filesystem::path close_unattended();
    // Where recovery traces go: the user's data folder unless set (tests).
    std::filesystem::path recovery_folder() const;
    void set_recovery_folder(std::filesystem::path folder) { recovery_folder_ = std::move(folder); }
    // At the start: offers to open, and then to delete, each recovery trace a previous run left.
    void offer_recovery();
    // The choice beside Demo, and what the next demo sends.
    void choose_demo_traffic(DemoTraffic traffic);

    // Command handlers, each already inside the guard.
    void show_manual();
    void frame_details(unsigned row);
    void update_protocol();
    // The CAN bus box: the logger's three buses and every further bus the frames held use.
    void update_bus_box();
    void set_data_format(int index);
    void scroll_log_clicked();
    void lin_baud_chosen();
    void tick();
    void poll_firmware();

    // Settings kept between runs (QSettings): read once after construction, written on close.
    void restore_settings();
    void save_settings() const;

    // Times relative to the selected frame (a column beside Time), or absolute again.
    void set_time_reference();
    void clear_time_reference();

    void set_theme(Theme theme);
    void set_identifier_colours(bool on);
    // Compact controls: the header band and the control rows become one tool row, so that the list
    // and the panels beside it get the height. Turned on by the user (remembered), or by the window
    // while it is too low for the full layout with a panel docked.
    void set_compact(bool compact);
    bool compact() const { return compact_; }
    // Rows of the list that stay in view while a panel shares its height.
    static constexpr int min_list_rows = 8;
    // The width the list keeps while a panel stands to its right: the identifier columns that stay in
    // view and the Data column, with the list's frame and scroll bar.
    int list_min_width() const;
    // Follow latest is in effect: checked, a capture running, and no feature holding the list.
    bool following() const;
    // Follow latest is checked in Scroll log but held: the summary says so.
    bool follow_paused() const;
    // Columns the user hid, by protocol set, and whether they moved columns themselves.
    void set_column_hidden(Column column, bool hidden);
    void reset_columns();

    // The summary line: frames, messages, marks and loss.
    QString summary_text() const;
    QString status_text() const override;

    // Wheel over the canvas: 40 logical units per notch, horizontal with Shift.
    void wheel_scroll(int delta, bool horizontal);

    // Bytes of the row's frame that changed within the last second (one-row-per-message mode), as a
    // bit set over byte positions 0..63.
    std::uint64_t changed_bytes(std::size_t row) const;
    int data_base() const { return data_base_; }

    // The host of the features.
    // The whole engine: the window's own, the tests' and the benchmarks'. Features see its parts.
    Engine& engine() { return *engine_; }
    const Engine& engine() const { return *engine_; }
    FrameView& frames() override;
    const FrameView& frames() const override;
    const CaptureState& capture_state() const override;
    CaptureControl& capture_control() override;
    RecordingControl& recording() override;
    TraceOpening& traces() override;
    TransportFeed& transport() override;
    const TransportFeed& transport() const override;
    Dialogs& dialogs() override { return dialogs_; }
    const Clock& clock() const override { return clock_; }
    QWidget& widget() override { return *this; }
    const FilterBoxes& filter_boxes() const override { return *this; }
    const Controls& canvas_controls() const override { return controls_; }
    QMenu* menu(MenuId menu) override;
    QAction* add_action(MenuId menu, std::string_view id, const QString& text,
                        const QKeySequence& keys = {}) override;
    QAction* action(std::string_view id) const override;
    void place(Place where, QWidget* widget) override;
    QTableView& list() override { return *controls_.grid; }
    FrameTableModel& model() override { return *model_; }
    void show_list_model(QAbstractItemModel* model, RowMapping mapping = {}) override;
    std::size_t current_row() const override;
    void select_row(std::size_t row) override;
    void select_rows(const std::vector<std::size_t>& rows) override;
    bool scrolling_list() const override { return scrolling_; }
    void scroll_to_row(std::size_t row) override { ensure_visible(row); }
    void list_started_over() override;
    void show_status(const QString& text) override;
    void guarded(const std::function<void()>& handler) override;
    Theme theme() const override { return theme_; }
    void set_message_names(std::function<std::string(const Frame&)> name_of) override;
    const std::function<std::string(const Frame&)>& message_names() const override { return message_names_; }

    // Window boundary.
    unsigned lin_baud() const override;
    bool record_to_disk() const override;
    void set_record_to_disk(bool checked) override;
    int split_choice() const override;
    bool scroll_log() const override;
    bool follow_latest() const override;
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

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    std::vector<WindowFeature*> feature_list() const override;

private:
    // Each feature in turn; the list is made once, in the constructor.
    template <class Hook> void each_feature(Hook hook) const
    {
        for (const auto& f : features_)
            hook(*f);
    }
    void add_features();
    void build_menus();
    void build_capture_menu();
    void build_view_menu();
    void build_help_menu();
    void build_columns_menu();
    void set_tab_order();
    void size_data_column();
    // The longest payload among the first rows of a frame source shown in the list.
    unsigned source_widest_bytes() const;
    void apply_user_columns();
    void remember_order();
    int view_row(std::size_t engine_row) const;
    // Rows of the list's model: the engine's, or those of the frame source it shows.
    std::size_t shown_rows() const;
    // The filter boxes' texts through every feature (message names for identifiers and back).
    std::u16string filter_in(const std::u16string& text, bool include) const;
    std::u16string filter_out(const std::u16string& text, bool include) const;
    int engine_row(int view_row) const;
    void track_changes();
    // Repaints the list once the last changed-byte marks have run out.
    void fade_changes();
    void build_controls();
    void build_grid();
    void apply_fonts();
    void apply_column_set(Protocol protocol);
    void layout_controls();
    void layout_compact();
    int list_top() const;        // where the list starts on the canvas
    int list_min_height() const; // the header and min_list_rows rows
    int grid_min_height() const; // list_min_height() while a panel is docked, else 100
    bool panel_docked() const;   // a feature's panel is shown beside the list
    // The list, or the splitter or tabs that hold it with a panel (right of it or in a tab).
    QWidget* list_area() const;
    void dock_by_list(Place where, QWidget* widget);
    // Beside a panel, a list narrowed past its Data column is scrolled to show it.
    void show_data_column();
    // The list back on the canvas once no shown panel stands by it.
    void tidy_list_area();
    // The canvas and the list side of the splitter keep the list's rows; the full layout gives way to
    // the compact one when it does not fit.
    void update_list_minimum();
    void compact_when_too_low();
    static QString compact_by_itself_text();
    void connect_commands();
    void reveal(QWidget* widget);
    void device_chosen(int index);
    void protocol_chosen(int index);

    Dialogs& dialogs_;
    const Clock& clock_;
    std::unique_ptr<Engine> engine_;
    // The scroll log's figures at each frame; made after the engine and gone before it.
    std::unique_ptr<MessagePositions> positions_;
    std::vector<std::unique_ptr<WindowFeature>> features_;
    QMenu* menus_[5] = {};
    QSplitter* list_split_ = nullptr; // the list, and beside it the panels of features
    QSplitter* list_side_ = nullptr;  // the list and the panels to its right, on the canvas
    QTabWidget* list_tabs_ = nullptr; // the list and the panels in tabs, on the canvas
    QVBoxLayout* bar_area_ = nullptr; // the features' bars over the status lines
    std::vector<QObject*> panels_;    // the features' panels placed beside the list
    RowMapping mapping_;              // rows of the shown model: engine rows unless a feature maps them
    Controls controls_;
    QScrollArea* scroll_ = nullptr;
    Canvas* canvas_ = nullptr;
    FrameTableModel* model_ = nullptr;
    StatusLines* status_lines_ = nullptr;
    Actions actions_;
    bool settings_used_ = false;
    bool unattended_ = false; // closing with nobody to ask
    std::filesystem::path recovery_folder_;
    // Compact controls: in effect, chosen by the user, turned on by the window (said once).
    bool compact_ = false;
    bool compact_chosen_ = false;
    bool compact_auto_ = false;
    bool switching_compact_ = false;          // set_compact() called by compact_when_too_low()
    static constexpr int compact_margin = 32; // room beyond the need before the full layout returns
    bool compact_said_ = false;
    bool full_chosen_ = false; // the user turned compact off while the window had it on
    static constexpr int full_list_top = 344;
    static constexpr int compact_row_height = 40;
    Theme theme_ = Theme::light;
    std::function<std::string(const Frame&)> message_names_;
    bool scrolling_ = false; // the window scrolls the list itself
    // The Data column is sized for the longest payload among the rows scanned so far.
    std::size_t scanned_rows_ = 0;
    std::uint32_t scanned_first_ = 0, scanned_last_ = 0;
    unsigned widest_bytes_ = 0;
    // Per protocol: columns hidden by the user and the user's column order (empty: the default).
    std::set<int> hidden_[2] = {columns_hidden_at_first(), columns_hidden_at_first()};
    static std::set<int> columns_hidden_at_first();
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
    std::int64_t last_change_ms_ = 0; // when a byte last changed; 0 once its marks were cleared
    PanelFonts fonts_;
    QFont mono_;
    QTimer tick_timer_;
    QTimer firmware_timer_;
    int data_base_ = 16;
    int device_index_ = -1;            // selection the device box had after the last change
    int protocol_index_ = 0;           // protocol the window shows
    std::size_t bus_box_messages_ = 0; // the message count the bus box was made for
    bool widening_ = false;            // the Data column is being resized by the program, not the user
    QString program_folder_;
};

} // namespace tvr
