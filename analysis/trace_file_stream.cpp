/*
 * Feeds a recording's bytes from disk to a format reader, a block at a time, and passes the frames
 * the reader finds to a visitor. The constructor settles the format and the list of parts; read()
 * then puts one reader through the parts in order, so that its state carries over from one to the
 * next. Forward stands between reader and visitor. A false from feed() ends the reading early and
 * without an error.
 */
#include "analysis/trace_file_stream.h"

#include "core/formats/registry.h"
#include "core/formats/trace.h"
#include "core/open_file.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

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

// Throws for an unknown extension and also for a format without a make_reader, so callers use
// make_reader unchecked.
const TraceFormat& readable(const std::filesystem::path& path)
{
    const TraceFormat* f = format_for_path(path);
    if (!f || !f->make_reader)
        throw std::runtime_error(unknown_format_text(path.filename().string(), false));
    return *f;
}

// Hands the reader's frames on to the visitor; marks and capture facts are not analysed.
class Forward final : public TraceSink {
public:
    explicit Forward(FrameVisitor& visitor) : visitor_(visitor) {}
    bool frame(const Frame& frame) override { return visitor_.frame(frame); }
    void marker(const MarkerEvent&) override {}
    void capture(bool, std::uint32_t) override {}
    void stop(std::string_view) override {}
    bool error_frame(const ErrorFrameEvent& event) override
    {
        visitor_.error_frame(event.time, event.bus);
        return true;
    }

private:
    FrameVisitor& visitor_;
};

} // namespace

TraceFileStream::TraceFileStream(const std::filesystem::path& chosen)
{
    readable(chosen);
    files_ = trace_files(chosen);
}

void TraceFileStream::read(FrameVisitor& visitor, const ReadProgress& progress)
{
    std::uint64_t total = 0;
    for (const auto& path : files_) {
        std::error_code ec;
        const std::uint64_t size = std::filesystem::file_size(path, ec);
        // A size that cannot be had is left out of the total; a part that cannot be opened is
        // reported further down.
        if (!ec)
            total += size;
    }
    Forward sink(visitor);
    const std::unique_ptr<TraceReader> reader = readable(files_.front()).make_reader(sink);
    std::string block(read_block, '\0');
    std::uint64_t done = 0;
    bool more = true;
    for (const auto& path : files_) {
        if (!more)
            break;
        File file(open_for_reading(path));
        if (!file)
            throw std::runtime_error("Cannot open trace " + path.filename().string() + " (" +
                                     error_text(errno) + ")");
        reader->begin_file();
        for (;;) {
            const std::size_t n = std::fread(block.data(), 1, block.size(), file.get());
            done += n;
            // The break leaves the block loop alone: end_file() still runs for this part, and more
            // keeps the next one from being opened.
            if (n > 0 && !reader->feed(std::string_view(block.data(), n))) {
                more = false;
                break;
            }
            if (progress && total > 0)
                progress(static_cast<double>(done) / static_cast<double>(total));
            // fread comes up short only at the end or on an error, and ferror tells which. A file
            // of exactly 1 MiB fills one block, then a read of 0 bytes ends it.
            if (n < block.size()) {
                if (std::ferror(file.get()))
                    throw std::runtime_error("Cannot read trace " + path.filename().string() + " (" +
                                             error_text(errno) + ")");
                break;
            }
        }
        reader->end_file();
    }
    summary_ = reader->summary();
    // After an early stop the summary covers only what was fed, so finding nothing would prove
    // nothing.
    if (more && trace_evidence(summary_) == 0)
        throw std::runtime_error(files_.front().filename().string() +
                                 " is not a trace this program reads (nothing in it reads as " +
                                 std::string(readable(files_.front()).name) + ")");
    if (progress)
        progress(1.0);
}

} // namespace tvr
