// Cuts the blocks a text reader is fed into lines: a line may span blocks, and an unfinished line is
// carried to the next block up to a bound, past which it is counted as unreadable instead of grown.
//
// Line ends: "\n", "\r\n", or a lone "\r" in a file that ends its lines that way. The first line end
// of a file decides which: until it is seen, the start of the file is carried (within the bound);
// a file whose first line end is a "\r" not followed by "\n" is cut at every "\r" from then on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tvr {

class LineSplitter {
public:
    // Longer lines are no trace lines of any text format here: counted as unreadable, never carried.
    static constexpr std::size_t max_carried_line = 64 * 1024;

    // Calls `line(text)` for every complete line (without its line end) while it returns true.
    // Returns false once `line` returned false; the rest of the block is then dropped.
    template <typename Line> bool feed(std::string_view text, Line&& line)
    {
        if (delimiter_ == 0) {
            if (!choose_delimiter(text))
                return true;
            if (!carry_.empty()) { // the start of the file, carried whole: cut it as well
                std::string start = std::move(carry_);
                carry_.clear();
                start.append(text); // at most a short start and one block
                return split(start, line);
            }
        }
        return split(text, line);
    }

    // The end of a file: its lines not yet handed on go to `line`, and a last line without a line
    // end to `last`. The next file chooses its line end afresh.
    template <typename Line, typename Last> void end(Line&& line, Last&& last)
    {
        if (delimiter_ == 0 && !carry_.empty()) {
            // No line end to tell by: one line, or lines ended by a lone CR only at the very end.
            delimiter_ = carry_.find('\r') != std::string::npos ? '\r' : '\n';
            std::string start = std::move(carry_);
            carry_.clear();
            if (!split(start, line))
                carry_.clear();
        }
        if (overlong_) {
            ++overlong_lines_;
        } else if (!carry_.empty()) {
            std::string rest = std::move(carry_);
            last(without_cr(rest));
        }
        carry_.clear();
        overlong_ = false;
        delimiter_ = 0;
    }

    template <typename Line> void end(Line&& line) { end(line, line); }

    // Lines dropped for their length, since the last call.
    std::uint64_t take_overlong()
    {
        std::uint64_t n = overlong_lines_;
        overlong_lines_ = 0;
        return n;
    }

    // What decides how the next bytes split: the file's line end, an overlong line being passed over
    // and the carried text.
    std::string state() const
    {
        std::string out;
        out += delimiter_ == 0 ? '0' : delimiter_;
        out += overlong_ ? 'L' : '-';
        out += carry_;
        return out;
    }

private:
    template <typename Line> bool split(std::string_view text, Line&& line)
    {
        while (!text.empty()) {
            const void* end = std::memchr(text.data(), delimiter_, text.size());
            if (!end) {
                if (overlong_ || carry_.size() + text.size() > max_carried_line) {
                    overlong_ = true;
                    carry_.clear();
                } else {
                    carry_.append(text);
                }
                return true;
            }
            const std::size_t n = static_cast<std::size_t>(static_cast<const char*>(end) - text.data());
            bool go_on = true;
            // One rule wherever the line lies: longer than the bound is unreadable, within one block too.
            if (overlong_ || carry_.size() + n > max_carried_line) {
                overlong_ = false;
                carry_.clear();
                ++overlong_lines_;
            } else if (!carry_.empty()) {
                carry_.append(text.substr(0, n));
                std::string whole = std::move(carry_);
                carry_.clear();
                go_on = line(without_cr(whole));
            } else {
                go_on = line(without_cr(text.substr(0, n)));
            }
            text.remove_prefix(n + 1);
            if (!go_on)
                return false;
        }
        return true;
    }

    // Sets delimiter_ once `text` (after what is carried) shows the file's first line end; false
    // while it does not, with the text carried.
    bool choose_delimiter(std::string_view text)
    {
        if (text.empty())
            return false;
        if (!carry_.empty() &&
            carry_.back() == '\r') { // the first line end came at the end of the last block
            delimiter_ = text[0] == '\n' ? '\n' : '\r';
            return true;
        }
        const std::size_t end = text.find_first_of("\r\n");
        if (end == std::string_view::npos || (text[end] == '\r' && end + 1 == text.size())) {
            if (carry_.size() + text.size() <= max_carried_line) {
                carry_.append(text);
                return false;
            }
            delimiter_ = '\n'; // too long a start to wait for: read on as LF
            return true;
        }
        delimiter_ = text[end] == '\r' && text[end + 1] != '\n' ? '\r' : '\n';
        return true;
    }

    // A line cut at "\n" loses the "\r" of its "\r\n".
    std::string_view without_cr(std::string_view text) const
    {
        if (delimiter_ == '\n' && !text.empty() && text.back() == '\r')
            text.remove_suffix(1);
        return text;
    }

    std::string carry_;  // an unfinished line, or the start of a file until its first line end
    char delimiter_ = 0; // '\n' (also for "\r\n") or '\r'; 0 until the file's first line end
    bool overlong_ = false;
    std::uint64_t overlong_lines_ = 0;
};

} // namespace tvr
