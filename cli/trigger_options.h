// The options of tracelet-record that record on conditions, split by time and keep a ring of files,
// and the recording plan made from them.
#pragma once

#include "core/recording/recording.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tvr::cli {

struct TriggerOptions {
    std::string start_on; // empty: none
    std::string stop_on;
    std::optional<double> pre;  // seconds
    std::optional<double> post; // seconds
    std::optional<double> split_time;
    KeepLimits keep;
    EventFiles files = EventFiles::Parts;
    std::vector<std::filesystem::path> databases; // --dbc, for signal compares

    bool any() const;
};

// Takes option `a` when it is one of these, reading its value through `value`; false for another
// option. Throws std::runtime_error with a one-line reason for a value that is not valid.
bool take_trigger_option(const std::string& a, const std::function<const std::string&()>& value,
                         TriggerOptions& options);
// Checks the options together ("--pre needs --start-on", ...).
void check_trigger_options(const TriggerOptions& options);

// A condition option that cannot be read: what() names the option, the column and the reason, with
// the condition beneath and a caret under the token at fault.
class ConditionOptionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The plan for the engine: databases loaded, conditions compiled. Throws ConditionOptionError for a
// condition and std::runtime_error for a database that cannot be read.
RecordingPlan recording_plan(const TriggerOptions& options);

extern const char* const trigger_usage;

} // namespace tvr::cli
