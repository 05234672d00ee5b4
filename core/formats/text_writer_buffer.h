// The block buffer of the line-oriented writers: lines are built in place at its end and handed to the
// output in blocks of about 64 KiB, so that a recording part or a pipe always receives whole lines.
#pragma once

#include "core/formats/trace_output.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tvr {

class LineBuffer {
public:
    static constexpr std::size_t block_bytes = 65535;

    explicit LineBuffer(TraceOutput& output, std::size_t max_line) : output_(output), max_line_(max_line)
    {
        bytes_.resize(block_bytes + max_line);
    }

    // Room for one line of at most max_line bytes; commit() takes what was built there.
    char* room()
    {
        if (used_ + max_line_ > bytes_.size())
            flush();
        return bytes_.data() + used_;
    }
    void commit(const char* end, bool is_frame)
    {
        used_ = static_cast<std::size_t>(end - bytes_.data());
        frames_ += is_frame ? 1 : 0;
        if (used_ > block_bytes)
            flush();
    }
    // Text of any length (headers, comments).
    void append(std::string_view text)
    {
        if (used_ + text.size() > bytes_.size()) {
            flush();
            if (text.size() > bytes_.size()) {
                output_.write(text);
                written_bytes_ += text.size();
                return;
            }
        }
        text.copy(bytes_.data() + used_, text.size());
        used_ += text.size();
        if (used_ > block_bytes)
            flush();
    }

    void flush()
    {
        if (used_ == 0)
            return;
        output_.write(std::string_view(bytes_.data(), used_));
        written_bytes_ += used_;
        written_frames_ += frames_;
        used_ = 0;
        frames_ = 0;
    }

    std::uint64_t size() const { return written_bytes_ + used_; }
    std::uint64_t written_bytes() const { return written_bytes_; }
    std::uint64_t written_frames() const { return written_frames_; }

private:
    TraceOutput& output_;
    std::size_t max_line_;
    std::string bytes_;
    std::size_t used_ = 0;
    std::uint64_t frames_ = 0; // frames in the buffer
    std::uint64_t written_bytes_ = 0;
    std::uint64_t written_frames_ = 0;
};

} // namespace tvr
