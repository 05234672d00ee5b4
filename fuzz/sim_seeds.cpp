// Writes the seed corpora of the capture parsers from the simulated logger's own replies:
//   sim_seeds <capture_info corpus folder> <capture_batch corpus folder>
#include "core/protocol.h"
#include "sim/encode.h"
#include "sim/logger.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace tvr;
using namespace tvr::sim;

void write(const std::filesystem::path& folder, const std::string& name,
           const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(folder / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> request(Logger& device, const ControlSetup& setup)
{
    std::vector<std::uint8_t> buffer(setup.length);
    const int n = device.transfer(setup, buffer, 500);
    buffer.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return buffer;
}

void ack(Logger& device, const std::vector<std::uint8_t>& batch)
{
    request(device, acknowledge_setup(capture_batch(batch.data(), batch.size()).sequence));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: sim_seeds <capture_info folder> <capture_batch folder>\n");
        return 2;
    }
    const std::filesystem::path info_dir = argv[1], batch_dir = argv[2];
    std::filesystem::create_directories(info_dir);
    std::filesystem::create_directories(batch_dir);

    for (std::uint16_t layout : {layout_compact, layout_fixed}) {
        const std::string kind = layout == layout_fixed ? "fixed" : "compact";
        LoggerConfig config = model(20);
        config.layout = layout;
        config.capacity = 100000;
        config.timestamp_hz = 1000000;
        ManualClock clock;
        Logger device(config, clock.clock());
        device.set_source(std::make_unique<PatternTraffic>(20000));
        write(info_dir, kind + "_idle", request(device, capabilities_setup()));
        request(device, capture_control_setup(CaptureCommand::start));
        write(batch_dir, kind + "_empty", request(device, read_batch_setup()));
        ack(device, request(device, read_batch_setup()));
        clock.advance(std::chrono::milliseconds(10));
        const auto full = request(device, read_batch_setup());
        write(batch_dir, kind + "_can_mix", full);
        ack(device, full);
        write(info_dir, kind + "_queued", request(device, capabilities_setup()));

        request(device, capture_control_setup(CaptureCommand::start, 19200));
        clock.advance(std::chrono::milliseconds(10));
        write(batch_dir, kind + "_lin", request(device, read_batch_setup()));
    }

    // Every record kind in one compact batch, straight from the encoder.
    std::vector<Frame> kinds;
    for (std::uint64_t n = 0; n < 5; ++n)
        kinds.push_back(PatternTraffic::pattern_frame(n));
    Frame fd64{};
    fd64.id = 0x1FFFFFFF;
    fd64.flags = FD | BRS | ESI | Extended | 0x180;
    fd64.bus = 2;
    fd64.length = 64;
    kinds.push_back(fd64);
    BatchHeader header;
    header.sequence = 0xFFFFFFFF;
    header.status = 1;
    write(batch_dir, "every_kind", encode_batch(header, kinds));
    return 0;
}
