// Bus traffic and a file output for the BLF benchmarks: what a vehicle bus sends (periodic messages
// with counters, slowly moving signals and a checksum byte, a fifth of them CAN FD), written to disk.
#pragma once

#include "core/formats/trace_output.h"
#include "core/frame.h"

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace tvr::bench {

// Frame `n` of the traffic: 40 messages on two buses, one tick of 1 us per frame.
inline Frame traffic_frame(std::uint32_t n)
{
    Frame f{};
    const std::uint32_t message = n % 40;
    const std::uint32_t round = n / 40;
    f.bus = static_cast<std::uint8_t>(message % 2);
    f.time = n;
    if (message % 5 == 4) {
        f.id = 0x300 + message;
        f.flags = FD | BRS;
        f.length = 64;
    } else {
        f.id = message < 20 ? 0x100 + message * 8 : 0x18FF0000 + message;
        f.flags = message < 20 ? 0 : Extended;
        f.length = 8;
    }
    std::uint8_t sum = 0;
    for (std::uint8_t i = 0; i + 1 < f.length; ++i) {
        // Signals that move slowly, some faster, and a rolling counter in the first byte.
        std::uint32_t v = i == 0 ? round & 0x0F : (round * (i + message)) >> (i % 4 * 2 + 4);
        f.data[i] = static_cast<std::uint8_t>(v);
        sum = static_cast<std::uint8_t>(sum + f.data[i]);
    }
    f.data[f.length - 1] = sum;
    return f;
}

// An output into a file, positioned, as an export uses one.
class FileOutput final : public TraceOutput {
public:
    explicit FileOutput(const std::string& path) : file_(std::fopen(path.c_str(), "wb"))
    {
        if (!file_)
            throw std::runtime_error("Cannot create " + path);
    }
    ~FileOutput() override { close(); }
    void write(std::string_view bytes) override
    {
        if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
            throw std::runtime_error("Write failed; output is incomplete");
        size_ += bytes.size();
    }
    std::uint64_t size() const override { return size_; }
    bool positioned() const override { return true; }
    void rewrite(std::uint64_t offset, std::string_view bytes) override
    {
        if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0 ||
            std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() ||
            std::fseek(file_, 0, SEEK_END) != 0)
            throw std::runtime_error("Write failed; output is incomplete");
    }
    void flush() override { std::fflush(file_); }
    void close() override
    {
        if (file_)
            std::fclose(file_);
        file_ = nullptr;
    }

private:
    std::FILE* file_;
    std::uint64_t size_ = 0;
};

} // namespace tvr::bench
