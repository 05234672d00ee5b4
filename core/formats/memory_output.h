// An output into a string: for tests, fuzzing and building small files whole.
#pragma once

#include "core/formats/trace_output.h"

#include <stdexcept>
#include <string>

namespace tvr {

class MemoryOutput final : public TraceOutput {
public:
    void write(std::string_view bytes) override { bytes_.append(bytes); }
    std::uint64_t size() const override { return bytes_.size(); }
    bool positioned() const override { return true; }
    void rewrite(std::uint64_t offset, std::string_view bytes) override
    {
        if (offset > bytes_.size() || bytes.size() > bytes_.size() - offset)
            throw std::runtime_error("Rewrite past the end of the output");
        bytes_.replace(static_cast<std::size_t>(offset), bytes.size(), bytes);
    }
    void cut(std::uint64_t size) override
    {
        if (size < bytes_.size())
            bytes_.resize(static_cast<std::size_t>(size));
    }
    void flush() override {}
    void close() override {}

    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

} // namespace tvr
