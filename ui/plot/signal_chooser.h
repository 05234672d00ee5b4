// "Add signal...": a searchable chooser over the messages and signals of the loaded databases, made
// for databases of hundreds of messages: type part of a message or signal name (or an identifier),
// pick signals or whole messages, and the bus to plot them for.
#pragma once

#include "decode/dbc.h"

#include <QDialog>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tvr {

// A message as the chooser lists it.
struct ChooserMessage {
    const DbcMessage* message = nullptr;
    std::size_t database = 0;                // which loaded database holds it
    std::optional<std::uint8_t> only_bus;    // the bus its database was loaded for, if one
    std::vector<std::uint8_t> seen_on_buses; // where the capture has seen it, in order
};

// What the user chose: signals by message (an index into the chooser's messages) and the bus.
struct ChosenSignals {
    struct Pick {
        std::size_t message = 0;
        std::vector<std::size_t> signal_list; // indices in the message's signal_list
    };
    std::vector<Pick> picks;
    // The bus to plot for; none: every bus each message was seen on (one line per bus). A message
    // whose database was loaded for one bus is always plotted for that bus.
    std::optional<std::uint8_t> bus;
};

// True when every word of `search` (case-insensitive) is in the message's name, its identifier
// ("0x1A0") or, given, the signal's name.
bool chooser_matches(const DbcMessage& message, const DbcSignal* signal, const QString& search);

class SignalChooser : public QDialog {
    Q_OBJECT
public:
    SignalChooser(std::vector<ChooserMessage> messages, QWidget* parent = nullptr);

    // The chosen signals; none while nothing is selected.
    std::optional<ChosenSignals> value() const;

    // The parts, for tests.
    QLineEdit* search_box() const { return search_; }
    QTreeWidget* tree() const { return tree_; }
    QComboBox* bus_box() const { return bus_; }
    // Shows only the messages and signals that match the text.
    void set_search(const QString& text);
    // Selects the signal (or, with an empty name, the whole message); false when not listed.
    bool select(const QString& message, const QString& signal = {});

private:
    void selection_changed();

    std::vector<ChooserMessage> messages_;
    QLineEdit* search_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    QComboBox* bus_ = nullptr;
    QPushButton* plot_ = nullptr;
};

} // namespace tvr
