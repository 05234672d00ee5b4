// The Transport view in the window: a panel beside the list with one row per message the transport
// protocols carried (J1939 transport and protocol messages, ISO-TP with UDS and OBD-II), live during
// a capture and over opened traces, the ISO-TP identifier pairs to read besides the automatic ones,
// and a double-click that selects a message's frames in the list.
#pragma once

#include "ui/shell/window_feature.h"

#include <QObject>
#include <QString>

class QAction;
class QLabel;
class QLineEdit;
class QTableView;
class QWidget;

namespace tvr {

class TransportModel;
class WindowHost;

class TransportFeature : public QObject, public WindowFeature {
    Q_OBJECT
public:
    explicit TransportFeature(WindowHost& host);
    ~TransportFeature() override;

    void show_view(bool shown);
    bool shown() const;
    TransportModel& model() { return *model_; }
    QTableView& table() { return *table_; }
    QLineEdit& pairs_box() { return *pairs_; }

    // Selects the frames of the view's row in the list (switching it to Scroll log).
    void select_frames(int row);
    // Reads the ISO-TP pairs from the box ("7E0:7E8, 6F1/12:612/F1"); throws for text that is not.
    void apply_pairs();

    void after_tick() override;
    void repainted() override { after_tick(); }
    void message_names_changed() override;
    // A 29-bit frame's J1939 fields, and the transport message it is part of.
    void describe(FrameDetails& details) override;
    void restore_settings(QSettings& settings) override;
    void save_settings(QSettings& settings) const override;

private:
    void sync();

    WindowHost& host_;
    QWidget* panel_ = nullptr;
    QTableView* table_ = nullptr;
    QLabel* count_ = nullptr;
    QLineEdit* pairs_ = nullptr;
    TransportModel* model_ = nullptr;
    QAction* action_ = nullptr;    // View > Transport
    bool opened_for_demo_ = false; // the transport demo opened the view once
};

} // namespace tvr
