// The controls on the window's canvas that the code addresses directly: the device and capture
// rows, the filter row and the list, and the Help menu's manual. The window makes and places them;
// features and tests reach them through it.
#pragma once

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace tvr {

// The controls the code addresses directly, also used by the tests.
struct Controls {
    QComboBox* device_box = nullptr;
    QPushButton* scan = nullptr;
    QPushButton* start = nullptr;
    QPushButton* stop = nullptr;
    QPushButton* demo = nullptr;
    QComboBox* demo_traffic = nullptr; // what the CAN demo sends: signals or transport traffic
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
    QPushButton* trigger = nullptr;  // Trigger...: recording on conditions (ui/trigger)
    QLabel* trigger_state = nullptr; // its state
    QComboBox* protocol_box = nullptr;
    QLabel* baud_label = nullptr;
    QComboBox* baud_box = nullptr;
    QAction* manual = nullptr;
};

} // namespace tvr
