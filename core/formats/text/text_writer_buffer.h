// The block buffer of the line-oriented writers: lines are built in place at its end and handed to the
// output in blocks of about 64 KiB, so that a recording part or a pipe always receives whole lines.
// After a failed hand-out it counts exactly the whole lines, and the frames among them, that the
// output took, so that the recorder can cut a torn last line away and report what is on disk.
#pragma once

#include "core/formats/trace_output.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
        if (is_frame)
            frame_ends_.push_back(used_);
        if (used_ > block_bytes)
            flush();
    }
    // Text of any length (headers, comments; a frame line built elsewhere with `is_frame`). The text
    // ends in a complete line.
    void append(std::string_view text, bool is_frame = false)
    {
        if (used_ + text.size() > bytes_.size()) {
            flush();
            if (text.size() > bytes_.size()) {
                write(text, is_frame ? 1 : 0);
                return;
            }
        }
        text.copy(bytes_.data() + used_, text.size());
        used_ += text.size();
        if (is_frame)
            frame_ends_.push_back(used_);
        if (used_ > block_bytes)
            flush();
    }

    // Hands everything buffered to the output. On failure the whole lines the output took count as
    // written, the rest is dropped, and the exception propagates.
    void flush()
    {
        if (used_ == 0)
            return;
        const std::size_t used = used_;
        used_ = 0;
        try {
            write(std::string_view(bytes_.data(), used), frame_ends_.size());
        } catch (...) {
            frame_ends_.clear();
            throw;
        }
        frame_ends_.clear();
    }

    std::uint64_t size() const { return written_bytes_ + used_; }
    std::uint64_t written_bytes() const { return written_bytes_; }
    std::uint64_t written_frames() const { return written_frames_; }

private:
    // Writes text ending in a complete line, with `frames` frame lines in it (their ends in
    // frame_ends_ when it is the buffer).
    void write(std::string_view text, std::uint64_t frames)
    {
        const std::uint64_t before = output_.size();
        try {
            output_.write(text);
        } catch (...) {
            const std::uint64_t now = output_.size();
            const std::size_t taken =
                now > before ? static_cast<std::size_t>(std::min<std::uint64_t>(now - before, text.size()))
                             : 0;
            const std::size_t end = taken == 0 ? std::string_view::npos : text.rfind('\n', taken - 1);
            const std::size_t whole = end == std::string_view::npos ? 0 : end + 1;
            written_bytes_ += whole;
            if (whole == text.size())
                written_frames_ += frames;
            else
                for (std::size_t frame_end : frame_ends_)
                    written_frames_ += frame_end <= whole ? 1 : 0;
            throw;
        }
        written_bytes_ += text.size();
        written_frames_ += frames;
    }

    TraceOutput& output_;
    std::size_t max_line_;
    std::string bytes_;
    std::size_t used_ = 0;
    std::vector<std::size_t> frame_ends_; // offsets just past each buffered frame line
    std::uint64_t written_bytes_ = 0;
    std::uint64_t written_frames_ = 0;
};

} // namespace tvr
