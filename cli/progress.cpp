#include "cli/progress.h"

#include <charconv>

namespace tvr::cli {

namespace {

constexpr auto rate_window = std::chrono::seconds(2);

void append_number(std::string& out, std::uint64_t value, int min_digits = 1)
{
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    for (auto n = end - digits; n < min_digits; ++n)
        out += '0';
    out.append(digits, end);
}

} // namespace

std::string elapsed_text(std::chrono::steady_clock::duration elapsed)
{
    auto seconds =
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count());
    std::string out;
    append_number(out, seconds / 3600);
    out += ':';
    append_number(out, seconds / 60 % 60, 2);
    out += ':';
    append_number(out, seconds % 60, 2);
    return out;
}

std::string Progress::line(const ProgressSample& sample)
{
    history.push_back(sample);
    while (history.size() > 2 && sample.elapsed - history[1].elapsed >= rate_window)
        history.pop_front();
    double rate = 0;
    const ProgressSample& first = history.front();
    auto span = std::chrono::duration<double>(sample.elapsed - first.elapsed).count();
    if (span > 0 && sample.frames >= first.frames)
        rate = static_cast<double>(sample.frames - first.frames) / span;

    std::string out;
    append_number(out, sample.frames);
    out += sample.frames == 1 ? " frame, " : " frames, ";
    char digits[32];
    auto end = std::to_chars(digits, digits + sizeof digits, rate, std::chars_format::fixed, 1).ptr;
    out.append(digits, end);
    out += " frames/s, ";
    append_number(out, sample.parts);
    out += sample.parts == 1 ? " part" : " parts";
    if (sample.bad_records) {
        out += ", ";
        append_number(out, sample.bad_records);
        out += sample.bad_records == 1 ? " bad record left out" : " bad records left out";
    }
    if (sample.loss_known) {
        out += ", device-side loss ";
        append_number(out, sample.lost);
    } else {
        out += ", loss unknown";
    }
    out += ", elapsed ";
    out += elapsed_text(sample.elapsed);
    return out;
}

} // namespace tvr::cli
