// Loading signal databases from disk and decoding a mix of real messages.
#include "decode/dbc_reader.h"
#include "decode/decoder.h"
#include "decode/signal_watch.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <span>
#include <sstream>

namespace {

const std::string data_dir = TVR_DECODE_DATA;

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// An 800 KB database made of copies of the VW file, each copy's messages moved to extended
// identifiers of their own and renamed, so that every copy is new to the reader.
std::string large_database()
{
    const std::filesystem::path path = std::filesystem::path(TVR_BENCH_DIR) / "large_800k.dbc";
    if (std::filesystem::exists(path))
        return path.string();
    const std::string vw = read_file(data_dir + "/vw_mqb.dbc");
    const std::regex id(
        R"(((?:^BO_|^CM_ BO_|^CM_ SG_|^VAL_|^BO_TX_BU_|^SIG_VALTYPE_|^SG_MUL_VAL_|^BA_ "[^"]*" (?:BO_|SG_)) )(\d+))",
        std::regex::multiline);
    const std::regex name(R"(^(BO_ \d+ )(\w+):)", std::regex::multiline);
    // Each message's place in the file gives it a new identifier in every copy.
    std::map<std::uint32_t, std::uint32_t> place;
    const std::regex message(R"(^BO_ (\d+) )", std::regex::multiline);
    for (auto it = std::sregex_iterator(vw.begin(), vw.end(), message); it != std::sregex_iterator(); ++it)
        place.emplace(static_cast<std::uint32_t>(std::stoul((*it)[1].str())),
                      static_cast<std::uint32_t>(place.size()));
    std::string out;
    for (int copy = 0; out.size() < 800 * 1024; ++copy) {
        std::string text;
        auto begin = std::sregex_iterator(vw.begin(), vw.end(), id);
        std::size_t last = 0;
        for (auto it = begin; it != std::sregex_iterator(); ++it) {
            const auto& m = *it;
            text.append(vw, last, static_cast<std::size_t>(m.position(0)) - last);
            const std::uint32_t old = static_cast<std::uint32_t>(std::stoul(m[2].str()));
            const std::uint32_t moved = 0x80000000u | (static_cast<std::uint32_t>(copy) << 16) | place[old];
            text += m[1].str() + std::to_string(moved);
            last = static_cast<std::size_t>(m.position(0) + m.length(0));
        }
        text.append(vw, last);
        out += std::regex_replace(text, name, "$1$2_" + std::to_string(copy) + ":");
    }
    std::ofstream(path, std::ios::binary) << out;
    return path.string();
}

void BM_LoadVwMqb(benchmark::State& state)
{
    const std::string path = data_dir + "/vw_mqb.dbc";
    for (auto _ : state) {
        tvr::Database db = tvr::load_dbc(path);
        benchmark::DoNotOptimize(db.messages.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * std::filesystem::file_size(path)));
}
BENCHMARK(BM_LoadVwMqb)->Unit(benchmark::kMillisecond);

void BM_Load800KB(benchmark::State& state)
{
    const std::string path = large_database();
    std::size_t messages = 0;
    for (auto _ : state) {
        tvr::Database db = tvr::load_dbc(path);
        messages = db.messages.size();
        benchmark::DoNotOptimize(db.messages.data());
    }
    state.counters["KB"] = static_cast<double>(std::filesystem::file_size(path)) / 1024;
    state.counters["messages"] = static_cast<double>(messages);
}
BENCHMARK(BM_Load800KB)->Unit(benchmark::kMillisecond);

// Every message of the four real files once, with random payloads of its length; items are signals.
void BM_DecodeRealMix(benchmark::State& state)
{
    // Each file on a bus of its own, so that no message hides another with the same identifier.
    tvr::Decoder decoder;
    std::mt19937_64 random(5);
    std::vector<tvr::Frame> frames;
    std::uint8_t bus = 0;
    for (const char* file :
         {"vw_mqb.dbc", "tesla_can.dbc", "toyota_prius_2010_pt.dbc", "gm_global_a_chassis.dbc"}) {
        auto db = std::make_shared<tvr::Database>(tvr::load_dbc(data_dir + "/" + file));
        decoder.add(db, bus);
        for (int round = 0; round < 16; ++round)
            for (const tvr::DbcMessage& m : db->messages) {
                tvr::Frame f{};
                f.id = m.can_id();
                f.flags = m.extended() ? tvr::Extended : 0;
                f.length = static_cast<std::uint8_t>(m.length);
                f.bus = bus;
                for (auto& b : f.data)
                    b = static_cast<std::uint8_t>(random());
                frames.push_back(f);
            }
        ++bus;
    }
    std::shuffle(frames.begin(), frames.end(), random);
    std::vector<tvr::DecodedSignal> out;
    out.reserve(1024);
    std::size_t signals = 0;
    for (auto _ : state) {
        for (const tvr::Frame& f : frames) {
            out.clear();
            decoder.decode(f, out);
            signals += out.size();
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(signals));
    state.counters["frames"] = static_cast<double>(frames.size());
}
BENCHMARK(BM_DecodeRealMix);

// The decoding for one frame of a message the window watches, the VW message with the most signals:
// the watch takes its values for the Min ... max column, then its signal rows show every signal's
// value. Arg 0: each value decoded again from the frame, as the rows did; arg 1: read from what the
// watch decoded; arg 2: the watch alone.
void BM_WatchedFrame(benchmark::State& state)
{
    tvr::Decoder decoder;
    auto db = std::make_shared<tvr::Database>(tvr::load_dbc(data_dir + "/vw_mqb.dbc"));
    decoder.add(db);
    const tvr::DbcMessage* most = &db->messages.front();
    for (const tvr::DbcMessage& m : db->messages)
        if (m.signal_list.size() > most->signal_list.size())
            most = &m;
    std::mt19937_64 random(7);
    std::vector<tvr::Frame> frames(1024);
    for (tvr::Frame& f : frames) {
        f.id = most->can_id();
        f.flags = most->extended() ? tvr::Extended : 0;
        f.length = static_cast<std::uint8_t>(most->length);
        for (auto& b : f.data)
            b = static_cast<std::uint8_t>(random());
    }
    tvr::SignalWatch watch;
    watch.watch(tvr::message_key(frames.front()));
    const std::size_t signals = most->signal_list.size();
    const auto mode = state.range(0);
    std::size_t next = 0;
    for (auto _ : state) {
        const tvr::Frame& f = frames[next++ % frames.size()];
        watch.feed(decoder, std::span<const tvr::Frame>(&f, 1));
        if (mode == 2)
            continue;
        const tvr::DecodedMessage* m = decoder.find(f);
        for (std::size_t i = 0; i < signals; ++i) {
            if (mode == 0) {
                std::optional<tvr::DecodedSignal> d = tvr::Decoder::decode_signal(*m, i, f);
                benchmark::DoNotOptimize(d);
            } else {
                tvr::NewestSignal n = watch.newest(f, *m, i);
                benchmark::DoNotOptimize(n);
            }
        }
    }
    state.counters["signals"] = static_cast<double>(signals);
}
BENCHMARK(BM_WatchedFrame)->Arg(0)->Arg(1)->Arg(2);

} // namespace
