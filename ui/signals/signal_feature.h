// Signal databases in the window: the File menu's Load database..., the loaded files (shown,
// removable and remembered between runs), the Message, Cycle and Min … max columns with expandable signal
// rows, decoded signals in the frame details, message names in the filter boxes and the signal CSV
// export. A feature of the main window.
#pragma once

#include "decode/dbc.h"
#include "decode/decoder.h"
#include "decode/signal_watch.h"
#include "engine/frame_store.h"
#include "ui/shell/window_feature.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QMenu;
class QTableView;

namespace tvr {

class Dialogs;
class WindowHost;
class SignalRowsModel;

struct LoadedDatabase {
    std::filesystem::path path;
    std::optional<std::uint8_t> bus; // nullopt: every bus
    std::shared_ptr<const Database> database;
};

class SignalFeature : public QObject, public FrameStoreReader, public WindowFeature {
    Q_OBJECT
public:
    // Restores the databases of the last run.
    explicit SignalFeature(WindowHost& host);
    ~SignalFeature() override;

    const Decoder& decoder() const { return decoder_; }
    const std::vector<LoadedDatabase>& databases() const { return loaded_; }
    SignalRowsModel& rows() { return *rows_; }
    const SignalWatch& watch() const { return watch_; }

    // Loads the files for one bus (0-based) or all; a file that cannot be read is reported and
    // loads nothing. Remembered in the settings.
    void load(const std::vector<std::filesystem::path>& files, std::optional<std::uint8_t> bus);
    void remove(std::size_t index);
    // The databases of the last run, from the settings; files that no longer read are left out.
    void restore();

    // File > Load database... and Export signals CSV...
    void load_command();
    void export_command();
    // Writes the signal CSV of every retained frame.
    void export_csv(const std::filesystem::path& path) const;

    // The ranges seen follow the store.
    void frames_appended(const FrameStore& store, std::size_t first, std::size_t count) override;
    void frames_trimmed(const FrameStore&, std::size_t) override {}
    void frames_cleared(const FrameStore& store) override;

    // Hooks of the main window.
    void after_tick() override; // live values repainted
    void columns_placed() override { place_columns(); }
    void describe(FrameDetails& details) override; // decoded signals for the frame details
    std::u16string filter_in(const std::u16string& box, bool include) const override;
    std::u16string filter_out(const std::u16string& canonical, bool include) const override;
    // Opens or closes the signal rows of a view row's message; false when it has none.
    bool toggle(int view_row);
    int source_row(int view_row) const;             // the engine row of a view row
    int view_row(int source_row) const;             // -1 when hidden
    std::string details(unsigned source_row) const; // decoded signals for the frame details

private:
    void place_columns();
    void rebuild_decoder();
    void use_model();
    void save() const;
    void fill_menu();
    // Feeds the store's frames [first, end) to the watch; one message's only when `key` is given.
    void feed(std::size_t first, const MessageKey* key = nullptr);

    WindowHost& host_;
    Dialogs& dialogs_;
    Decoder decoder_;
    SignalWatch watch_;
    std::vector<LoadedDatabase> loaded_;
    SignalRowsModel* rows_ = nullptr;
    bool sized_ = false; // the signal columns have had their first widths
    QMenu* remove_menu_ = nullptr;
    mutable std::vector<std::pair<std::string, std::string>>
        names_[2]; // names typed in the include and exclude box
};

} // namespace tvr
