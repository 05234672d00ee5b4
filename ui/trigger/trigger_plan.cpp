/*
 * Compiles the texts of the trigger fields into one RecordingPlan and words the trigger's state
 * for the label. Fields are checked in the order start, stop, pre, post, split, keep, and the
 * first bad one ends the work with a TriggerFieldError. The error carries the field and the byte
 * range in its text, which the dialog needs to select the fault.
 */
#include "ui/trigger/trigger_plan.h"

#include "trigger/amounts.h"
#include "trigger/condition.h"

namespace tvr {

namespace {

std::string trimmed(const std::string& text)
{
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return {};
    // For "  a b " the first kept index is 2 and the last is 4, so 4 - 2 + 1 = 3 characters
    // remain, the inner blank among them.
    return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

} // namespace

RecordingPlan trigger_plan(const TriggerTexts& t, std::shared_ptr<const Decoder> decoder)
{
    RecordingPlan plan;
    auto condition = [&](TriggerFieldError::Field field,
                         const std::string& text) -> std::shared_ptr<const TriggerCondition> {
        // No text gives a null condition, not an error.
        if (text.empty())
            return nullptr;
        try {
            // The text goes in untrimmed, so that error positions count from the first character
            // as given.
            return condition_from_text(text, decoder);
        } catch (const ExpressionError& e) {
            throw TriggerFieldError(field, e.what(), e.at().begin, e.at().length);
        }
    };
    auto duration = [](TriggerFieldError::Field field, const std::string& text, bool zero) -> double {
        // An empty text gives 0 without being parsed, also for the split, which passes false for
        // zero.
        if (text.empty())
            return 0;
        const auto seconds = parse_duration(text, zero);
        // The whole text is marked as the fault, as the parser gives no position.
        if (!seconds)
            throw TriggerFieldError(field, "Write a time such as 10s, 500ms, 5m or 1h", 0, text.size());
        return *seconds;
    };
    plan.trigger.start = condition(TriggerFieldError::Start, t.start);
    plan.trigger.start_text = trimmed(t.start);
    plan.trigger.stop = condition(TriggerFieldError::Stop, t.stop);
    plan.trigger.stop_text = trimmed(t.stop);
    plan.trigger.pre_seconds = duration(TriggerFieldError::Pre, t.pre, true);
    plan.trigger.post_seconds = duration(TriggerFieldError::Post, t.post, true);
    plan.trigger.files = t.own_files ? EventFiles::Files : EventFiles::Parts;
    plan.split_seconds = duration(TriggerFieldError::SplitEvery, t.split_every, false);
    if (!t.keep.empty()) {
        // A size is tried first and an age second, so at most one of the two limits is set. An age
        // of 604800 seconds (7 days) is stored as 604800000000000 ns.
        if (const auto bytes = parse_size(t.keep))
            plan.keep.bytes = *bytes;
        else if (const auto seconds = parse_duration(t.keep))
            plan.keep.age_ns = static_cast<std::int64_t>(*seconds * 1e9);
        else
            throw TriggerFieldError(TriggerFieldError::Keep,
                                    "Write a total size such as 20GB or an age such as 7d", 0, t.keep.size());
    }
    return plan;
}

std::string trigger_state_text(const Recording* recording, const TriggerTexts& texts)
{
    if (!texts.conditions())
        return {};
    // Before there is a recording to ask, the text says only that conditions are set.
    if (!recording)
        return "on conditions";
    return state_text(recording->state());
}

} // namespace tvr
