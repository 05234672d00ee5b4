// Cuts the blocks a text reader is fed into lines: a line may span blocks, and an unfinished line is
// carried to the next block up to a bound, past which it is counted as unreadable instead of grown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tvr {

class LineSplitter {
public:
    // Longer unfinished lines are no trace lines of any text format here.
    static constexpr std::size_t max_carried_line = 64 * 1024;

    // Calls `line(text)` for every complete line (without "\n"; a "\r" before it stays) while it
    // returns true. Returns false once `line` returned false; the rest of the block is then dropped.
    template <typename Line> bool feed(std::string_view text, Line&& line)
    {
        while (!text.empty()) {
            const void* nl = std::memchr(text.data(), '\n', text.size());
            if (!nl) {
                if (overlong_ || carry_.size() + text.size() > max_carried_line) {
                    overlong_ = true;
                    carry_.clear();
                } else {
                    carry_.append(text);
                }
                return true;
            }
            const std::size_t n = static_cast<std::size_t>(static_cast<const char*>(nl) - text.data());
            bool go_on = true;
            if (overlong_) {
                overlong_ = false;
                ++overlong_lines_;
            } else if (!carry_.empty()) {
                carry_.append(text.substr(0, n));
                std::string whole = std::move(carry_);
                carry_.clear();
                go_on = line(std::string_view(whole));
            } else {
                go_on = line(text.substr(0, n));
            }
            text.remove_prefix(n + 1);
            if (!go_on)
                return false;
        }
        return true;
    }

    // The end of a file: a last line without a line end is handed on as well.
    template <typename Line> void end(Line&& line)
    {
        if (overlong_) {
            ++overlong_lines_;
        } else if (!carry_.empty()) {
            std::string last = std::move(carry_);
            line(std::string_view(last));
        }
        carry_.clear();
        overlong_ = false;
    }

    // Lines dropped for their length, since the last call.
    std::uint64_t take_overlong()
    {
        std::uint64_t n = overlong_lines_;
        overlong_lines_ = 0;
        return n;
    }

private:
    std::string carry_;
    bool overlong_ = false;
    std::uint64_t overlong_lines_ = 0;
};

} // namespace tvr
