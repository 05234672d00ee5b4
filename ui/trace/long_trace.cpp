/*
 * Estimates a recording's frame count from the start of its first part and builds an index only
 * when the estimate is above the caller's limit.
 */
#include "ui/trace/long_trace.h"

#include "core/formats/trace.h"
#include "core/open_file.h"

#include <cstdio>
#include <stdexcept>
#include <string>
#include <system_error>

namespace tvr {

namespace {

constexpr std::size_t sample_bytes = 1 << 20;

} // namespace

std::unique_ptr<IndexedTrace> index_when_long(const std::filesystem::path& path, std::size_t frame_limit,
                                              IndexOptions options)
{
    const TraceFormat* format = format_for_path(path);
    if (!format || !IndexedTrace::can_index(*format))
        return nullptr;
    std::vector<std::filesystem::path> files = trace_files(path);
    std::uint64_t total = 0;
    for (const auto& file : files) {
        std::error_code ec;
        total += std::filesystem::file_size(file, ec);
    }
    // The first megabyte says how many frames the whole holds, near enough.
    std::string head(sample_bytes, '\0');
    {
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(open_for_reading(files.front()), &std::fclose);
        if (!file)
            return nullptr; // the whole reading says why
        // Cut to the bytes really read, since both the sample reading and the estimate below go by
        // head.size().
        head.resize(std::fread(head.data(), 1, head.size(), file.get()));
    }
    // The whole recording was in the sample, so it is short whatever it holds. A small first part
    // with larger parts after it goes on to the estimate.
    if (head.size() < sample_bytes && total <= sample_bytes)
        return nullptr;
    const Trace sample = read_trace_bytes(*format, head);
    if (trace_evidence(sample.summary) == 0)
        throw std::runtime_error(path.filename().string() +
                                 " is not a trace this program reads (nothing in it reads as " +
                                 std::string(format->name) + ")");
    // Frames in the sample scaled by size: 20,000 frames in a 1 MiB head of a 100 MiB recording
    // give 2,000,000. An estimate equal to the limit still counts as short.
    const double estimate = static_cast<double>(sample.frames.size()) * static_cast<double>(total) /
                            static_cast<double>(head.size());
    if (estimate <= static_cast<double>(frame_limit))
        return nullptr;
    return std::make_unique<IndexedTrace>(*format, std::move(files), options);
}

} // namespace tvr
