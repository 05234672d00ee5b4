// Start and stop conditions of a recording as the user writes them: one small expression language
// shared by the window and tracelet-record. The grammar is written out in expression_grammar.md
// beside this file. Parsing needs no database; signal names are resolved by compile_condition
// (condition.h).
#pragma once

#include "core/filter.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tvr {

// Where a token is in the text: byte offset and length.
struct TextSpan {
    std::uint32_t begin = 0;
    std::uint32_t length = 0;
};

// An expression that cannot be read or resolved. what() is "column N: reason"; at() the token at fault.
class ExpressionError : public std::runtime_error {
public:
    ExpressionError(const std::string& reason, TextSpan at);
    TextSpan at() const { return at_; }
    const std::string& reason() const { return reason_; }

private:
    std::string reason_;
    TextSpan at_;
};

// The error with the text beneath it and a caret under the token, for a terminal.
std::string expression_error_text(std::string_view text, const ExpressionError& error);

enum class Compare : std::uint8_t { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual };

constexpr bool compare(double a, Compare op, double b)
{
    switch (op) {
    case Compare::Equal:
        return a == b;
    case Compare::NotEqual:
        return a != b;
    case Compare::Less:
        return a < b;
    case Compare::LessEqual:
        return a <= b;
    case Compare::Greater:
        return a > b;
    case Compare::GreaterEqual:
        return a >= b;
    }
    return false;
}

// A bus as the window names them: CAN0..CAN2, LIN0..LIN1. bus -1: any.
struct BusChoice {
    int bus = -1;
    bool lin = false;
};

struct FrameTerm {
    std::vector<Pattern> ids; // any of them
    BusChoice on;             // bus -1: any bus, and either protocol
    std::vector<std::uint8_t> data;
    std::vector<std::uint8_t> data_mask; // per byte, the bits that must equal `data`
};

struct SignalTerm {
    std::string message; // empty when the signal is named alone
    std::string signal;
    TextSpan name_at;
    bool changed = false; // changed(signal): true at a frame whose value differs from the last one
    Compare op = Compare::Equal;
    double number = 0;
    std::string label; // a value text instead of a number
    bool by_label = false;
    TextSpan value_at;
};

struct ErrorTerm {
    BusChoice on;
};
struct LossTerm {};
struct MarkTerm {
    unsigned number = 0; // 0: any mark
};
struct TimeOfDayTerm {
    Compare op = Compare::GreaterEqual;
    std::uint32_t seconds = 0; // since local midnight
};
struct AfterTerm {
    double seconds = 0;
};

using Term = std::variant<FrameTerm, SignalTerm, ErrorTerm, LossTerm, MarkTerm, TimeOfDayTerm, AfterTerm>;

struct ExpressionNode {
    enum Kind : std::uint8_t { Leaf, And, Or, Not } kind = Leaf;
    std::uint32_t left = 0; // child nodes of And, Or (both) and Not (left)
    std::uint32_t right = 0;
    Term term; // Leaf only
};

struct Expression {
    std::vector<ExpressionNode> nodes;
    std::uint32_t root = 0;
};

// Longest expression text, deepest nesting and most terms read.
inline constexpr std::size_t expression_text_limit = 4096;
inline constexpr std::size_t expression_depth_limit = 32;
inline constexpr std::size_t expression_term_limit = 64;

// Throws ExpressionError.
Expression parse_expression(std::string_view text);

} // namespace tvr
