#include "cli/convert/convert_file.h"

#include "cli/arguments.h"

#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace tvr::convert_cli {

namespace {

constexpr const char* write_failed = "Write failed; output is incomplete";

class ReplacingOutput final : public TraceOutput {
public:
    ReplacingOutput(std::filesystem::path target, std::filesystem::path temporary)
        : target_(std::move(target)), temporary_(std::move(temporary)),
          file_(temporary_, std::ios::binary | std::ios::out | std::ios::trunc)
    {
        if (!file_)
            throw std::runtime_error("Cannot create " + cli::path_text(target_.filename()) +
                                     " (its folder is not writable)");
    }

    ~ReplacingOutput() override
    {
        if (closed_)
            return;
        file_.close();
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
    }

    void write(std::string_view bytes) override
    {
        file_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!file_)
            throw std::runtime_error(write_failed);
        size_ += bytes.size();
    }
    std::uint64_t size() const override { return size_; }
    bool positioned() const override { return true; }
    void rewrite(std::uint64_t offset, std::string_view bytes) override
    {
        if (offset > size_ || bytes.size() > size_ - offset)
            throw std::runtime_error(write_failed);
        file_.seekp(static_cast<std::streamoff>(offset));
        file_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        file_.seekp(static_cast<std::streamoff>(size_));
        if (!file_)
            throw std::runtime_error(write_failed);
    }
    void cut(std::uint64_t size) override
    {
        if (size >= size_)
            return;
        file_.flush();
        std::error_code ec;
        std::filesystem::resize_file(temporary_, size, ec);
        file_.seekp(static_cast<std::streamoff>(size));
        if (ec || !file_)
            throw std::runtime_error(write_failed);
        size_ = size;
    }
    void flush() override
    {
        file_.flush();
        if (!file_)
            throw std::runtime_error(write_failed);
    }
    void close() override
    {
        if (closed_)
            return;
        file_.close();
        if (!file_)
            throw std::runtime_error(write_failed);
        std::error_code ec;
        std::filesystem::rename(temporary_, target_, ec);
        if (ec)
            throw std::runtime_error("Cannot replace " + cli::path_text(target_.filename()) + " (" +
                                     ec.message() + ")");
        closed_ = true;
    }

private:
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    std::ofstream file_;
    std::uint64_t size_ = 0;
    bool closed_ = false;
};

} // namespace

std::unique_ptr<TraceOutput> replacing_output(const std::filesystem::path& target)
{
    std::random_device seed;
    std::filesystem::path temporary = target;
    // Appended piece by piece: "literal" + std::string gives g++ 12 at -O3 a false -Wrestrict.
    temporary += ".";
    temporary += std::to_string(seed() % 1000000000u);
    temporary += ".part";
    return std::make_unique<ReplacingOutput>(target, temporary);
}

} // namespace tvr::convert_cli
