// The main window: every control of the capture tool on a scrolled canvas, the frame list, the
// commands, and the window side of the engine's boundary.
#pragma once

#include "engine/engine.h"
#include "engine/window.h"
#include "ui/canvas.h"
#include "ui/columns.h"
#include "ui/dialogs.h"

#include <QMainWindow>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTableView;

namespace tvr {

class FrameTableModel;

// True when the command line after the program name is exactly "--demo" (Qt has already taken its
// own options out).
bool demo_requested(const QStringList& arguments);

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

class MainWindow : public QMainWindow, public Window {
    Q_OBJECT
public:
    // `dialogs` answers every box and file choice; it must outlive the window.
    explicit MainWindow(Dialogs& dialogs, const Clock& clock = steady_clock(), QWidget* parent = nullptr);
    ~MainWindow() override;

    Engine& engine() { return *engine_; }
    const Controls& ui() const { return controls_; }
    FrameTableModel& model() { return *model_; }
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
    int data_base() const override { return data_base_; }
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

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build_menu();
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
    Controls controls_;
    QScrollArea* scroll_ = nullptr;
    Canvas* canvas_ = nullptr;
    FrameTableModel* model_ = nullptr;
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
