// Opening traces on disk: one file, or every part of a recording.
#include "core/asc.h"
#include "core/asc_reader.h"
#include "core/open_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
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

// "run_0007.asc" gives stem "run" and 7. Part numbers have at least four digits and no extra leading
// zero, exactly as the recorder names them.
bool part_name(const std::string& name, std::string& stem, std::uint64_t& number)
{
    constexpr std::string_view ext = ".asc";
    if (name.size() < ext.size() + 5 || name.compare(name.size() - ext.size(), ext.size(), ext) != 0)
        return false;
    std::string_view base(name.data(), name.size() - ext.size());
    std::size_t underscore = base.rfind('_');
    if (underscore == std::string_view::npos)
        return false;
    std::string_view digits = base.substr(underscore + 1);
    if (digits.size() < 4 || digits.size() > 9 || (digits.size() > 4 && digits[0] == '0'))
        return false;
    std::uint64_t n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    if (n == 0)
        return false;
    stem = std::string(base.substr(0, underscore));
    number = n;
    return true;
}

// Only a file that starts with the recording header belongs to a numbered recording; an export
// that the user happened to name run_0001.asc stands alone.
bool is_recording_part(const std::filesystem::path& path)
{
    File file(open_for_reading(path));
    if (!file)
        return false;
    std::string head(asc_recording_header.size(), '\0');
    std::size_t n = std::fread(head.data(), 1, head.size(), file.get());
    return n == head.size() && head == asc_recording_header;
}

// A file of the recording's name that opens and holds something else; one that cannot be opened
// stays in the list, so that reading it reports why.
bool foreign_part(const std::filesystem::path& path)
{
    File file(open_for_reading(path));
    return file && !is_recording_part(path);
}

} // namespace

std::vector<std::filesystem::path> trace_files(const std::filesystem::path& chosen)
{
    std::string stem;
    std::uint64_t number = 0;
    if (!part_name(chosen.filename().string(), stem, number) || !is_recording_part(chosen))
        return {chosen};
    std::filesystem::path dir = chosen.parent_path();
    std::error_code ec;
    std::filesystem::directory_iterator it(dir.empty() ? std::filesystem::path(".") : dir, ec);
    if (ec)
        return {chosen};
    std::vector<std::pair<std::uint64_t, std::filesystem::path>> parts;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec)
            return {chosen};
        std::string other_stem;
        std::uint64_t other = 0;
        std::string name = it->path().filename().string();
        // An export saved under a part's name is not part of the recording either.
        if (part_name(name, other_stem, other) && other_stem == stem && !foreign_part(dir / name))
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

AscTrace read_asc_trace(const std::filesystem::path& chosen, std::size_t frame_limit)
{
    AscReader reader(frame_limit);
    std::vector<std::filesystem::path> read;
    std::string block(read_block, '\0');
    std::vector<std::filesystem::path> files = trace_files(chosen);
    std::uint64_t total = 0;
    for (const auto& path : files) {
        std::error_code ec;
        std::uint64_t size = std::filesystem::file_size(path, ec);
        if (!ec)
            total += size;
    }
    reader.expect(total);
    for (const auto& path : files) {
        if (reader.full())
            break;
        File file = open_trace(path);
        reader.begin_file();
        read.push_back(path);
        while (true) {
            std::size_t n = std::fread(block.data(), 1, block.size(), file.get());
            if (n > 0 && !reader.feed(std::string_view(block.data(), n)))
                break;
            if (n < block.size()) {
                if (std::ferror(file.get()))
                    throw std::runtime_error("Cannot read trace " + path.filename().string() + " (" +
                                             error_text(errno) + ")");
                break;
            }
        }
        reader.end_file();
    }
    AscTrace trace = reader.finish();
    trace.files = std::move(read);
    return trace;
}

} // namespace tvr
