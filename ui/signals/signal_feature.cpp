#include "ui/signals/signal_feature.h"

#include "decode/dbc_reader.h"
#include "decode/signal_csv.h"
#include "decode/signal_text.h"
#include "engine/capture_state.h"
#include "engine/frame_list.h"
#include "engine/frame_view.h"
#include "ui/common/dialogs.h"
#include "ui/list/columns.h"
#include "ui/list/frame_table.h"
#include "ui/shell/window_host.h"
#include "ui/signals/signal_rows.h"

#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QStringList>
#include <QTableView>
#include <algorithm>
#include <fstream>
#include <span>
#include <stdexcept>

namespace tvr {

namespace {

QString bus_text(std::optional<std::uint8_t> bus)
{
    return bus ? QStringLiteral("CAN%1").arg(*bus) : QStringLiteral("all buses");
}

} // namespace

SignalFeature::SignalFeature(WindowHost& host) : host_(host), dialogs_(host.dialogs())
{
    rows_ = new SignalRowsModel(
        host.frames(), decoder_, watch_, [&host] { return !host.scroll_log(); }, this);
    rows_->setSourceModel(&host.model());
    QTableView* grid = &host.list();
    // A click on a message's name opens or closes its signal rows.
    connect(grid, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && index.column() == rows_->message_column())
            toggle(index.row());
    });

    host.menu(MenuId::file)->addSeparator();
    QAction* load = host.add_action(MenuId::file, "load_database", QStringLiteral("Load &database..."));
    connect(load, &QAction::triggered, this, [this] { host_.guarded([this] { load_command(); }); });
    remove_menu_ = host.menu(MenuId::file)->addMenu(QStringLiteral("&Remove database"));
    remove_menu_->menuAction()->setObjectName(QStringLiteral("remove_database"));
    QAction* csv = host.add_action(MenuId::file, "export_signals", QStringLiteral("Export &signals CSV..."));
    connect(csv, &QAction::triggered, this, [this] { host_.guarded([this] { export_command(); }); });
    fill_menu();
    place_columns();
    host.frames().store().subscribe(*this);
    restore();
}

SignalFeature::~SignalFeature()
{
    host_.frames().store().unsubscribe(*this);
    host_.set_message_names(nullptr); // the names came from this object's decoder
}

void SignalFeature::load(const std::vector<std::filesystem::path>& files, std::optional<std::uint8_t> bus)
{
    std::string failures;
    std::string warnings;
    QStringList loaded;
    for (const auto& path : files) {
        try {
            auto db = std::make_shared<const Database>(load_dbc(path));
            // What the file gets wrong but was read anyway, in file order: the first lines of it.
            for (const std::string& line : shown_warnings(*db))
                warnings += "\n" + line;
            loaded.append(QStringLiteral("%1 (%2 messages)")
                              .arg(QString::fromStdU16String(path.filename().u16string()))
                              .arg(db->messages.size()));
            // Loading a file again for the same buses replaces it.
            std::erase_if(loaded_, [&](const LoadedDatabase& l) { return l.path == path && l.bus == bus; });
            loaded_.push_back({path, bus, std::move(db)});
        } catch (const std::exception& e) {
            failures += std::string(failures.empty() ? "" : "\n") + e.what();
        }
    }
    rebuild_decoder();
    save();
    // What was loaded, in the status line.
    if (!loaded.isEmpty())
        host_.show_status(
            QStringLiteral("Loaded %1 for %2").arg(loaded.join(QStringLiteral(", ")), bus_text(bus)));
    if (!failures.empty())
        dialogs_.message_box(&host_.widget(), {"Load database", "The database was not loaded:\n" + failures,
                                               MessageIcon::error, MessageButtons::ok});
    if (!warnings.empty())
        dialogs_.message_box(&host_.widget(), {"Load database", "Loaded, with warnings:" + warnings,
                                               MessageIcon::warning, MessageButtons::ok});
}

void SignalFeature::remove(std::size_t index)
{
    if (index >= loaded_.size())
        return;
    loaded_.erase(loaded_.begin() + static_cast<std::ptrdiff_t>(index));
    rebuild_decoder();
    save();
}

void SignalFeature::restore()
{
    QSettings settings;
    const int n = settings.beginReadArray(QStringLiteral("databases"));
    for (int i = 0; i < n; ++i) {
        settings.setArrayIndex(i);
        const std::filesystem::path path(settings.value(QStringLiteral("path")).toString().toStdU16String());
        const int bus = settings.value(QStringLiteral("bus"), -1).toInt();
        try {
            loaded_.push_back(
                {path, bus < 0 ? std::nullopt : std::optional<std::uint8_t>(static_cast<std::uint8_t>(bus)),
                 std::make_shared<const Database>(load_dbc(path))});
        } catch (const std::exception&) {
            // A file that moved or broke since the last run is left out; the next save forgets it.
        }
    }
    settings.endArray();
    rebuild_decoder();
}

void SignalFeature::save() const
{
    QSettings settings;
    settings.remove(QStringLiteral("databases"));
    settings.beginWriteArray(QStringLiteral("databases"), static_cast<int>(loaded_.size()));
    for (std::size_t i = 0; i < loaded_.size(); ++i) {
        settings.setArrayIndex(static_cast<int>(i));
        settings.setValue(QStringLiteral("path"), QString::fromStdU16String(loaded_[i].path.u16string()));
        settings.setValue(QStringLiteral("bus"), loaded_[i].bus ? int{*loaded_[i].bus} : -1);
    }
    settings.endArray();
}

void SignalFeature::rebuild_decoder()
{
    decoder_.clear();
    for (const LoadedDatabase& l : loaded_)
        decoder_.add(l.database, l.bus);
    // The decoder's records are new: read every retained frame again for the expanded messages.
    const std::set<MessageKey> keys = rows_->expanded_keys();
    watch_.clear();
    for (const MessageKey& k : keys)
        watch_.watch(k);
    feed(0);
    rows_->rebuild();
    use_model();
    // Find by message name.
    if (decoder_.empty())
        host_.set_message_names(nullptr);
    else
        host_.set_message_names([this](const Frame& f) {
            const DecodedMessage* m = decoder_.find(f);
            return m ? m->message->name : std::string();
        });
    fill_menu();
    place_columns();
    host_.list().viewport()->update();
}

void SignalFeature::use_model()
{
    // Without a database the view shows the engine's model itself, exactly as before any was loaded.
    QTableView* grid = &host_.list();
    QAbstractItemModel* wanted = decoder_.empty() ? static_cast<QAbstractItemModel*>(&host_.model()) : rows_;
    if (grid->model() == wanted)
        return;
    // A new model resets the header: the engine columns keep their widths, visibility and order.
    QHeaderView* header = grid->horizontalHeader();
    const int columns = host_.model().columnCount();
    std::vector<int> size(static_cast<std::size_t>(columns)), order(static_cast<std::size_t>(columns));
    std::vector<bool> hidden(static_cast<std::size_t>(columns));
    for (int i = 0; i < columns; ++i) {
        size[static_cast<std::size_t>(i)] = header->sectionSize(i);
        hidden[static_cast<std::size_t>(i)] = header->isSectionHidden(i);
        order[static_cast<std::size_t>(i)] = header->visualIndex(i);
    }
    if (wanted == rows_)
        host_.show_list_model(wanted, {[this](int view) { return rows_->row(view).source; },
                                       [this](int source) { return rows_->view_row(source); }});
    else
        host_.show_list_model(wanted);
    sized_ = false; // a new header: the signal columns get their widths again
    // The engine columns in the order they were shown (the signal columns may have sat between).
    std::vector<int> by_position(static_cast<std::size_t>(columns));
    for (int i = 0; i < columns; ++i)
        by_position[static_cast<std::size_t>(i)] = i;
    std::sort(by_position.begin(), by_position.end(), [&order](int a, int b) {
        return order[static_cast<std::size_t>(a)] < order[static_cast<std::size_t>(b)];
    });
    for (int i = 0; i < columns; ++i) {
        header->setSectionHidden(i, hidden[static_cast<std::size_t>(i)]);
        header->resizeSection(i, size[static_cast<std::size_t>(i)]);
    }
    for (int position = 0; position < columns; ++position)
        header->moveSection(header->visualIndex(by_position[static_cast<std::size_t>(position)]), position);
}

void SignalFeature::fill_menu()
{
    remove_menu_->clear();
    for (std::size_t i = 0; i < loaded_.size(); ++i) {
        const LoadedDatabase& l = loaded_[i];
        const QString label =
            QStringLiteral("%1 (%2, %3 messages)")
                .arg(QString::fromStdU16String(l.path.filename().u16string()), bus_text(l.bus))
                .arg(l.database->messages.size());
        QAction* a = remove_menu_->addAction(label);
        a->setToolTip(QString::fromStdU16String(l.path.u16string()));
        connect(a, &QAction::triggered, this, [this, i] { host_.guarded([this, i] { remove(i); }); });
    }
    remove_menu_->setEnabled(!loaded_.empty());
}

void SignalFeature::place_columns()
{
    if (host_.list().model() != rows_)
        return;
    QHeaderView* header = host_.list().horizontalHeader();
    const int message = rows_->message_column();
    const int cycle = rows_->cycle_column();
    const int range = rows_->range_column();
    const bool shown = !decoder_.empty() && host_.model().protocol() == Protocol::can;
    header->setSectionHidden(message, !shown);
    header->setSectionHidden(cycle, !shown);
    header->setSectionHidden(range, !shown);
    if (!shown)
        return;
    // Widths when the columns first appear; the user's own widths after that.
    if (!sized_) {
        header->resizeSection(message, 210);
        header->resizeSection(cycle, 80);
        header->resizeSection(range, 170);
        sized_ = true;
    }
    // The name after the identifier, the cycle time after the measured period.
    auto place_after = [header](int moved, int anchor) {
        const int from = header->visualIndex(moved);
        int to = header->visualIndex(anchor) + 1;
        if (from < to)
            --to;
        if (from != to)
            header->moveSection(from, to);
    };
    place_after(message, section(Column::id));
    place_after(cycle, section(Column::period));
    place_after(range, section(Column::data));
}

void SignalFeature::feed(std::size_t first, const MessageKey* key)
{
    if (watch_.size() == 0 || decoder_.empty())
        return;
    const FrameStore& store = host_.frames().store();
    for (std::size_t i = first; i < store.size(); ++i)
        if (!key || message_key(store[i]) == *key)
            watch_.feed(decoder_, std::span<const Frame>(&store[i], 1));
}

void SignalFeature::frames_appended(const FrameStore& store, std::size_t first, std::size_t count)
{
    if (watch_.size() == 0 || decoder_.empty())
        return;
    for (std::size_t i = first; i < first + count && i < store.size(); ++i)
        watch_.feed(decoder_, std::span<const Frame>(&store[i], 1));
}

void SignalFeature::frames_cleared(const FrameStore&)
{
    // A new capture, or an opened trace in place of the old frames.
    watch_.clear_values();
    feed(0);
}

void SignalFeature::after_tick()
{
    if (decoder_.empty())
        return;
    rows_->rebuild();
    // Names, cycle marks and signal rows lie left of the Data column too.
    host_.list().viewport()->update();
}

bool SignalFeature::toggle(int view_row)
{
    const SignalRowsModel::Row r = rows_->row(view_row);
    const Frame* f = rows_->frame_at(r.source);
    if (r.signal >= 0 || !f || !rows_->toggle(view_row))
        return false;
    // The range seen covers every retained frame of the message, then follows the new ones.
    const MessageKey key = message_key(*f);
    if (rows_->expanded(key)) {
        watch_.watch(key);
        feed(0, &key);
    } else {
        watch_.unwatch(key);
    }
    host_.list().viewport()->update();
    return true;
}

int SignalFeature::source_row(int view_row) const
{
    return rows_->row(view_row).source;
}

int SignalFeature::view_row(int source_row) const
{
    return rows_->view_row(source_row);
}

std::string SignalFeature::details(unsigned source_row) const
{
    const Frame* f = rows_->frame_at(static_cast<int>(source_row));
    return f && !decoder_.empty() ? signal_details_text(decoder_, *f) : std::string();
}

void SignalFeature::describe(FrameDetails& box)
{
    if (const std::string decoded = details(box.row); !decoded.empty())
        box.text += "\n\n" + decoded;
}

std::u16string SignalFeature::filter_in(const std::u16string& box, bool include) const
{
    auto& names = names_[include ? 0 : 1];
    names.clear();
    if (decoder_.empty() || std::any_of(box.begin(), box.end(), [](char16_t c) { return c > 0x7F; }))
        return box;
    const std::string text(box.begin(), box.end());
    const std::string replaced = names_to_patterns(text, decoder_, &names);
    return std::u16string(replaced.begin(), replaced.end());
}

std::u16string SignalFeature::filter_out(const std::u16string& canonical, bool include) const
{
    const auto& names = names_[include ? 0 : 1];
    if (names.empty() || std::any_of(canonical.begin(), canonical.end(), [](char16_t c) { return c > 0x7F; }))
        return canonical;
    const std::string shown = names_back(std::string(canonical.begin(), canonical.end()), names);
    return std::u16string(shown.begin(), shown.end());
}

void SignalFeature::load_command()
{
    const DatabaseChoice choice = dialogs_.choose_databases(&host_.widget());
    if (choice.files.empty())
        return;
    load(choice.files,
         choice.bus < 0 ? std::nullopt : std::optional<std::uint8_t>(static_cast<std::uint8_t>(choice.bus)));
}

void SignalFeature::export_command()
{
    const CaptureState& capture = host_.capture_state();
    if (capture.active() || capture.boot_waiting())
        throw std::runtime_error("Stop capture before exporting retained data");
    if (decoder_.empty())
        throw std::runtime_error("Load a signal database first (File > Load database...)");
    const std::filesystem::path path = dialogs_.choose_signal_csv(&host_.widget());
    if (path.empty())
        return;
    export_csv(path);
}

void SignalFeature::export_csv(const std::filesystem::path& path) const
{
    const FrameView& engine = host_.frames();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error("Cannot create " + path.filename().string());
    std::string text(signal_csv_header);
    std::vector<DecodedSignal> decoded;
    for (const Frame& f : engine.store()) {
        if (!engine.list().filter().matches(f))
            continue;
        decoded.clear();
        if (const DecodedMessage* m = decoder_.decode(f, decoded))
            append_signal_rows(text, f, engine.tick_hz(), *m, decoded);
        if (text.size() >= (1u << 20)) {
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
            text.clear();
        }
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out)
        throw std::runtime_error("Cannot write " + path.filename().string());
}

} // namespace tvr
