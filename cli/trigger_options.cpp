#include "cli/trigger_options.h"

#include "cli/arguments.h"
#include "decode/dbc_reader.h"
#include "trigger/amounts.h"
#include "trigger/condition.h"

#include <stdexcept>

namespace tvr::cli {

const char* const trigger_usage =
    "Recording on conditions (see the manual for the condition language):\n"
    "  --start-on EXPR   start an event when EXPR becomes true, e.g. \"id 0x7DF data 02 01 0C\"\n"
    "  --stop-on EXPR    end an event when EXPR holds, e.g. \"EngineSpeed < 800 or after 30s\"\n"
    "  --pre TIME        keep TIME before each start (default 0), e.g. 10s\n"
    "  --post TIME       go on for TIME after each stop (default 0)\n"
    "  --event-files     give each event files of its own, named with its number and time\n"
    "  --dbc FILE        a signal database for signal names in conditions (repeatable)\n"
    "  --split-time TIME start a new part after TIME of capture, e.g. 10m or 1h\n"
    "  --keep LIMIT      remove the oldest closed parts beyond a total size (20GB) or an age (7d)\n";

bool TriggerOptions::any() const
{
    return !start_on.empty() || !stop_on.empty() || pre || post || split_time || keep.any() ||
           files != EventFiles::Parts || !databases.empty();
}

bool take_trigger_option(const std::string& a, const std::function<const std::string&()>& value,
                         TriggerOptions& o)
{
    auto duration = [&](bool zero) {
        const std::string& text = value();
        const auto seconds = parse_duration(text, zero);
        if (!seconds)
            throw std::runtime_error(a + " needs a time such as 10s, 500ms, 5m or 1h, not \"" + text + "\"");
        return *seconds;
    };
    if (a == "--start-on" || a == "--stop-on") {
        const std::string& text = value();
        if (text.empty())
            throw std::runtime_error(a + " needs a condition, for example \"id 0x123\"");
        (a == "--start-on" ? o.start_on : o.stop_on) = text;
    } else if (a == "--pre") {
        o.pre = duration(true);
    } else if (a == "--post") {
        o.post = duration(true);
    } else if (a == "--split-time") {
        o.split_time = duration(false);
    } else if (a == "--keep") {
        const std::string& text = value();
        if (const auto bytes = parse_size(text)) {
            if (o.keep.bytes)
                throw std::runtime_error("--keep takes one size and one age");
            o.keep.bytes = *bytes;
        } else if (const auto seconds = parse_duration(text)) {
            if (o.keep.age_ns)
                throw std::runtime_error("--keep takes one size and one age");
            o.keep.age_ns = static_cast<std::int64_t>(*seconds * 1e9);
        } else {
            throw std::runtime_error("--keep needs a total size such as 20GB or an age such as 7d, not \"" +
                                     text + "\"");
        }
    } else if (a == "--event-files") {
        o.files = EventFiles::Files;
    } else if (a == "--dbc") {
        const std::string& text = value();
        if (text.empty())
            throw std::runtime_error("--dbc needs a database file");
        o.databases.push_back(argument_path(text));
    } else {
        return false;
    }
    return true;
}

void check_trigger_options(const TriggerOptions& o)
{
    if (o.pre && o.start_on.empty())
        throw std::runtime_error("--pre keeps the time before a start: it needs --start-on");
    if (o.post && o.stop_on.empty())
        throw std::runtime_error("--post goes on after a stop: it needs --stop-on");
    if (o.files == EventFiles::Files && o.start_on.empty() && o.stop_on.empty())
        throw std::runtime_error("--event-files needs --start-on or --stop-on");
}

RecordingPlan recording_plan(const TriggerOptions& o)
{
    RecordingPlan plan;
    std::shared_ptr<Decoder> decoder = std::make_shared<Decoder>();
    for (const std::filesystem::path& file : o.databases)
        decoder->add(std::make_shared<const Database>(load_dbc(file)));
    auto condition = [&](const char* option,
                         const std::string& text) -> std::shared_ptr<const TriggerCondition> {
        if (text.empty())
            return nullptr;
        try {
            return condition_from_text(text, decoder);
        } catch (const ExpressionError& error) {
            throw ConditionOptionError(std::string(option) + ": " + expression_error_text(text, error));
        }
    };
    plan.trigger.start = condition("--start-on", o.start_on);
    plan.trigger.start_text = o.start_on;
    plan.trigger.stop = condition("--stop-on", o.stop_on);
    plan.trigger.stop_text = o.stop_on;
    plan.trigger.pre_seconds = o.pre.value_or(0);
    plan.trigger.post_seconds = o.post.value_or(0);
    plan.trigger.files = o.files;
    plan.split_seconds = o.split_time.value_or(0);
    plan.keep = o.keep;
    return plan;
}

} // namespace tvr::cli
