// A start or stop condition made from an expression (expression.h): its signal names resolved with
// the loaded databases, its terms prepared so that a frame costs a few compares.
#pragma once

#include "core/recording/trigger_condition.h"
#include "decode/decoder.h"
#include "trigger/expression.h"

#include <memory>
#include <string_view>

namespace tvr {

// Throws ExpressionError pointing at a signal name the databases do not know (or know in several
// messages), or at a value text the signal has not. `decoder` may be empty when no term names a
// signal; it is shared, read only, by the condition and its clones.
std::unique_ptr<TriggerCondition> compile_condition(const Expression& expression,
                                                    std::shared_ptr<const Decoder> decoder);

// parse_expression and compile_condition in one.
std::unique_ptr<TriggerCondition> condition_from_text(std::string_view text,
                                                      std::shared_ptr<const Decoder> decoder);

} // namespace tvr
