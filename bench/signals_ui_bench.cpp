// The window's tick in one-row-per-message mode with the VW database loaded, 100 of its messages
// expanded into their signal rows, and about a million retained frames of those messages; each tick
// brings 24 new frames.
#include "decode/dbc_reader.h"
#include "engine/engine.h"
#include "ui/common/dialogs.h"
#include "ui/list/columns.h"
#include "ui/shell/main_window.h"
#include "ui/signals/signal_feature.h"
#include "ui/signals/signal_rows.h"

#include <QApplication>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <random>

namespace {

struct Quiet : tvr::Dialogs {
    tvr::MessageAnswer message_box(QWidget*, const tvr::Message&) override { return tvr::MessageAnswer::yes; }
    std::filesystem::path choose_file(QWidget*, tvr::FileChoice) override { return {}; }
    bool open_document(const QString&) override { return false; }
};

const std::filesystem::path vw = std::filesystem::path(TVR_DECODE_DATA) / "vw_mqb.dbc";

std::vector<tvr::Frame> vw_frames(std::size_t count, std::uint32_t first_n, std::mt19937& random)
{
    static const tvr::Database db = tvr::load_dbc(vw);
    std::vector<tvr::Frame> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const tvr::DbcMessage& m = db.messages[i % db.messages.size()];
        tvr::Frame f{};
        f.id = m.can_id();
        f.flags = m.extended() ? tvr::Extended : 0;
        f.length = static_cast<std::uint8_t>(m.length);
        // Times between the demo's own, in step with them.
        f.raw_tick = static_cast<std::uint32_t>(std::uint64_t{first_n + static_cast<std::uint32_t>(i / 4)} *
                                                4000 / 120);
        for (auto& b : f.data)
            b = static_cast<std::uint8_t>(random());
        out.push_back(f);
    }
    return out;
}

struct Setup {
    Quiet dialogs;
    std::unique_ptr<tvr::MainWindow> window;
    std::mt19937 random{9};
    std::uint32_t n = 0;

    explicit Setup(std::uint32_t frames, bool database = true)
    {
        window = std::make_unique<tvr::MainWindow>(dialogs);
        window->tick_timer().stop();
        window->resize(1260, 820);
        window->show();
        tvr::Engine& engine = window->engine();
        // A device capture fed by the benchmark: every frame is a VW message, in time order.
        engine.capture().begin_fed_capture();
        engine.capture().hand_over().queue(vw_frames(frames, 0, random));
        n = frames / 4;
        engine.collect();
        QApplication::processEvents();
        if (!database)
            return;
        tvr::SignalFeature& feature = (*window->feature<tvr::SignalFeature>());
        feature.load({vw}, std::nullopt);
        // Expand the first 100 messages of the list that the database knows.
        tvr::SignalRowsModel& rows = feature.rows();
        int expanded = 0;
        for (int r = 0; r < static_cast<int>(engine.row_count()) && expanded < 100; ++r) {
            const int view = rows.view_row(r);
            if (rows.message_at(r) && feature.toggle(view))
                ++expanded;
        }
        QApplication::processEvents();
    }
    void tick()
    {
        window->engine().capture().hand_over().queue(vw_frames(24, n, random));
        n += 6;
        window->tick();
    }
};

void BM_tick_signal_rows(benchmark::State& state)
{
    Setup s(990'000);
    for (auto _ : state) {
        s.tick();
        if (s.window->engine().store().size() >= 999'000) {
            state.SkipWithError("memory limit reached");
            break;
        }
    }
    if (!s.window->engine().active())
        state.SkipWithError(s.window->engine().status().c_str());
    state.counters["rows"] =
        static_cast<double>((*s.window->feature<tvr::SignalFeature>()).rows().rowCount());
    state.counters["frames"] = static_cast<double>(s.window->engine().store().size());
    s.window->engine().capture().saved();
}
BENCHMARK(BM_tick_signal_rows)->Iterations(150)->Unit(benchmark::kMillisecond);

// The same tick and repaint without a database, for comparison.
void BM_tick_and_paint_without_database(benchmark::State& state)
{
    Setup s(990'000, false);
    QTableView* grid = s.window->ui().grid;
    for (auto _ : state) {
        s.tick();
        grid->viewport()->repaint();
    }
    s.window->engine().capture().saved();
}
BENCHMARK(BM_tick_and_paint_without_database)->Iterations(150)->Unit(benchmark::kMillisecond);

// The same tick followed by the repaint of the list it asks for.
void BM_tick_and_paint_signal_rows(benchmark::State& state)
{
    Setup s(990'000);
    QTableView* grid = s.window->ui().grid;
    for (auto _ : state) {
        s.tick();
        grid->viewport()->repaint();
    }
    state.counters["rows"] =
        static_cast<double>((*s.window->feature<tvr::SignalFeature>()).rows().rowCount());
    s.window->engine().capture().saved();
}
BENCHMARK(BM_tick_and_paint_signal_rows)->Iterations(150)->Unit(benchmark::kMillisecond);

// One frame of a watched message: it arrives (the watch takes its values for the Min … max column),
// then the list paints the Data cell, the signal's value, of each of the message's signal rows.
void BM_watched_frame(benchmark::State& state)
{
    Setup s(20'000);
    tvr::SignalFeature& feature = (*s.window->feature<tvr::SignalFeature>());
    tvr::SignalRowsModel& rows = feature.rows();
    // The expanded message with the most signals, and its signal rows.
    std::vector<int> signal_rows;
    const tvr::Frame* shown = nullptr;
    for (int v = 0; v < rows.rowCount(); ++v) {
        const tvr::SignalRowsModel::Row r = rows.row(v);
        if (r.signal != 0)
            continue;
        const tvr::DecodedMessage* m = rows.message_at(r.source);
        const std::size_t count = m->message->signal_list.size();
        if (count > signal_rows.size()) {
            signal_rows.clear();
            for (std::size_t i = 0; i < count; ++i)
                signal_rows.push_back(v + static_cast<int>(i));
            shown = rows.frame_at(r.source);
        }
    }
    if (!shown) {
        state.SkipWithError("no message expanded");
        return;
    }
    std::vector<tvr::Frame> frames(1024, *shown);
    for (tvr::Frame& f : frames)
        for (auto& b : f.data)
            b = static_cast<std::uint8_t>(s.random());
    tvr::Engine& engine = s.window->engine();
    std::uint32_t tick = engine.store().back().raw_tick;
    std::size_t next = 0;
    const int data = tvr::section(tvr::Column::data);
    for (auto _ : state) {
        tvr::Frame f = frames[next++ % frames.size()];
        f.raw_tick = ++tick;
        engine.capture().hand_over().queue(std::span<const tvr::Frame>(&f, 1));
        engine.collect();
        for (const int v : signal_rows)
            benchmark::DoNotOptimize(rows.data(rows.index(v, data), Qt::DisplayRole));
    }
    state.counters["signals"] = static_cast<double>(signal_rows.size());
    engine.capture().saved();
}
BENCHMARK(BM_watched_frame)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The benchmark's loaded database must not become the user's remembered one.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
