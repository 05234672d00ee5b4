// A trace output that keeps nothing: what the recording itself costs, without the operating system.
#pragma once

#include "core/formats/trace_output.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string_view>

namespace tvr::bench {

class Discard final : public TraceOutput {
public:
    void write(std::string_view bytes) override
    {
        benchmark::DoNotOptimize(bytes.data() + bytes.size());
        size_ += bytes.size();
    }
    std::uint64_t size() const override { return size_; }
    void flush() override {}
    void close() override {}

private:
    std::uint64_t size_ = 0;
};

} // namespace tvr::bench
