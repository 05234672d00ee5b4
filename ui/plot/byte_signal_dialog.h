// "Plot bytes...": a signal typed in by hand, without a database: the message, where its bits sit
// (start bit, length, byte order), how they read (unsigned, signed, float) and the scaling.
#pragma once

#include "decode/bits.h"
#include "engine/plot_feed.h"

#include <QDialog>
#include <QString>
#include <cstdint>
#include <optional>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace tvr {

struct ByteSignal {
    std::uint32_t id = 0;
    bool extended = false;
    std::optional<std::uint8_t> bus; // none: every bus
    SignalLayout layout;
    QString name;
    QString unit;
};

// The plotted signal for a typed-in layout. Throws std::runtime_error with the user-facing text when
// the layout cannot describe a signal.
PlotSignal plot_signal(const ByteSignal& signal);

class ByteSignalDialog : public QDialog {
    Q_OBJECT
public:
    ByteSignalDialog(const ByteSignal& initial, QWidget* parent = nullptr);

    // The signal as the fields describe it; none while a field is invalid (the error is shown).
    std::optional<ByteSignal> value() const;

    QLineEdit* id_box = nullptr;
    QComboBox* bus_box = nullptr;
    QSpinBox* start_box = nullptr;
    QSpinBox* length_box = nullptr;
    QComboBox* order_box = nullptr;
    QComboBox* type_box = nullptr;
    QDoubleSpinBox* factor_box = nullptr;
    QDoubleSpinBox* offset_box = nullptr;
    QLineEdit* name_box = nullptr;
    QLineEdit* unit_box = nullptr;
    QLabel* error_label = nullptr;

private:
    // The fields read as a signal, or the text of the first field that is wrong.
    std::optional<ByteSignal> read(QString& error) const;
    void check();
};

} // namespace tvr
