// The window side of the engine boundary: the user's choices read from the controls, the device
// box, the firmware timer and the modal conversations.
#include "ui/shell/main_window.h"

#include "ui/shell/status_lines.h"

#include "ui/common/widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <algorithm>

namespace tvr {

// Turns the state of the window's controls into plain values for the engine, and carries the
// engine's device list, timer requests and dialogs back to the window. Most readers test the
// control pointer first and fall back to a default, so they can be called before the controls
// exist. Filter text passes through the window's features in both directions: reading runs it
// through filter_in, writing through filter_out. The device setters keep device_index_ equal to
// the box's selection, which device_chosen relies on to recognise a new pick.
unsigned MainWindow::lin_baud() const
{
    // Zero stands for "not LIN"; entry 1 of the protocol box is LIN.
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
    // Entry 1 is also the one build_controls preselects, so the fallback equals the initial
    // choice.
    return controls_.split_box ? controls_.split_box->currentIndex() : 1;
}

bool MainWindow::scroll_log() const
{
    return controls_.scroll_log && controls_.scroll_log->isChecked();
}

bool MainWindow::follow_latest() const
{
    return following();
}

int MainWindow::bus_choice() const
{
    if (!controls_.bus_box)
        return 0;
    const QVariant bus = controls_.bus_box->currentData();
    // Items without data count by position, which gives the same numbers while the buses run 0, 1,
    // 2. With buses 0, 1, 2, 5 the entry CAN5 stands at index 4 but carries 6. An empty box has
    // index -1 and gives 0, all buses.
    return bus.isValid() ? bus.toInt() : std::max(0, controls_.bus_box->currentIndex());
}

std::u16string MainWindow::filter_in(const std::u16string& text, bool include) const
{
    std::u16string out = text;
    // Features form a chain: each gets the text the one before it returned.
    each_feature([&out, include](const WindowFeature& f) { out = f.filter_in(out, include); });
    return out;
}

std::u16string MainWindow::filter_out(const std::u16string& text, bool include) const
{
    std::u16string out = text;
    each_feature([&out, include](const WindowFeature& f) { out = f.filter_out(out, include); });
    return out;
}

std::u16string MainWindow::include_text() const
{
    const std::u16string text =
        controls_.include_box ? controls_.include_box->text().toStdU16String() : std::u16string{};
    // Message names from the databases stand for their identifiers.
    return filter_in(text, true);
}

std::u16string MainWindow::exclude_text() const
{
    const std::u16string text =
        controls_.exclude_box ? controls_.exclude_box->text().toStdU16String() : std::u16string{};
    return filter_in(text, false);
}

void MainWindow::set_include_text(const std::u16string& text)
{
    if (controls_.include_box)
        controls_.include_box->setText(QString::fromStdU16String(filter_out(text, true)));
}

void MainWindow::set_exclude_text(const std::u16string& text)
{
    if (controls_.exclude_box)
        controls_.exclude_box->setText(QString::fromStdU16String(filter_out(text, false)));
}

void MainWindow::repaint()
{
    if (canvas_)
        canvas_->repaint_lines();
    if (status_lines_)
        status_lines_->update();
    // A trace opened or a capture cleared: the plot reads the frames now that the tick rate is known.
    each_feature([](WindowFeature& f) { f.repainted(); });
}

MessageAnswer MainWindow::message_box(const Message& box)
{
    return dialogs_.message_box(this, box);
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
    // Qt selects the first item added to an empty box, so the selection is taken back; the user's
    // next pick then counts as new.
    box->setCurrentIndex(-1);
    device_index_ = -1;
}

void MainWindow::set_device_entry(int index, const std::string& label)
{
    if (controls_.device_box && index >= 0 && index < controls_.device_box->count())
        controls_.device_box->setItemText(index, qt_text(label));
}

void MainWindow::select_device(int index)
{
    QComboBox* box = controls_.device_box;
    if (!box)
        return;
    // An index out of range clears the selection. Reading the result back keeps device_index_
    // within the box.
    box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
    device_index_ = box->currentIndex();
}

void MainWindow::start_firmware_timer()
{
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

} // namespace tvr
