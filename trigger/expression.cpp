/*
 * Turns the text of a start or stop condition into an Expression, the tree that compile_condition
 * walks, and renders errors with a caret under the offending part. The text is first cut into
 * tokens; a recursive descent parser then reads them left to right, with one function per
 * precedence level: or, and, not or parentheses, single term. Functions share the token position
 * and the growing node list, and hand each other node indices. Bad input leaves as an
 * ExpressionError that carries the span to mark. Signal names are checked here only for their
 * form; whether a database knows them is settled when the tree is compiled.
 */
#include "trigger/expression.h"

#include "trigger/amounts.h"

#include <charconv>
#include <cmath>

namespace tvr {

namespace {

// One piece of the input. The text is a view into the string being parsed, so that string must
// outlive the tokens; names and labels are copied when they go into a term. Text is kept apart
// from Word so that a quoted "mark" can be a signal name and a quoted "3" a value text.
struct Token {
    enum Kind : std::uint8_t { Word, Text, Op, Open, Close, Comma, End } kind = End;
    std::string_view text; // for Text, without the quotes
    // Covers the quotes of a Text token too, so the carets mark everything the user typed.
    TextSpan at;
};

// The punctuation here keeps whole values in one word: 60? and 600-605 as identifiers, 22:00 as a
// time, 1.5h as a duration, -5 as a number, Message.Signal as a name. In return, each parse
// function has to check that the characters of a word suit its own use.
bool word_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '?' || c == '.' || c == ':' || c == '-' || c == '+';
}

bool space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Splits the text by the first character of each piece, so blanks are needed only between two
// words: Speed>-5 gives the word Speed, the operator > and the word -5. The list ends with one End
// token, also for an empty text, and the parser relies on that.
std::vector<Token> tokens_of(std::string_view text)
{
    std::vector<Token> out;
    std::size_t i = 0;
    auto span = [](std::size_t begin, std::size_t end) {
        return TextSpan{static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end - begin)};
    };
    while (i < text.size()) {
        const char c = text[i];
        if (space(c)) {
            ++i;
            continue;
        }
        const std::size_t begin = i;
        if (word_char(c)) {
            while (i < text.size() && word_char(text[i]))
                ++i;
            out.push_back({Token::Word, text.substr(begin, i - begin), span(begin, i)});
        } else if (c == '"') {
            // There is no escape character: the next quote closes the text, so a quoted name
            // cannot itself contain one.
            const std::size_t close = text.find('"', i + 1);
            if (close == std::string_view::npos)
                throw ExpressionError("the text in quotes has no closing quote", span(begin, text.size()));
            i = close + 1;
            out.push_back({Token::Text, text.substr(begin + 1, close - begin - 1), span(begin, i)});
        } else if (c == '=' || c == '!' || c == '<' || c == '>') {
            ++i;
            // An = directly behind the first character belongs to the operator, which yields ==,
            // !=, <= and >=. A lone = is accepted and later read as equal; a lone ! is refused
            // just below.
            if (i < text.size() && text[i] == '=')
                ++i;
            const std::string_view op = text.substr(begin, i - begin);
            if (op == "!")
                throw ExpressionError("use != for not equal, or not before a condition", span(begin, i));
            out.push_back({Token::Op, op, span(begin, i)});
        } else if (c == '(' || c == ')' || c == ',') {
            ++i;
            out.push_back({c == '('   ? Token::Open
                           : c == ')' ? Token::Close
                                      : Token::Comma,
                           text.substr(begin, 1), span(begin, i)});
        } else {
            // One UTF-8 sequence at a time, so that the caret sits under the whole character.
            ++i;
            while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
                ++i;
            throw ExpressionError("unexpected character \"" + std::string(text.substr(begin, i - begin)) +
                                      "\"",
                                  span(begin, i));
        }
    }
    // A span of length zero just past the last character, so an error about a missing part puts
    // its caret behind the text.
    out.push_back({Token::End, {}, span(text.size(), text.size())});
    return out;
}

// Compares without regard to ASCII case; the keyword itself must be given in lower case, as only
// the token's letters are folded. Text tokens do not match, which is how quoting lifts the special
// meaning of a word.
bool is(const Token& token, std::string_view keyword)
{
    if (token.kind != Token::Word || token.text.size() != keyword.size())
        return false;
    for (std::size_t i = 0; i < keyword.size(); ++i) {
        char c = token.text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != keyword[i])
            return false;
    }
    return true;
}

// Tells whether a word is reserved. Lists without a closing mark depend on it: in "data DE AD and
// loss" the bytes stop at and, and in "mark or loss" the or is not taken for a mark number.
bool keyword(const Token& token)
{
    for (const char* k :
         {"and", "or", "not", "id", "on", "data", "error", "loss", "mark", "time", "after", "changed"})
        if (is(token, k))
            return true;
    return false;
}

// Returns -1 for anything but a hexadecimal digit; callers must test for that before merging the
// result into a byte.
int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Parses one text once: run() moves the finished expression out, so a second run would not start
// from a clean state. The tokens are not changed after construction, so references from peek() and
// next() stay valid while parsing goes on.
class Parser {
public:
    explicit Parser(std::string_view text) : tokens(tokens_of(text)) {}

    Expression run()
    {
        if (peek().kind == Token::End)
            throw ExpressionError("the condition is empty; write one such as id 0x123 or EngineSpeed > 3000",
                                  peek().at);
        // parse_or stops at the first token it cannot use, so whatever is left before End is an
        // error. A leftover ) gets its own message, since it means an unbalanced parenthesis
        // rather than a missing and or or.
        out.root = parse_or(0);
        if (peek().kind == Token::Close)
            throw ExpressionError("this ) closes no (", peek().at);
        if (peek().kind != Token::End)
            throw ExpressionError("expected and, or or the end of the condition, found " + shown(peek()),
                                  peek().at);
        // The explicit move is needed because out is a member: a plain return would copy the whole
        // node list.
        return std::move(out);
    }

private:
    const Token& peek() const { return tokens[pos]; }
    // Stays on the End token once it is reached, so reading past the end yields End again and
    // peek() stays within the list. Callers can therefore take a token first and check its kind
    // afterwards.
    const Token& next() { return tokens[pos < tokens.size() - 1 ? pos++ : pos]; }

    static std::string shown(const Token& token)
    {
        // End has an empty text, so it is named in words instead of being shown as a pair of
        // quotes.
        if (token.kind == Token::End)
            return "the end";
        if (token.kind == Token::Text)
            return "\"" + std::string(token.text) + "\"";
        return "\"" + std::string(token.text) + "\"";
    }

    // Nodes refer to each other by index because the vector may move its elements as it grows.
    // Operands are added before their operator, so the root is the node added last.
    std::uint32_t add(ExpressionNode node)
    {
        out.nodes.push_back(std::move(node));
        return static_cast<std::uint32_t>(out.nodes.size() - 1);
    }

    // The loosest level. For "a or b and c" the leaves get indices 0, 1 and 2, parse_and adds
    // And(1, 2) as 3, and this adds Or(0, 3) as 4. Repeated operators group to the left: "a or b
    // or c" is (a or b) or c.
    std::uint32_t parse_or(std::size_t depth)
    {
        std::uint32_t left = parse_and(depth);
        while (is(peek(), "or")) {
            next();
            const std::uint32_t right = parse_and(depth);
            left = add({ExpressionNode::Or, left, right, {}});
        }
        return left;
    }

    std::uint32_t parse_and(std::size_t depth)
    {
        std::uint32_t left = parse_unary(depth);
        while (is(peek(), "and")) {
            next();
            const std::uint32_t right = parse_unary(depth);
            left = add({ExpressionNode::And, left, right, {}});
        }
        return left;
    }

    // Not applies to the next unary only, so "not a and b" means (not a) and b. Each not and each
    // opening parenthesis adds one to the depth, which bounds the recursion; chains of and or or
    // are handled by loops and add none.
    std::uint32_t parse_unary(std::size_t depth)
    {
        if (depth >= expression_depth_limit)
            throw ExpressionError("the condition is nested too deeply", peek().at);
        if (is(peek(), "not")) {
            next();
            const std::uint32_t inner = parse_unary(depth + 1);
            return add({ExpressionNode::Not, inner, 0, {}});
        }
        if (peek().kind == Token::Open) {
            // Kept for the message below, which marks the place where ) was expected but also
            // names the column of the ( it belongs to: "(mark" fails at column 6 and names column
            // 1.
            const Token open = next();
            const std::uint32_t inner = parse_or(depth + 1);
            if (peek().kind != Token::Close)
                throw ExpressionError("expected ) to close the ( at column " +
                                          std::to_string(open.at.begin + 1) + ", found " + shown(peek()),
                                      peek().at);
            next();
            return inner;
        }
        // Counts leaves, not operators. compile_condition gives each leaf its own bit of a 64-bit
        // word, and the evaluation stack is sized by the same limit, so a change to the limit must
        // respect both.
        if (++terms > expression_term_limit)
            throw ExpressionError(
                "the condition has more than " + std::to_string(expression_term_limit) + " terms", peek().at);
        return add({ExpressionNode::Leaf, 0, 0, parse_term()});
    }

    // The first token alone decides the kind of term. Reserved words that cannot start one, such
    // as and, on or data, fall through to the error at the end.
    Term parse_term()
    {
        const Token& t = peek();
        if (is(t, "id"))
            return parse_frame();
        if (is(t, "error")) {
            next();
            ErrorTerm term;
            term.on = parse_on();
            return term;
        }
        if (is(t, "loss")) {
            next();
            return LossTerm{};
        }
        if (is(t, "mark")) {
            next();
            MarkTerm term;
            // The number is optional. Any following word that is not reserved is taken as an
            // attempt at one, so "mark 7" is reported here with the allowed values.
            if (peek().kind == Token::Word && !keyword(peek())) {
                const Token& n = next();
                if (n.text != "1" && n.text != "2" && n.text != "3")
                    throw ExpressionError("mark takes 1, 2 or 3, or nothing for any mark", n.at);
                term.number = static_cast<unsigned>(n.text[0] - '0');
            }
            return term;
        }
        if (is(t, "time")) {
            next();
            TimeOfDayTerm term;
            term.op = parse_compare("time");
            const Token& v = next();
            // A token of the wrong kind and a word that is no time both end up as an empty
            // optional, so one message serves both.
            const auto seconds = v.kind == Token::Word ? parse_time_of_day(v.text) : std::nullopt;
            if (!seconds)
                throw ExpressionError("expected a time of day such as 22:00 or 06:30:15, found " + shown(v),
                                      v.at);
            term.seconds = *seconds;
            return term;
        }
        if (is(t, "after")) {
            next();
            const Token& v = next();
            // Zero is not allowed by this call, so "after 0s" is refused; a plain number counts as
            // seconds.
            const auto seconds = v.kind == Token::Word ? parse_duration(v.text) : std::nullopt;
            if (!seconds)
                throw ExpressionError("expected a duration such as 10s, 500ms, 5m or 1h, found " + shown(v),
                                      v.at);
            return AfterTerm{*seconds};
        }
        if (is(t, "changed")) {
            next();
            if (peek().kind != Token::Open)
                throw ExpressionError("expected ( after changed, as in changed(GearPosition)", peek().at);
            next();
            SignalTerm term = parse_signal_name();
            // No comparison follows in this form, so the term's operator and value keep their
            // defaults.
            term.changed = true;
            if (peek().kind != Token::Close)
                throw ExpressionError("expected ) after the signal name, found " + shown(peek()), peek().at);
            next();
            return term;
        }
        if ((t.kind == Token::Word && !keyword(t)) || t.kind == Token::Text)
            return parse_compare_term();
        throw ExpressionError(
            "expected a condition such as id 0x123, EngineSpeed > 3000 or mark, found " + shown(t), t.at);
    }

    // Reads one or more identifiers separated by commas, then "on" and "data" in either order,
    // each at most once. A second "on" ends the term and is then reported by the caller as an
    // unexpected word.
    FrameTerm parse_frame()
    {
        next(); // id
        FrameTerm term;
        for (;;) {
            const Token& w = next();
            if (w.kind != Token::Word || keyword(w))
                throw ExpressionError(
                    "expected an identifier such as 0x123, 60? or 600-605, found " + shown(w), w.at);
            // One word may yield several patterns, all added to the same list; a frame has to
            // match just one of them. PatternError is turned into an ExpressionError so that the
            // message gets the position of the word.
            try {
                const std::vector<Pattern> list = patterns(w.text);
                term.ids.insert(term.ids.end(), list.begin(), list.end());
            } catch (const PatternError& e) {
                throw ExpressionError(e.what(), w.at);
            }
            if (peek().kind != Token::Comma)
                break;
            next();
        }
        for (bool on_done = false, data_done = false;;) {
            if (!on_done && is(peek(), "on")) {
                term.on = parse_on();
                on_done = true;
            } else if (!data_done && is(peek(), "data")) {
                parse_data(term);
                data_done = true;
            } else {
                break;
            }
        }
        return term;
    }

    // Consumes nothing and returns the default choice when no "on" follows, so parse_term can call
    // it without looking ahead.
    BusChoice parse_on()
    {
        if (!is(peek(), "on"))
            return {};
        next();
        const Token& b = next();
        BusChoice choice;
        // The length check comes first because the three letters and the digit are then read by
        // position. Buses are numbered per kind: CAN1 and LIN1 both give bus 1 and differ only in
        // lin.
        if (b.kind == Token::Word && b.text.size() == 4) {
            const bool can = is(Token{Token::Word, b.text.substr(0, 3), {}}, "can");
            const bool lin = is(Token{Token::Word, b.text.substr(0, 3), {}}, "lin");
            const char digit = b.text[3];
            if ((can && digit >= '0' && digit <= '2') || (lin && digit >= '0' && digit <= '1')) {
                choice.bus = digit - '0';
                choice.lin = lin;
                return choice;
            }
        }
        throw ExpressionError("expected a bus, CAN0, CAN1, CAN2, LIN0 or LIN1, found " + shown(b), b.at);
    }

    void parse_data(FrameTerm& term)
    {
        next(); // data
        std::size_t words = 0;
        while (peek().kind == Token::Word && !keyword(peek())) {
            const Token& w = next();
            ++words;
            std::string_view digits = w.text;
            if (digits == "?")
                digits = "??";
            if (digits.size() % 2 != 0)
                throw ExpressionError("data bytes are two hexadecimal digits or ? each, such as 1F or ??",
                                      w.at);
            for (std::size_t i = 0; i < digits.size(); i += 2) {
                std::uint8_t value = 0;
                std::uint8_t mask = 0;
                // Value and mask are built one digit at a time, the high one first: "1?" gives
                // value 0x10 and mask 0xF0. Value bits under a ? must stay zero, because the match
                // compares the masked frame byte with the value as it is.
                for (std::size_t k = 0; k < 2; ++k) {
                    const char c = digits[i + k];
                    value = static_cast<std::uint8_t>(value << 4);
                    mask = static_cast<std::uint8_t>(mask << 4);
                    if (c == '?')
                        continue;
                    const int d = hex_digit(c);
                    if (d < 0)
                        throw ExpressionError(
                            "data bytes are two hexadecimal digits or ? each, such as 1F or ??", w.at);
                    value = static_cast<std::uint8_t>(value | d);
                    mask = static_cast<std::uint8_t>(mask | 0xF);
                }
                // compile_condition copies these bytes into arrays of 64 without a check of its
                // own, so this bound must not exceed their size.
                if (term.data.size() >= 64)
                    throw ExpressionError("a frame holds at most 64 data bytes", w.at);
                term.data.push_back(value);
                term.data_mask.push_back(mask);
            }
        }
        if (words == 0)
            throw ExpressionError("expected data bytes such as DE AD ?? EF, found " + shown(peek()),
                                  peek().at);
    }

    // Accepts Signal, Message.Signal or a name in quotes. A quoted name is taken whole as the
    // signal, dots included, and leaves the message empty, which later means a search in all
    // messages.
    SignalTerm parse_signal_name()
    {
        const Token& n = next();
        SignalTerm term;
        term.name_at = n.at;
        if (n.kind == Token::Text) {
            if (n.text.empty())
                throw ExpressionError("a signal name in quotes is not empty", n.at);
            term.signal = std::string(n.text);
            return term;
        }
        if (n.kind != Token::Word || keyword(n))
            throw ExpressionError("expected a signal name, found " + shown(n), n.at);
        const std::string_view text = n.text;
        const std::size_t dot = text.find('.');
        // Needed because a word token may also hold ?, :, - and +. As a dot is not valid either,
        // "A.B.C" is split at its first dot and then refused for the signal part "B.C".
        auto valid = [](std::string_view name) {
            if (name.empty() || (name[0] >= '0' && name[0] <= '9'))
                return false;
            for (char c : name)
                if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
                    return false;
            return true;
        };
        if (dot == std::string_view::npos) {
            if (!valid(text))
                throw ExpressionError(
                    "\"" + std::string(text) +
                        "\" is not a signal name; a name is letters, digits and _ (in quotes "
                        "when it is a word of the language)",
                    n.at);
            term.signal = std::string(text);
        } else {
            const std::string_view message = text.substr(0, dot);
            const std::string_view signal = text.substr(dot + 1);
            if (!valid(message) || !valid(signal))
                throw ExpressionError(
                    "\"" + std::string(text) + "\" is not a signal name such as Message.Signal", n.at);
            term.message = std::string(message);
            term.signal = std::string(signal);
        }
        return term;
    }

    // The argument only names, in the error message, what the comparison should have followed.
    Compare parse_compare(const std::string& after)
    {
        const Token& op = next();
        if (op.kind == Token::Op) {
            if (op.text == "==" || op.text == "=")
                return Compare::Equal;
            if (op.text == "!=")
                return Compare::NotEqual;
            if (op.text == "<")
                return Compare::Less;
            if (op.text == "<=")
                return Compare::LessEqual;
            if (op.text == ">")
                return Compare::Greater;
            if (op.text == ">=")
                return Compare::GreaterEqual;
        }
        throw ExpressionError(
            "expected a comparison (==, !=, <, <=, >, >=) after " + after + ", found " + shown(op), op.at);
    }

    SignalTerm parse_compare_term()
    {
        SignalTerm term = parse_signal_name();
        const std::string name = term.message.empty() ? term.signal : term.message + "." + term.signal;
        // A word standing alone is a mistyped condition word more often than a signal without its compare.
        const Token& after = peek();
        // Caught before parse_compare so that the error marks the name itself and not the token
        // after it.
        if (after.kind == Token::End || after.kind == Token::Close || is(after, "and") || is(after, "or"))
            throw ExpressionError("\"" + name + "\" is not a condition; a signal is compared, as in " + name +
                                      " > 0",
                                  term.name_at);
        term.op = parse_compare(name);
        const Token& v = next();
        term.value_at = v.at;
        // A quoted value is a value text even when it looks like a number: Gear == "3" looks up
        // the text 3, while Gear == 3 compares with the number.
        if (v.kind == Token::Text) {
            term.by_label = true;
            term.label = std::string(v.text);
            return term;
        }
        if (v.kind != Token::Word || keyword(v))
            throw ExpressionError("expected a number or a value text after " + name + ", found " + shown(v),
                                  v.at);
        // The order matters: a number is tried first, then a word that starts like a number is
        // refused, and only the rest become value texts. So "3000x" is an error, while Park is a
        // label to be looked up when the condition is compiled.
        if (const auto number = parse_number(v.text)) {
            term.number = *number;
            return term;
        }
        const char first = v.text[0];
        if ((first >= '0' && first <= '9') || first == '-' || first == '+' || first == '.')
            throw ExpressionError("\"" + std::string(v.text) + "\" is not a number", v.at);
        term.by_label = true;
        term.label = std::string(v.text);
        return term;
    }

    // Returns nothing unless the whole word is a finite number, so 30km and 1e999 fail.
    // std::from_chars takes neither a leading + nor a 0x prefix, hence the handling by hand.
    static std::optional<double> parse_number(std::string_view text)
    {
        if (!text.empty() && text[0] == '+')
            text.remove_prefix(1);
        bool negative = false;
        std::string_view digits = text;
        if (!digits.empty() && digits[0] == '-') {
            negative = true;
            digits.remove_prefix(1);
        }
        // The sign is applied after conversion, so -0x10 gives -16. More than 64 bits is refused,
        // and values above 2^53 may be rounded in the double.
        if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
            std::uint64_t value = 0;
            const auto [end, error] =
                std::from_chars(digits.data() + 2, digits.data() + digits.size(), value, 16);
            if (error != std::errc() || end != digits.data() + digits.size())
                return std::nullopt;
            return negative ? -static_cast<double>(value) : static_cast<double>(value);
        }
        double value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // std::from_chars also reads inf and nan; refusing them here lets such words be used as
        // value texts.
        if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
            return std::nullopt;
        return value;
    }

    // Holds at least the End token, and pos does not move past it.
    std::vector<Token> tokens;
    std::size_t pos = 0;
    std::size_t terms = 0;
    Expression out;
};

} // namespace

// Spans count from 0 and the printed column from 1. The reason is also kept without the column
// prefix, beside the complete text in what().
ExpressionError::ExpressionError(const std::string& reason, TextSpan at)
    : std::runtime_error("column " + std::to_string(at.begin + 1) + ": " + reason), reason_(reason), at_(at)
{
}

// Builds three lines without a final line break: the message, the condition and the carets, the
// last two indented alike. The text must be the one that was parsed, since the error holds only
// offsets into it.
std::string expression_error_text(std::string_view text, const ExpressionError& error)
{
    std::string out = error.what();
    out += "\n  ";
    // Line breaks and tabs become one space each, which keeps the condition on one line and the
    // carets aligned with it.
    for (char c : text)
        out += c == '\n' || c == '\r' || c == '\t' ? ' ' : c;
    out += "\n  ";
    // Columns count characters, not the bytes of their UTF-8 sequences.
    const std::size_t begin = std::min<std::size_t>(error.at().begin, text.size());
    // Bytes of the form 10xxxxxx continue a character and add no space: an é before the error
    // takes two bytes but moves the caret by one.
    for (std::size_t i = 0; i < begin; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            out += ' ';
    std::size_t marks = 0;
    for (std::size_t i = begin; i < std::min<std::size_t>(begin + error.at().length, text.size()); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            ++marks;
    // At least one caret is drawn, as the span is empty for errors at the end of the text or about
    // its length.
    out += std::string(std::max<std::size_t>(1, marks), '^');
    return out;
}

// The length is checked before any token is made, which also bounds the offsets that are narrowed
// to 32 bits. That error has an empty span at the limit, so its caret stands at the first excess
// byte.
Expression parse_expression(std::string_view text)
{
    if (text.size() > expression_text_limit)
        throw ExpressionError("the condition is longer than " + std::to_string(expression_text_limit) +
                                  " characters",
                              {static_cast<std::uint32_t>(expression_text_limit), 0});
    return Parser(text).run();
}

} // namespace tvr
