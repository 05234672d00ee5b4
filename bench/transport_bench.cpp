// Frames through the transport reassemblers on one core: a bus of nothing but transport traffic
// (J1939 broadcasts and connections, ISO-TP conversations, several at once), a bus where they are
// one frame in five among ordinary frames, and ordinary frames only whose first bytes take every
// value (first frame and flow control lookalikes for the search for pairs).
#include "decode/j1939/j1939_id.h"
#include "decode/transport/transport_decoder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

using tvr::Frame;

class Count final : public tvr::TransportSink {
public:
    void message(const tvr::TransportMessage& m) override
    {
        ++messages;
        bytes += m.data.size();
    }
    std::uint64_t messages = 0;
    std::uint64_t bytes = 0;
};

Frame frame(std::uint32_t id, bool extended, std::vector<std::uint8_t> d)
{
    Frame f{};
    f.id = id;
    f.flags = extended ? tvr::Extended : 0;
    d.resize(8, 0xFF);
    f.length = 8;
    std::copy(d.begin(), d.end(), f.data);
    return f;
}

Frame j1939(std::uint32_t pgn, std::uint8_t da, std::uint8_t sa, std::vector<std::uint8_t> d)
{
    return frame(tvr::j1939_identifier(7, pgn, da, sa), true, std::move(d));
}

// One round of each conversation, as lists of frames to interleave.
std::vector<std::vector<Frame>> conversations(std::uint8_t round)
{
    std::vector<std::vector<Frame>> all;
    // A broadcast DM1 of 20 bytes from each of four sources.
    for (std::uint8_t sa = 0; sa < 4; ++sa) {
        std::vector<Frame> b{j1939(0xEC00, 0xFF, sa, {32, 20, 0, 3, 0xFF, 0xCA, 0xFE, 0x00})};
        for (std::uint8_t n = 1; n <= 3; ++n)
            b.push_back(j1939(0xEB00, 0xFF, sa, {n, round, 1, 2, 3, 4, 5, 6}));
        all.push_back(b);
    }
    // A connection of 20 bytes from 0x17 to 0x00.
    std::vector<Frame> c{j1939(0xEC00, 0x00, 0x17, {16, 20, 0, 3, 3, 0xEC, 0xFE, 0x00}),
                         j1939(0xEC00, 0x17, 0x00, {17, 3, 1, 0xFF, 0xFF, 0xEC, 0xFE, 0x00})};
    for (std::uint8_t n = 1; n <= 3; ++n)
        c.push_back(j1939(0xEB00, 0x00, 0x17, {n, round, 1, 2, 3, 4, 5, 6}));
    c.push_back(j1939(0xEC00, 0x17, 0x00, {19, 20, 0, 3, 0xFF, 0xEC, 0xFE, 0x00}));
    all.push_back(c);
    // UDS over ISO-TP on 7E0 / 7E8 and on normal fixed 29-bit identifiers: a request in a single
    // frame, a 41-byte answer in a first frame, a flow control and 5 consecutive frames.
    for (const auto& [request, response, extended] :
         {std::tuple{0x7E0u, 0x7E8u, false}, std::tuple{0x18DA10F1u, 0x18DAF110u, true}}) {
        std::vector<Frame> u{frame(request, extended, {0x03, 0x22, 0xF1, 0x90}),
                             frame(response, extended, {0x10, 41, 0x62, 0xF1, 0x90, round, 1, 2}),
                             frame(request, extended, {0x30, 0, 0})};
        for (std::uint8_t sn = 1; sn <= 5; ++sn)
            u.push_back(
                frame(response, extended, {static_cast<std::uint8_t>(0x20 | sn), round, 1, 2, 3, 4, 5, 6}));
        all.push_back(u);
    }
    return all;
}

// `count` frames 1 ms apart; with `ordinary` > 0, that many ordinary frames after each transport one.
std::vector<Frame> traffic(std::size_t count, unsigned ordinary)
{
    std::vector<Frame> out;
    out.reserve(count);
    std::uint64_t ms = 0;
    for (std::uint8_t round = 0; out.size() < count; ++round) {
        auto all = conversations(round);
        std::vector<std::size_t> next(all.size(), 0);
        // Round robin over the conversations, so that several are open at once.
        for (bool any = true; any && out.size() < count;) {
            any = false;
            for (std::size_t i = 0; i < all.size() && out.size() < count; ++i) {
                if (next[i] == all[i].size())
                    continue;
                any = true;
                Frame f = all[i][next[i]++];
                f.time = ms++;
                out.push_back(f);
                for (unsigned k = 0; k < ordinary && out.size() < count; ++k) {
                    Frame o =
                        k % 2 ? j1939(0xF004, 0xFF, static_cast<std::uint8_t>(k), {1, 2, 3, 4, 5, 6, 7, 8})
                              : frame(0x100 + k, false, {1, 2, 3, 4, 5, 6, 7, 8});
                    o.time = ms++;
                    out.push_back(o);
                }
            }
        }
    }
    return out;
}

void run(benchmark::State& state, const std::vector<Frame>& frames)
{
    Count count;
    for (auto _ : state) {
        tvr::TransportDecoder decoder(count, 1000);
        std::uint64_t n = 0;
        for (const Frame& f : frames)
            decoder.feed(f, n++);
        decoder.finish();
        benchmark::DoNotOptimize(count.messages);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * frames.size()));
    state.counters["messages"] =
        benchmark::Counter(static_cast<double>(count.messages) / static_cast<double>(state.iterations()));
}

// 2,000 identifiers on 3 buses, the bytes counting up.
std::vector<Frame> lookalikes(std::size_t count)
{
    std::vector<Frame> out(count);
    for (std::size_t n = 0; n < count; ++n) {
        Frame& f = out[n];
        f.id = static_cast<std::uint32_t>(0x100 + n % 2000 / 3);
        f.bus = static_cast<std::uint8_t>(n % 2000 % 3);
        f.length = 8;
        for (unsigned k = 0; k < 8; ++k)
            f.data[k] = static_cast<std::uint8_t>(n + k);
        f.time = n;
    }
    return out;
}

void BM_TransportOnly(benchmark::State& state)
{
    run(state, traffic(static_cast<std::size_t>(state.range(0)), 0));
}
BENCHMARK(BM_TransportOnly)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_TransportAmongOrdinaryFrames(benchmark::State& state)
{
    run(state, traffic(static_cast<std::size_t>(state.range(0)), 4));
}
BENCHMARK(BM_TransportAmongOrdinaryFrames)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_OrdinaryLookalikes(benchmark::State& state)
{
    run(state, lookalikes(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_OrdinaryLookalikes)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

} // namespace
