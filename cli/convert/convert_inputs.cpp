#include "cli/convert/convert_inputs.h"

#include "cli/arguments.h"
#include "cli/convert/convert_options.h"
#include "core/formats/trace.h"
#include "core/open_file.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>

namespace tvr::convert_cli {

namespace {

// Bytes of an input read to find its first frame's time.
constexpr std::size_t probe_bytes = 1 << 20;

const TraceFormat& named_format(const std::string& name)
{
    const TraceFormat* f = format_named(name);
    if (!f)
        throw std::runtime_error("Unknown trace format: " + name);
    return *f;
}

// Takes the first frame's time and ends the reading there.
class FirstFrame final : public TraceSink {
public:
    bool frame(const Frame& frame) override
    {
        ns = frame.time;
        return false;
    }
    void marker(const MarkerEvent&) override {}
    void capture(bool, std::uint32_t) override {}
    void stop(std::string_view) override {}

    std::optional<std::uint64_t> ns;
};

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The wall-clock time of the input's first frame in nanoseconds since 1970, when the file says.
std::optional<std::int64_t> start_of(const Input& input)
{
    std::unique_ptr<std::FILE, FileCloser> file(open_for_reading(input.path));
    if (!file)
        return std::nullopt; // reading it later says why
    FirstFrame first;
    const std::unique_ptr<TraceReader> reader = input.format->make_reader(first);
    std::string block(probe_bytes, '\0');
    block.resize(std::fread(block.data(), 1, block.size(), file.get()));
    reader->begin_file();
    reader->feed(block);
    const std::int64_t start = reader->summary().start_unix_ns;
    if (start == 0)
        return std::nullopt;
    return start + static_cast<std::int64_t>(first.ns.value_or(0));
}

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b)
{
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

} // namespace

std::string name_of(const std::filesystem::path& path)
{
    return path.empty() ? std::string("standard input") : cli::path_text(path.filename());
}

std::vector<Input> inputs_of(const Options& o)
{
    const TraceFormat* from = o.from.empty() ? nullptr : &named_format(o.from);
    std::vector<Input> inputs;
    for (const std::string& name : o.inputs) {
        if (name == "-") {
            if (!from)
                throw std::runtime_error("Name the input's format with --from when reading standard input");
            if (from->binary)
                throw std::runtime_error(std::string(from->name) +
                                         " cannot be read from standard input; name a file");
            inputs.push_back({{}, from, true});
            continue;
        }
        // One input that is a recording part stands for the whole recording.
        const std::filesystem::path chosen = cli::argument_path(name);
        const std::vector<std::filesystem::path> files =
            o.inputs.size() == 1 ? trace_files(chosen) : std::vector<std::filesystem::path>{chosen};
        for (const auto& path : files) {
            const TraceFormat* f = from ? from : format_for_path(path);
            if (!f || !f->make_reader)
                throw std::runtime_error(unknown_format_text(name_of(path), false));
            inputs.push_back({path, f, path.filename() == chosen.filename()});
        }
    }
    return inputs;
}

std::vector<std::uint32_t> missing_parts_of(const std::vector<Input>& inputs)
{
    if (inputs.size() < 2 ||
        std::all_of(inputs.begin(), inputs.end(), [](const Input& i) { return i.named; }))
        return {};
    std::vector<std::filesystem::path> parts;
    for (const Input& input : inputs)
        parts.push_back(input.path);
    return missing_parts(parts);
}

void refuse_output_among_inputs(const std::filesystem::path& output, const std::vector<Input>& inputs)
{
    for (const Input& input : inputs) {
        if (!input.path.empty() && same_file(input.path, output))
            throw std::runtime_error("The output " + cli::path_text(output) + " is the input " +
                                     name_of(input.path) + "; choose another output file");
    }
    // A new file named as a further part of the recording read would join that recording.
    std::string stem, input_stem;
    std::uint32_t number = 0;
    if (!parse_part_name(output.filename(), stem, number))
        return;
    for (const Input& input : inputs) {
        if (input.named || !parse_part_name(input.path.filename(), input_stem, number))
            continue;
        const std::filesystem::path dir = output.parent_path().empty() ? "." : output.parent_path();
        const std::filesystem::path input_dir =
            input.path.parent_path().empty() ? "." : input.path.parent_path();
        if (input_stem == stem && extension_of(input.path) == extension_of(output) &&
            same_file(dir, input_dir))
            throw std::runtime_error("The output " + cli::path_text(output) +
                                     " is a part of the recording being read; choose another output file");
    }
}

std::string order_by_start(std::vector<Input>& inputs)
{
    if (inputs.size() < 2 ||
        std::any_of(inputs.begin(), inputs.end(), [](const Input& i) { return !i.named; }))
        return {}; // one input, or the parts of one recording, already in order
    struct Timed {
        Input input;
        std::int64_t start;
    };
    std::vector<Timed> timed;
    for (const Input& input : inputs) {
        if (input.path.empty())
            return {}; // standard input cannot be read twice; the order given is the order
        const std::optional<std::int64_t> start = start_of(input);
        if (!start)
            return "Inputs joined in the order given: " + name_of(input.path) +
                   " has no wall-clock start time to order by";
        timed.push_back({input, *start});
    }
    std::stable_sort(timed.begin(), timed.end(),
                     [](const Timed& a, const Timed& b) { return a.start < b.start; });
    bool moved = false;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        moved = moved || timed[i].input.path != inputs[i].path;
        inputs[i] = timed[i].input;
    }
    if (!moved)
        return {};
    std::string text = "Inputs joined in the order of their start times:";
    // Appended piece by piece: g++ 12 at -O3 warns (-Wrestrict) about "literal" + std::string&&.
    for (const Input& input : inputs) {
        text += ' ';
        text += name_of(input.path);
    }
    return text;
}

} // namespace tvr::convert_cli
