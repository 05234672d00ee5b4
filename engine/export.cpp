// Export of the retained frames that pass the filter, with the user's markers, to ASC or LIN CSV.
#include "core/asc.h"
#include "core/lin_csv.h"
#include "engine/trace_files.h"

#include <algorithm>
#include <stdexcept>

namespace tvr {

namespace {

constexpr std::size_t block_bytes = 65536;

// The lower-cased text from the last '.' of the whole path to its end; empty without a '.'.
std::string extension_of(const std::filesystem::path& path)
{
    const auto& text = path.native();
    const auto dot = text.rfind('.');
    std::string extension;
    if (dot == text.npos)
        return extension;
    for (auto c : text.substr(dot)) {
        const auto code = static_cast<unsigned long>(c); // negative chars become large: not ASCII
        if (code > 0x7F)
            extension.push_back('?');
        else if (c >= 'A' && c <= 'Z')
            extension.push_back(static_cast<char>(code - 'A' + 'a'));
        else
            extension.push_back(static_cast<char>(code));
    }
    return extension;
}

void write_all(OutputFile& file, std::string_view bytes)
{
    if (!file.write(bytes.data(), bytes.size()))
        throw std::runtime_error("Write failed; output is incomplete");
}

} // namespace

TraceFiles::TraceFiles(FrameStore& store, FrameList& list, Capture& capture, const Choices& choices,
                       StatusView& status_view, StatusLine& status, const Seams& seams)
    : store_(store), list_(list), capture_(capture), choices_(choices), status_view_(status_view),
      status_(status), seams_(seams)
{
}

void TraceFiles::export_to(const std::filesystem::path& path)
{
    if (capture_.active())
        throw std::runtime_error("Stop capture before exporting retained data");
    const FrameStore& records = store_;
    const std::vector<std::uint32_t> chosen = display_indices(records, store_.stats(), list_.filter(), true);
    const std::string extension = extension_of(path);
    const bool asc_format = extension == ".asc";
    if (!asc_format && !(choices_.lin_baud() != 0 && extension == ".csv"))
        throw std::runtime_error("Choose ASC for CAN or ASC/CSV for LIN");
    if (asc_format) {
        for (std::uint32_t index : chosen)
            validate(records[index]);
    }

    const std::string reason = capture_.capture_error();
    const unsigned tick_hz = capture_.tick_hz();
    const std::unique_ptr<OutputFile> file = seams_.output_files(path);
    if (asc_format) {
        write_all(*file, asc_export_header);
        write_all(*file, asc_capture_line(capture_.integrity(), capture_.dropped()));
        if (!reason.empty())
            write_all(*file, asc_stop_line(reason));
    } else {
        write_all(*file, lin_csv_header);
    }

    std::vector<MarkerEvent> markers = store_.markers();
    std::stable_sort(markers.begin(), markers.end(),
                     [](const MarkerEvent& a, const MarkerEvent& b) { return a.time < b.time; });
    auto next_marker = markers.begin();

    std::string buffer;
    buffer.reserve(block_bytes + 1024);
    for (std::uint32_t index : chosen) {
        const Frame& frame = records[index];
        if (asc_format) {
            for (; next_marker != markers.end() && next_marker->time <= frame.time; ++next_marker)
                buffer += asc_marker(*next_marker, tick_hz);
            append_asc(buffer, frame, tick_hz);
        } else {
            buffer += lin_csv(frame, tick_hz);
        }
        if (buffer.size() > block_bytes) {
            write_all(*file, buffer);
            buffer.clear();
        }
    }
    if (asc_format) {
        for (; next_marker != markers.end(); ++next_marker)
            buffer += asc_marker(*next_marker, tick_hz);
    }
    write_all(*file, buffer);
    if (!file->flush())
        throw std::runtime_error("Could not flush output file");
    // The target is replaced only now; a failure leaves it as it was.
    if (!file->commit())
        throw std::runtime_error("Write failed; output is incomplete");

    // Every retained frame is on disk: the capture is saved, in either format (the CSV carries the
    // marker bits of each frame).
    if (chosen.size() == records.size())
        capture_.saved();
    if (asc_format)
        status_.show("Exported " + std::to_string(chosen.size()) + " frames and " +
                     std::to_string(store_.markers().size()) + " marker events to ASC.");
    else
        status_.show("Exported " + std::to_string(chosen.size()) + " frames.");
}

} // namespace tvr
