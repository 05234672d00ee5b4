// Reading traces from disk into memory (declared in trace.h): one file, or every part of a recording,
// in the format of the extension. The engine's TraceFiles (engine/trace_files.h) builds export and
// Open trace on it; the window's menu entry is in ui/files/.
#include "core/formats/trace.h"
#include "core/open_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

namespace tvr {

namespace {

constexpr std::size_t read_block = 1 << 20;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string error_text(int error)
{
    return std::generic_category().message(error) + ", error " + std::to_string(error);
}

File open_trace(const std::filesystem::path& path)
{
    File file(open_for_reading(path));
    if (!file)
        throw std::runtime_error("Cannot open trace " + path.filename().string() + " (" + error_text(errno) +
                                 ")");
    return file;
}

// Only a file that starts as the format's recording parts start belongs to a numbered recording; an
// export that the user happened to name run_0001.asc stands alone.
bool is_recording_part(const TraceFormat& format, const std::filesystem::path& path)
{
    if (!format.recording_part)
        return true;
    File file(open_for_reading(path));
    if (!file)
        return false;
    std::string head(recording_head_bytes, '\0');
    const std::size_t n = std::fread(head.data(), 1, head.size(), file.get());
    head.resize(n);
    return format.recording_part(head);
}

// A file of the recording's name that opens and holds something else; one that cannot be opened
// stays in the list, so that reading it reports why.
bool foreign_part(const TraceFormat& format, const std::filesystem::path& path)
{
    File file(open_for_reading(path));
    return file && !is_recording_part(format, path);
}

const TraceFormat& readable_format(const std::filesystem::path& path)
{
    const TraceFormat* format = format_for_path(path);
    if (!format || !format->make_reader)
        throw std::runtime_error("Unknown trace format: " + path.filename().string());
    return *format;
}

} // namespace

std::vector<std::filesystem::path> trace_files(const std::filesystem::path& chosen)
{
    std::string stem;
    std::uint32_t number = 0;
    const TraceFormat* format = format_for_path(chosen);
    if (!format || !format->records || !parse_part_name(chosen.filename(), stem, number) ||
        !is_recording_part(*format, chosen))
        return {chosen};
    const std::string extension = extension_of(chosen);
    std::filesystem::path dir = chosen.parent_path();
    std::error_code ec;
    std::filesystem::directory_iterator it(dir.empty() ? std::filesystem::path(".") : dir, ec);
    if (ec)
        return {chosen};
    std::vector<std::pair<std::uint32_t, std::filesystem::path>> parts;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec)
            return {chosen};
        std::string other_stem;
        std::uint32_t other = 0;
        const std::filesystem::path name = it->path().filename();
        // An export saved under a part's name is not part of the recording either.
        if (parse_part_name(name, other_stem, other) && other_stem == stem &&
            extension_of(name) == extension && !foreign_part(*format, dir / name))
            parts.emplace_back(other, dir / name);
    }
    std::sort(parts.begin(), parts.end());
    std::vector<std::filesystem::path> files;
    for (auto& [n, path] : parts)
        files.push_back(std::move(path));
    if (std::find(files.begin(), files.end(), dir / chosen.filename()) == files.end())
        return {chosen};
    return files;
}

std::vector<std::filesystem::path> recordings_in(const std::filesystem::path& folder)
{
    // stem and extension -> the lowest part number and its file
    std::map<std::pair<std::string, std::string>, std::pair<std::uint32_t, std::filesystem::path>> first;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::error_code kind;
        if (!it->is_regular_file(kind))
            continue;
        const std::filesystem::path& path = it->path();
        std::string stem;
        std::uint32_t number = 0;
        const TraceFormat* format = format_for_path(path);
        if (!format || !format->records || !format->make_reader ||
            !parse_part_name(path.filename(), stem, number) || !is_recording_part(*format, path))
            continue;
        auto [at, added] = first.try_emplace({stem, extension_of(path)}, number, path);
        if (!added && number < at->second.first)
            at->second = {number, path};
    }
    std::vector<std::filesystem::path> out;
    for (auto& [key, part] : first)
        out.push_back(std::move(part.second));
    return out;
}

bool feed_file(TraceReader& reader, const std::filesystem::path& path)
{
    File file = open_trace(path);
    std::string block(read_block, '\0');
    reader.begin_file();
    bool more = true;
    while (more) {
        const std::size_t n = std::fread(block.data(), 1, block.size(), file.get());
        if (n > 0 && !reader.feed(std::string_view(block.data(), n))) {
            more = false;
            break;
        }
        if (n < block.size()) {
            if (std::ferror(file.get()))
                throw std::runtime_error("Cannot read trace " + path.filename().string() + " (" +
                                         error_text(errno) + ")");
            break;
        }
    }
    reader.end_file();
    return more && !reader.summary().limit_reached;
}

Trace read_trace(const std::filesystem::path& chosen, std::size_t frame_limit)
{
    const TraceFormat& format = readable_format(chosen);
    TraceCollector collector(frame_limit);
    const std::unique_ptr<TraceReader> reader = format.make_reader(collector);
    std::vector<std::filesystem::path> files = trace_files(chosen);
    std::uint64_t total = 0;
    for (const auto& path : files) {
        std::error_code ec;
        const std::uint64_t size = std::filesystem::file_size(path, ec);
        if (!ec)
            total += size;
    }
    // The shortest frame line, "0 1 1 Rx d 0\n", has 13 bytes; untouched capacity costs address space.
    collector.expect_frames(static_cast<std::size_t>(std::min<std::uint64_t>(total / 13 + 1, frame_limit)));
    std::vector<std::filesystem::path> read;
    for (const auto& path : files) {
        if (reader->summary().limit_reached)
            break;
        read.push_back(path);
        if (!feed_file(*reader, path))
            break;
    }
    Trace trace = collector.finish(reader->summary());
    trace.files = std::move(read);
    trace.missing_parts = missing_parts(files);
    return trace;
}

std::vector<std::uint32_t> missing_parts(const std::vector<std::filesystem::path>& parts)
{
    std::vector<std::uint32_t> missing;
    if (parts.size() < 2)
        return missing; // a single file, or a recording of one part
    std::uint32_t expected = 1;
    for (const auto& path : parts) {
        std::string stem;
        std::uint32_t number = 0;
        if (!parse_part_name(path, stem, number))
            return {};
        for (; expected < number && missing.size() < max_missing_parts; ++expected)
            missing.push_back(expected);
        expected = number + 1;
    }
    return missing;
}

Trace read_trace_bytes(const TraceFormat& format, std::string_view bytes, std::size_t frame_limit,
                       bool error_frames)
{
    if (!format.make_reader)
        throw std::runtime_error("Unknown trace format: " + std::string(format.name));
    TraceCollector collector(frame_limit);
    if (error_frames)
        collector.keep_error_frames();
    collector.expect_frames(
        static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size() / 13 + 1, frame_limit)));
    const std::unique_ptr<TraceReader> reader = format.make_reader(collector);
    reader->begin_file();
    reader->feed(bytes);
    reader->end_file();
    return collector.finish(reader->summary());
}

} // namespace tvr
