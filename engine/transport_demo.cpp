#include "engine/transport_demo.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace tvr {

namespace {

constexpr std::uint8_t engine = 0x00, tool = 0xF9;
constexpr std::uint32_t tester = 0x7E0, ecu = 0x7E8, obd_all = 0x7DF;
constexpr std::string_view vin = "WNV0DEMO0TR000001";
constexpr std::string_view serial = "NV24-000123";
constexpr std::string_view software = "NV-ECU 4.2.1*B123*";

class Cycle {
public:
    explicit Cycle(std::uint64_t k) : k_(k), base_(k * transport_demo_cycle_ms) {}

    void frame(std::uint32_t ms, std::uint8_t bus, std::uint32_t id, bool extended,
               std::vector<std::uint8_t> d)
    {
        Frame f{};
        f.id = id;
        f.bus = bus;
        f.flags = extended ? Extended : 0;
        d.resize(8, extended ? 0xFF : 0xCC); // J1939 pads with 0xFF, the tester with 0xCC
        f.length = 8;
        std::copy(d.begin(), d.end(), f.data);
        f.time = base_ + ms;
        out_.push_back(f);
    }

    // J1939 on CAN0.
    void j1939(std::uint32_t ms, unsigned priority, std::uint32_t pgn, std::uint8_t da, std::uint8_t sa,
               std::vector<std::uint8_t> d)
    {
        std::uint32_t id = (priority & 7u) << 26 | pgn << 8 | sa;
        if ((pgn >> 8 & 0xFF) < 240)
            id = (id & ~0xFF00u) | std::uint32_t{da} << 8;
        frame(ms, 0, id, true, std::move(d));
    }

    // The data packets `first`..`last` of a transport message, 10 ms apart from `ms`.
    void packets(std::uint32_t ms, std::uint8_t da, std::uint8_t sa, const std::vector<std::uint8_t>& bytes,
                 unsigned first, unsigned last, unsigned wrong_packet = 0)
    {
        for (unsigned n = first; n <= last; ++n, ms += 10) {
            std::vector<std::uint8_t> d{static_cast<std::uint8_t>(n == wrong_packet ? n + 1 : n)};
            for (unsigned i = 0; i < 7; ++i) {
                const std::size_t at = (n - 1) * 7 + i;
                d.push_back(at < bytes.size() ? bytes[at] : 0xFF);
            }
            j1939(ms, 7, 0xEB00, da, sa, d);
        }
    }

    // One ISO-TP message on CAN1 from `from` (answered by `to` when it takes several frames): the
    // consecutive frames 5 ms apart after a flow control 2 ms after the first frame.
    void isotp(std::uint32_t ms, std::uint32_t from, std::uint32_t to, std::vector<std::uint8_t> bytes,
               unsigned wrong_frame = 0)
    {
        if (bytes.size() <= 7) {
            bytes.insert(bytes.begin(), static_cast<std::uint8_t>(bytes.size()));
            return frame(ms, 1, from, false, bytes);
        }
        std::vector<std::uint8_t> first{static_cast<std::uint8_t>(0x10 | bytes.size() >> 8),
                                        static_cast<std::uint8_t>(bytes.size())};
        first.insert(first.end(), bytes.begin(), bytes.begin() + 6);
        frame(ms, 1, from, false, first);
        frame(ms + 2, 1, to, false, {0x30, 0x00, 0x00});
        std::size_t sent = 6;
        for (unsigned n = 1; sent < bytes.size(); ++n) {
            const unsigned sn = (n == wrong_frame ? n + 1 : n) & 0xF;
            std::vector<std::uint8_t> d{static_cast<std::uint8_t>(0x20 | sn)};
            const std::size_t take = std::min<std::size_t>(7, bytes.size() - sent);
            d.insert(d.end(), bytes.begin() + static_cast<std::ptrdiff_t>(sent),
                     bytes.begin() + static_cast<std::ptrdiff_t>(sent + take));
            frame(ms + 2 + 5 * n, 1, from, false, d);
            sent += take;
        }
    }

    std::vector<Frame> take()
    {
        std::stable_sort(out_.begin(), out_.end(),
                         [](const Frame& a, const Frame& b) { return a.time < b.time; });
        return std::move(out_);
    }

    std::uint64_t k() const { return k_; }

private:
    std::uint64_t k_;
    std::uint64_t base_;
    std::vector<Frame> out_;
};

std::vector<std::uint8_t> text(std::initializer_list<std::uint8_t> head, std::string_view t)
{
    std::vector<std::uint8_t> v(head);
    v.insert(v.end(), t.begin(), t.end());
    return v;
}

void engine_controller(Cycle& c)
{
    const std::uint64_t k = c.k();
    // EEC1 and CCVS1 every 100 ms: engine speed 0.125 rpm per bit, wheel speed 1/256 km/h per bit.
    for (std::uint32_t step = 0; step < transport_demo_cycle_ms / 100; ++step) {
        const std::uint64_t s = k * 20 + step;
        const auto rpm = static_cast<std::uint32_t>((800 + s % 80 * 25) * 8);
        const auto speed = static_cast<std::uint32_t>(s % 120 * 256);
        c.j1939(step * 100, 3, 0xF004, 0xFF, engine,
                {0xF0, 0x7D, 0x7D, static_cast<std::uint8_t>(rpm), static_cast<std::uint8_t>(rpm >> 8), 0xFF,
                 0xF0, 0x7D});
        c.j1939(step * 100 + 50, 6, 0xFEF1, 0xFF, engine,
                {0xFF, static_cast<std::uint8_t>(speed), static_cast<std::uint8_t>(speed >> 8), 0xFF, 0xFF,
                 0xFF, 0xFF, 0xFF});
    }
    // The service tool asks who is there; the engine claims its address.
    c.j1939(5, 6, 0xEA00, 0xFF, tool, {0x00, 0xEE, 0x00});
    c.j1939(8, 6, 0xEE00, 0xFF, engine, {0x15, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x80});
    // DM1 twice a cycle: amber warning lamp on, SPN 110 FMI 0 (counting up) and SPN 190 FMI 2. Every
    // fifth cycle the second broadcast skips a packet number.
    const auto occurrences = static_cast<std::uint8_t>(k % 126 + 1);
    const std::vector<std::uint8_t> dm1{0x04, 0xFF, 0x6E, 0x00, 0x00, occurrences, 0xBE, 0x00, 0x02, 0x01};
    for (std::uint32_t at : {500u, 1500u}) {
        c.j1939(at, 6, 0xEC00, 0xFF, engine, {32, 10, 0, 2, 0xFF, 0xCA, 0xFE, 0x00});
        c.packets(at + 50, 0xFF, engine, dm1, 1, 2, at == 1500 && k % 5 == 4 ? 1 : 0);
    }
    // The tool requests the software identification; it comes in connection mode, two packets per CTS.
    const auto soft = text({0x01}, software);
    c.j1939(300, 6, 0xEA00, engine, tool, {0xDA, 0xFE, 0x00});
    c.j1939(310, 7, 0xEC00, tool, engine,
            {16, static_cast<std::uint8_t>(soft.size()), 0, 3, 2, 0xDA, 0xFE, 0x00});
    c.j1939(315, 7, 0xEC00, engine, tool, {17, 2, 1, 0xFF, 0xFF, 0xDA, 0xFE, 0x00});
    c.packets(320, tool, engine, soft, 1, 2);
    c.j1939(345, 7, 0xEC00, engine, tool, {17, 1, 3, 0xFF, 0xFF, 0xDA, 0xFE, 0x00});
    c.packets(350, tool, engine, soft, 3, 3);
    c.j1939(365, 7, 0xEC00, engine, tool,
            {19, static_cast<std::uint8_t>(soft.size()), 0, 3, 0xFF, 0xDA, 0xFE, 0x00});
}

void diagnostic_tester(Cycle& c)
{
    const std::uint64_t k = c.k();
    c.isotp(100, tester, ecu, {0x10, 0x03});
    c.isotp(110, ecu, tester, {0x50, 0x03, 0x00, 0x32, 0x01, 0xF4});
    // Security access: a seed that changes every cycle, and its key.
    const auto seed = static_cast<std::uint32_t>(0x1234ABCDu ^ (k * 0x9E3779B9u));
    const std::uint32_t key = seed ^ 0x5A5A5A5Au;
    auto be = [](std::uint8_t a, std::uint8_t b, std::uint32_t v) {
        return std::vector<std::uint8_t>{a,
                                         b,
                                         static_cast<std::uint8_t>(v >> 24),
                                         static_cast<std::uint8_t>(v >> 16),
                                         static_cast<std::uint8_t>(v >> 8),
                                         static_cast<std::uint8_t>(v)};
    };
    c.isotp(200, tester, ecu, {0x27, 0x01});
    c.isotp(210, ecu, tester, be(0x67, 0x01, seed));
    c.isotp(220, tester, ecu, be(0x27, 0x02, key));
    c.isotp(230, ecu, tester, {0x67, 0x02});
    // The VIN in three frames; every fifth cycle a consecutive frame has the wrong number.
    c.isotp(400, tester, ecu, {0x22, 0xF1, 0x90});
    c.isotp(410, ecu, tester, text({0x62, 0xF1, 0x90}, vin), k % 5 == 2 ? 2 : 0);
    // The serial number: the ECU asks for time first.
    c.isotp(600, tester, ecu, {0x22, 0xF1, 0x8C});
    c.isotp(610, ecu, tester, {0x7F, 0x22, 0x78});
    c.isotp(700, ecu, tester, text({0x62, 0xF1, 0x8C}, serial));
    // OBD-II to every ECU: engine speed (a quarter rpm per bit) and vehicle speed.
    const auto rpm = static_cast<std::uint32_t>((800 + k * 20 % 80 * 25) * 4);
    c.isotp(800, obd_all, ecu, {0x01, 0x0C});
    c.isotp(810, ecu, tester,
            {0x41, 0x0C, static_cast<std::uint8_t>(rpm >> 8), static_cast<std::uint8_t>(rpm)});
    c.isotp(900, obd_all, ecu, {0x01, 0x0D});
    c.isotp(910, ecu, tester, {0x41, 0x0D, static_cast<std::uint8_t>(k * 20 % 120)});
    // A routine the ECU refuses, tester present, and the VIN once more through OBD service 09.
    c.isotp(1000, tester, ecu, {0x31, 0x01, 0xFF, 0x00});
    c.isotp(1010, ecu, tester, {0x7F, 0x31, 0x22});
    c.isotp(1300, tester, ecu, {0x3E, 0x00});
    c.isotp(1310, ecu, tester, {0x7E, 0x00});
    c.isotp(1400, obd_all, ecu, {0x09, 0x02});
    c.isotp(1410, ecu, tester, text({0x49, 0x02, 0x01}, vin));
}

} // namespace

std::vector<Frame> transport_demo_cycle(std::uint64_t k)
{
    Cycle c(k);
    engine_controller(c);
    diagnostic_tester(c);
    return c.take();
}

void TransportDemo::restart()
{
    cycle_ = 0;
    next_ = 0;
    frames_ = transport_demo_cycle(0);
}

void TransportDemo::frames_until(std::uint64_t ms, unsigned hz, std::vector<Frame>& out)
{
    while (true) {
        if (next_ == frames_.size()) {
            frames_ = transport_demo_cycle(++cycle_);
            next_ = 0;
        }
        const Frame& f = frames_[next_];
        if (f.time >= ms)
            return;
        Frame due = f;
        due.raw_tick = static_cast<std::uint32_t>(f.time * hz / 1000);
        due.time = 0;
        out.push_back(due);
        ++next_;
    }
}

} // namespace tvr
