// The inputs of a conversion: the files named (one recording part stands for its whole recording),
// checked against the output and put in the order of their start times.
#pragma once

#include "core/formats/registry.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tvr::convert_cli {

struct Options;

struct Input {
    std::filesystem::path path; // empty for standard input
    const TraceFormat* format = nullptr;
    bool named = true; // named on the command line, not found as another part of a recording
};

// The inputs in reading order. Throws "Unknown trace format: ..." for an input no format reads.
std::vector<Input> inputs_of(const Options& options);

// Numbers of the parts missing in the recording one input stood for ("run_0002" of 1, 3): empty when
// it stood for itself.
std::vector<std::uint32_t> missing_parts_of(const std::vector<Input>& inputs);

// Refuses an output that is one of the inputs (the same file under another name, through a link
// either way) or a part of the recording being read, before anything is created.
void refuse_output_among_inputs(const std::filesystem::path& output, const std::vector<Input>& inputs);

// Several named inputs are put in the order of their first frames' wall-clock times, so that a later
// file starting earlier loses nothing. Returns what to tell the user: the new order, or why the given
// order was kept (an input without a start time); empty when there is nothing to say.
std::string order_by_start(std::vector<Input>& inputs);

// "standard input" or the file's name, for messages.
std::string name_of(const std::filesystem::path& path);

} // namespace tvr::convert_cli
